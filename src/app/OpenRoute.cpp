/*
 * Decides who may start the desktop's program for a file or address, and builds the root-to-user
 * launch. Choose opens directly when not root, as the sudo user when root was reached through sudo
 * by a real non-root account, and otherwise not at all. UserMayRead checks, from mode bits only,
 * that each folder on an absolute path is searchable and the file readable by that user.
 * LaunchAsUser assembles "runuser -u name -- env -i NAME=value... command" from absolute program
 * paths.
 */
#include "app/OpenRoute.h"

#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hl {

OpenRoute OpenRoute::Choose(unsigned euid, const char* sudoUser, const UidOfUser& uidOf) {
    if (euid != 0) {
        return {Kind::Direct, {}};
    }
    if (sudoUser == nullptr || sudoUser[0] == '\0') {
        return {Kind::Skip, {}};
    }
    const std::optional<unsigned> uid = uidOf(sudoUser);
    // An unknown user or one whose uid is 0 (sudo run from root) gives Skip, never a launch as
    // root.
    if (!uid || *uid == 0) {
        return {Kind::Skip, {}};
    }
    return {Kind::AsUser, sudoUser};
}

OpenRoute OpenRoute::ForThisProcess() {
    return Choose(::geteuid(), std::getenv("SUDO_USER"),
                  [](const std::string& name) -> std::optional<unsigned> {
                      const passwd* entry = ::getpwnam(name.c_str());
                      if (entry == nullptr) {
                          return std::nullopt;
                      }
                      return static_cast<unsigned>(entry->pw_uid);
                  });
}

namespace {

constexpr const char* kCleanPath = "/usr/local/bin:/usr/bin:/bin";
constexpr const char* kRootPath = "/usr/sbin:/usr/bin:/sbin:/bin";
// Values of this process that the user's program needs to reach the same display in the same
// language; they are handed on as values, never used to find or run anything as root.
constexpr const char* kSessionValues[] = {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "LANG",
                                          "LC_ALL"};

// The first path, in list order, that isProgram accepts; nothing when none does.
std::optional<std::string> FirstProgram(std::initializer_list<const char*> paths,
                                        const IsProgram& isProgram) {
    for (const char* path : paths) {
        if (isProgram(path)) {
            return std::string(path);
        }
    }
    return std::nullopt;
}

} // namespace

bool UserMayRead(const std::string& path, unsigned uid, unsigned gid) {
    // Relative paths are refused, since the walk below needs a leading slash.
    if (path.empty() || path[0] != '/') {
        return false;
    }
    const auto allows = [uid, gid](const struct stat& info, mode_t owner, mode_t group,
                                   mode_t other) {
        // As with Unix permissions, an owner gets only the owner bits, even where group or other
        // bits would allow more.
        if (info.st_uid == uid) {
            return (info.st_mode & owner) != 0;
        }
        return (info.st_mode & (info.st_gid == gid ? group : other)) != 0;
    };
    struct stat info {};
    // Stats each prefix that ends before a slash: for "/home/a/f.txt" that is "/home" then
    // "/home/a"; "/" itself is not checked.
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        if (::stat(path.substr(0, slash).c_str(), &info) != 0 ||
            !allows(info, S_IXUSR, S_IXGRP, S_IXOTH)) {
            return false;
        }
    }
    // The final target must be a regular file, so a directory path answers false.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           allows(info, S_IRUSR, S_IRGRP, S_IROTH);
}

std::optional<UserLaunch> LaunchAsUser(const SessionUser& user,
                                       const std::vector<std::string>& command,
                                       const EnvironmentLookup& lookup,
                                       const IsProgram& isProgram) {
    const std::optional<std::string> runuser =
        FirstProgram({"/usr/sbin/runuser", "/sbin/runuser"}, isProgram);
    const std::optional<std::string> env = FirstProgram({"/usr/bin/env", "/bin/env"}, isProgram);
    // Missing runuser or env, an empty user name or an empty command give no launch.
    if (!runuser || !env || user.name.empty() || command.empty()) {
        return std::nullopt;
    }
    UserLaunch launch;
    launch.program = *runuser;
    // runuser itself gets only a fixed PATH, none of the caller's environment.
    launch.environment = {std::string("PATH=") + kRootPath};
    // env -i starts from an empty environment and sets only the assignments that follow, then runs
    // the command.
    launch.arguments = {"-u",
                        user.name,
                        "--",
                        *env,
                        "-i",
                        "PATH=" + std::string(kCleanPath),
                        "HOME=" + user.home,
                        "USER=" + user.name,
                        "LOGNAME=" + user.name};
    for (const char* name : kSessionValues) {
        const char* value = lookup(name);
        // Unset or empty session values are left out, not passed as empty assignments.
        if (value != nullptr && value[0] != '\0') {
            launch.arguments.push_back(std::string(name) + "=" + value);
        }
    }
    if (!user.runtimeFolder.empty()) {
        launch.arguments.push_back("XDG_RUNTIME_DIR=" + user.runtimeFolder);
        // The bus address is added only with a runtime folder, as it is built from that folder.
        if (user.sessionBus) {
            launch.arguments.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + user.runtimeFolder +
                                       "/bus");
        }
    }
    // The command comes last, so env treats its first word as the program and looks it up through
    // the clean PATH.
    launch.arguments.insert(launch.arguments.end(), command.begin(), command.end());
    return launch;
}

} // namespace hl
