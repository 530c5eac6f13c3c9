#pragma once

#include <string>

namespace hl {

class CAppProfile;

// The choices of watching what changes, kept in the layout profile's [Settings] section:
// highlighted changes (on by default), the change log (off, and its file) and the alerts on
// new listeners (off).
struct WatchPreferences {
    bool highlightChanges = true;
    bool logChanges = false;
    std::string changeLogPath; // empty: the default file
    bool notifyNewListeners = false;
    bool operator==(const WatchPreferences&) const = default;

    // The stored choices; the defaults for what is missing or unreadable, and all of them
    // without a profile.
    static WatchPreferences Load(const CAppProfile* profile);
    // Stores every choice; false when the profile could not be written.
    bool Save(CAppProfile* profile) const;
};

} // namespace hl
