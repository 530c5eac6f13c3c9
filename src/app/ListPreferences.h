#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hl {

class CAppProfile;

// One column as kept: its key (see ColumnSpec::key) and the width the user gave it, 0 when
// the user never resized it (the column table's width then holds).
struct ColumnChoice {
    std::string key;
    int width = 0;
    bool operator==(const ColumnChoice&) const = default;
};

// How the list shows its connections, kept in the layout profile's [Settings] section: host
// names in place of addresses (off by default), and the columns on show in their order with
// the widths the user gave them ("Columns=protocol,pid,user:120,..."; without the entry, the
// column table's columns, order and widths).
struct ListPreferences {
    bool resolveAddresses = false;
    std::optional<std::vector<ColumnChoice>> columns;
    bool operator==(const ListPreferences&) const = default;

    // The widest a kept width may be; wider ones are not taken.
    static constexpr int kMaxWidth = 10000;

    // The stored choices; the defaults for what is missing or unreadable, and all of them
    // without a profile.
    static ListPreferences Load(const CAppProfile* profile);
    // Stores the choices that differ from the stored ones; false when the profile could not
    // be written.
    bool Save(CAppProfile* profile) const;

    // The columns entry's text and back. Items that are no key (lower-case letters) with an
    // optional ":width" (1 to kMaxWidth) are passed over, as is a key given twice after its
    // first; an entry without any good item is no entry.
    static std::optional<std::vector<ColumnChoice>> ParseColumns(std::string_view text);
    static std::string FormatColumns(const std::vector<ColumnChoice>& columns);
};

} // namespace hl
