#pragma once

namespace hl {

class CAppProfile;

// How the list shows its connections, kept in the layout profile's [Settings] section: host
// names in place of addresses (off by default).
struct ListPreferences {
    bool resolveAddresses = false;
    bool operator==(const ListPreferences&) const = default;

    // The stored choices; the defaults for what is missing or unreadable, and all of them
    // without a profile.
    static ListPreferences Load(const CAppProfile* profile);
    // Stores the choices that differ from the stored ones; false when the profile could not
    // be written.
    bool Save(CAppProfile* profile) const;
};

} // namespace hl
