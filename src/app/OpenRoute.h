#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace hl {

// Who starts the desktop's program for a document or web address. A viewer, browser or
// office suite is never started as root: run as root through sudo, the invoking user's
// desktop opens it; run as root otherwise, nothing is started.
struct OpenRoute {
    enum class Kind {
        Direct, // this process opens it
        AsUser, // `user` opens it
        Skip    // not opened
    };
    Kind kind = Kind::Direct;
    std::string user;

    using UidOfUser = std::function<std::optional<unsigned>(const std::string& name)>;
    // `sudoUser` is $SUDO_USER (may be null); `uidOf` looks a user up by name.
    static OpenRoute Choose(unsigned euid, const char* sudoUser, const UidOfUser& uidOf);
    // For this process: its effective user, its environment and the user database.
    static OpenRoute ForThisProcess();
};

// Whether the user `uid` (primary group `gid`) may read the file at the absolute `path`: every
// folder on the way searchable and the file readable by the owner, group or other bits that
// apply to that user (supplementary groups and ACLs are not looked at, so the answer errs
// towards no). The viewer of the user who ran sudo is not started on a file it cannot read.
bool UserMayRead(const std::string& path, unsigned uid, unsigned gid);

// How root starts a program in another user's desktop session: runuser by its absolute path
// (never found through PATH), which runs env by its absolute path with a cleared environment
// holding only what the session needs. Nothing of root's environment reaches either program
// but the display's and language's values, so no PATH, loader variable or shell setting of
// the caller steers what runs.
struct UserLaunch {
    std::string program;                  // absolute path of runuser
    std::vector<std::string> arguments;   // after the program name
    std::vector<std::string> environment; // NAME=value: everything runuser is given
};

struct SessionUser {
    std::string name;
    std::string home;
    std::string runtimeFolder; // XDG_RUNTIME_DIR when the session has one, else empty
    bool sessionBus = false;   // <runtimeFolder>/bus is there
};

using EnvironmentLookup = std::function<const char*(const char* name)>;
using IsProgram = std::function<bool(const std::string& path)>;

// The launch of `command` (its first word found through the clean PATH, as `user`), or
// nothing when runuser or env is not at any of its known places.
std::optional<UserLaunch> LaunchAsUser(const SessionUser& user,
                                       const std::vector<std::string>& command,
                                       const EnvironmentLookup& lookup, const IsProgram& isProgram);

} // namespace hl
