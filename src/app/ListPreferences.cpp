/*
 * Reads and writes the list's view choices as two text entries of the profile's [Settings]
 * section: a "1" or "0" flag and a comma-separated column entry. Load starts from the defaults and
 * takes only well-formed values, with ParseColumns turning the column text into choices and
 * FormatColumns turning them back. Save loads what is stored first and writes only the entries
 * that differ, so an unchanged choice causes no write.
 */
#include "app/ListPreferences.h"

#include "app/AppProfile.h"

#include <algorithm>
#include <charconv>

namespace hl {
namespace {

constexpr const char* kSection = "Settings";
constexpr const char* kResolve = "ResolveAddresses";
constexpr const char* kColumns = "Columns";

bool IsKey(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

} // namespace

std::optional<std::vector<ColumnChoice>> ListPreferences::ParseColumns(std::string_view text) {
    std::vector<ColumnChoice> columns;
    size_t start = 0;
    // The test is <= so that a trailing comma yields one empty last item, which IsKey rejects;
    // "pid:80,,user" gives pid at 80 and user at width 0.
    while (start <= text.size()) {
        // A missing comma (npos) is clamped to the text's end, so the last item runs to the end.
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view item = text.substr(start, comma - start);
        start = comma + 1;
        const size_t colon = item.find(':');
        ColumnChoice choice;
        const std::string_view key = item.substr(0, colon);
        if (!IsKey(key)) {
            continue;
        }
        choice.key = std::string(key);
        if (colon != std::string_view::npos) {
            const std::string_view digits = item.substr(colon + 1);
            const auto [end, ec] =
                std::from_chars(digits.data(), digits.data() + digits.size(), choice.width);
            // Any fault in the width drops the whole item: "user:", "user:0" and "user:12x" are
            // all passed over.
            if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() ||
                choice.width < 1 || choice.width > kMaxWidth) {
                continue;
            }
        }
        // A key seen again is dropped, so the first occurrence decides its place and width.
        if (std::none_of(columns.begin(), columns.end(),
                         [&](const ColumnChoice& kept) { return kept.key == choice.key; })) {
            columns.push_back(std::move(choice));
        }
    }
    if (columns.empty()) {
        return std::nullopt;
    }
    return columns;
}

std::string ListPreferences::FormatColumns(const std::vector<ColumnChoice>& columns) {
    std::string text;
    for (const ColumnChoice& column : columns) {
        if (!text.empty()) {
            text.push_back(',');
        }
        text += column.key;
        // Width 0 writes the bare key, which ParseColumns reads back as width 0.
        if (column.width > 0) {
            text += ':' + std::to_string(column.width);
        }
    }
    return text;
}

ListPreferences ListPreferences::Load(const CAppProfile* profile) {
    ListPreferences prefs;
    if (profile == nullptr) {
        return prefs;
    }
    // An absent entry or any value other than "1" or "0" leaves the default in place.
    if (const auto text = profile->GetString(kSection, kResolve); text == "1" || text == "0") {
        prefs.resolveAddresses = *text == "1";
    }
    if (const auto text = profile->GetString(kSection, kColumns)) {
        prefs.columns = ParseColumns(*text);
    }
    return prefs;
}

bool ListPreferences::Save(CAppProfile* profile) const {
    if (profile == nullptr) {
        return false;
    }
    const ListPreferences stored = Load(profile);
    bool ok = true;
    if (stored.resolveAddresses != resolveAddresses) {
        ok = profile->WriteString(kSection, kResolve, resolveAddresses ? "1" : "0") && ok;
    }
    // Without column choices nothing is written, so a stored entry is never removed here.
    if (columns && stored.columns != columns) {
        ok = profile->WriteString(kSection, kColumns, FormatColumns(*columns)) && ok;
    }
    return ok;
}

} // namespace hl
