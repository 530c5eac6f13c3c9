/*
 * Reads and writes the four watch choices as strings in the profile's Settings section, storing
 * the flags as "1" or "0". Load starts from the struct defaults and overrides only the entries it
 * can read. Save reloads the stored values first and writes only the entries that differ.
 */
#include "app/WatchPreferences.h"

#include "app/AppProfile.h"

namespace hl {
namespace {

constexpr const char* kSection = "Settings";
constexpr const char* kHighlight = "HighlightChanges";
constexpr const char* kLogChanges = "LogChanges";
constexpr const char* kChangeLog = "ChangeLog";
constexpr const char* kNotify = "NotifyNewListeners";

// A missing entry, or any text other than "1" or "0" (such as "true"), gives `fallback`.
bool Flag(const CAppProfile& profile, const char* entry, bool fallback) {
    const auto text = profile.GetString(kSection, entry);
    if (text == "1") {
        return true;
    }
    if (text == "0") {
        return false;
    }
    return fallback;
}

} // namespace

WatchPreferences WatchPreferences::Load(const CAppProfile* profile) {
    WatchPreferences prefs;
    if (profile == nullptr) {
        return prefs;
    }
    prefs.highlightChanges = Flag(*profile, kHighlight, prefs.highlightChanges);
    prefs.logChanges = Flag(*profile, kLogChanges, prefs.logChanges);
    prefs.notifyNewListeners = Flag(*profile, kNotify, prefs.notifyNewListeners);
    // Only an absolute path is accepted; otherwise the path stays empty, which stands for the
    // default file.
    if (const auto path = profile->GetString(kSection, kChangeLog);
        path && path->starts_with('/')) {
        prefs.changeLogPath = *path;
    }
    return prefs;
}

bool WatchPreferences::Save(CAppProfile* profile) const {
    if (profile == nullptr) {
        return false;
    }
    // Each entry is written only when it differs, so an unchanged choice costs no rewrite.
    const WatchPreferences stored = Load(profile);
    bool ok = true;
    auto put = [&](const char* entry, bool differs, const std::string& value) {
        if (differs) {
            // The write comes before `&& ok`, so every differing entry is still attempted after a
            // failed one, while ok stays false.
            ok = profile->WriteString(kSection, entry, value) && ok;
        }
    };
    put(kHighlight, stored.highlightChanges != highlightChanges, highlightChanges ? "1" : "0");
    put(kLogChanges, stored.logChanges != logChanges, logChanges ? "1" : "0");
    put(kChangeLog, stored.changeLogPath != changeLogPath, changeLogPath);
    put(kNotify, stored.notifyNewListeners != notifyNewListeners, notifyNewListeners ? "1" : "0");
    return ok;
}

} // namespace hl
