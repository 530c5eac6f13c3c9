// The settings store against hostile or unusual folders: another user's home seen by root,
// links and lock files of other users, FIFOs at the file's name, read-only folders, piles of
// damaged copies.

#include "TempFolder.h"
#include "settings/ProgramSettings.h"
#include "settings/store/RegFileFormat.h"
#include "settings/store/RegFileStore.h"

#include <array>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <grp.h>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace hl {
namespace {

using namespace std::chrono_literals;
using test::Exists;
using test::ReadText;
using test::TempFolder;
using test::WriteText;

constexpr uid_t kOtherUser = 65534; // "nobody"
constexpr const char* kNeedsRoot =
    "files of another user can only be made by root; run the tests as root";

const std::array<uint8_t, 4> kOne = {1, 0, 0, 0};
const std::array<uint8_t, 4> kTwo = {2, 0, 0, 0};

// Opens or creates key "K" under the current user with full access, then sets one binary value;
// true only when both calls succeed, and SetValue is not tried when CreateKey fails.
bool Store(RegFileStore& store, const std::string& name, std::span<const uint8_t> value) {
    RegKeyHandle key;
    return store.CreateKey(kHkeyCurrentUser, "K", kKeyAllAccess, key) == kErrorSuccess &&
           store.SetValue(key, name, kRegBinary, value) == kErrorSuccess;
}

// Every path below `root`, not `root` itself; comparing two such sets shows whether anything was
// created, removed or renamed, though not whether a file's contents changed.
std::set<std::string> Tree(const std::string& root) {
    std::set<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        paths.insert(entry.path().string());
    }
    return paths;
}

// Uses lstat so that a link reports its own mode rather than its target's; the 07777 mask keeps
// the permission, setuid, setgid and sticky bits, and 0xFFFF, which no masked mode can equal,
// marks a failed lstat so a missing path never matches an expected mode.
unsigned ModeOf(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0xFFFFu;
}

// lchown changes a link itself, not its target, and the same number serves as group id; being a
// void helper, a failed ASSERT here returns only from this function, not from the calling test.
void Chown(const std::string& path, uid_t uid) {
    ASSERT_EQ(::lchown(path.c_str(), uid, uid), 0) << path;
}

// Run as root with a user's HOME or XDG_CONFIG_HOME, as sudo may leave them.
TEST(StoreHardening, RootWithAnotherUsersHomeWritesNothingThere) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << kNeedsRoot;
    }
    TempFolder temp;
    // A user's home with a .config folder, a user's home without one, and root's own home; `own`
    // starts without .config, so the store must create .config/harborlight itself.
    const std::string user = temp / "user", bare = temp / "bare", own = temp / "root";
    for (const std::string& dir : {user, user + "/.config", bare, own}) {
        ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    }
    // `own` is left to root, and only the two user homes are handed to the other user.
    for (const std::string& dir : {user, user + "/.config", bare}) {
        Chown(dir, kOtherUser);
    }
    const std::string userConfig = user + "/.config";
    const struct {
        const char* name;
        const char* xdgConfigHome;
        std::string home;
    } cases[] = {
        {"home", nullptr, user},
        {"xdgConfigHome", userConfig.c_str(), user},
        {"homeWithoutConfigFolder", nullptr, bare},
    };
    // Snapshots taken before any store exists, so the comparison after the loop catches anything
    // the store made, moved or removed under the users' homes.
    const std::set<std::string> userTree = Tree(user), bareTree = Tree(bare);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Whatever HOME or XDG_CONFIG_HOME the case passes, the test expects the folder to resolve
        // under root's own home.
        const std::string folder = RegFileStore::DefaultFolderFor(c.xdgConfigHome, c.home, own);
        EXPECT_EQ(folder, own + "/.config/harborlight");
        RegFileStore store(folder);
        EXPECT_TRUE(Store(store, "V", kOne));
        EXPECT_TRUE(Exists(own + "/.config/harborlight/settings.reg"));
    }
    EXPECT_EQ(Tree(user), userTree);
    EXPECT_EQ(Tree(bare), bareTree);
    // Root's own folders are used as they are.
    EXPECT_EQ(RegFileStore::DefaultFolderFor(nullptr, own, own), own + "/.config/harborlight");
}

TEST(StoreHardening, AFolderLinkIsFollowedOnlyWhenItAndItsFolderAreTheUsersOwn) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << kNeedsRoot;
    }
    TempFolder temp;
    const std::string target = temp / "target", userTarget = temp / "userTarget";
    ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(userTarget.c_str(), 0755), 0);
    Chown(userTarget, kOtherUser);
    const struct {
        const char* name;
        std::string to;
        uid_t linkOwner;
        bool followed;
    } cases[] = {
        {"plantedByAnotherUser", target, kOtherUser, false},
        {"intoAnotherUsersFolder", userTarget, 0, false},
        {"ownLinkToOwnFolder", target, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own link, named after the case, pointing at `c.to`.
        const std::string link = temp / c.name;
        ASSERT_EQ(::symlink(c.to.c_str(), link.c_str()), 0);
        // Sets the owner of the link itself: the first case is a link owned by the other user
        // pointing into root's folder, the second a root-owned link into the other user's folder.
        Chown(link, c.linkOwner);
        RegFileStore store(link);
        // When the link is not followed, the write fails and neither the settings file nor its
        // lock file appears in the target.
        EXPECT_EQ(Store(store, "V", kOne), c.followed);
        EXPECT_EQ(Exists(c.to + "/settings.reg"), c.followed);
        EXPECT_EQ(Exists(c.to + "/settings.reg.lock"), c.followed);
    }
}

TEST(StoreHardening, ANewFileKeepsOnlyTheReadAndWriteBitsOfTheOldOne) {
    TempFolder temp;
    RegFileStore store(temp / "harborlight");
    ASSERT_TRUE(Store(store, "V", kOne));
    // The first write makes the file readable and writable by its owner alone.
    EXPECT_EQ(ModeOf(store.FilePath()), 0600u);
    const struct {
        unsigned before;
        unsigned after;
    } cases[] = {{06777, 0666}, {0755, 0644}, {01640, 0640}};
    // Increments each round, so every write stores a new value and the file is written with new
    // content.
    uint8_t value = 2;
    for (const auto& c : cases) {
        ASSERT_EQ(::chmod(store.FilePath().c_str(), c.before), 0);
        ASSERT_TRUE(Store(store, "V", std::array<uint8_t, 4>{value++, 0, 0, 0}));
        EXPECT_EQ(ModeOf(store.FilePath()), c.after) << std::oct << c.before;
    }
}

// A FIFO at the file's name (or a link to one) would block every open until a writer came.
TEST(StoreHardening, AFifoAtTheSettingsPathGivesDefaultsAtOnceAndIsLeftAlone) {
    for (const bool viaLink : {false, true}) {
        SCOPED_TRACE(viaLink ? "link to a FIFO" : "FIFO");
        TempFolder temp;
        const std::string folder = temp / "harborlight";
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        RegFileStore store(folder);
        // In the link case the FIFO lives outside the store's folder, and the settings path is a
        // symlink to it.
        const std::string fifo = viaLink ? temp / "fifo" : store.FilePath();
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        if (viaLink) {
            ASSERT_EQ(::symlink(fifo.c_str(), store.FilePath().c_str()), 0);
        }
        // Should the store wait on the FIFO after all, a writer ends the wait so that the test
        // fails instead of hanging.
        std::atomic<bool> done = false;
        // Polls `done` every 50 ms, about 5 s in all; an O_NONBLOCK open for writing succeeds only
        // while some reader has the FIFO open, so it releases a store stuck opening it and does
        // nothing otherwise.
        std::thread rescue([&] {
            for (int i = 0; i < 100 && !done; ++i) {
                std::this_thread::sleep_for(50ms);
            }
            if (!done) {
                const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    ::close(fd);
                }
            }
        });
        const auto start = std::chrono::steady_clock::now();
        // A second store on the same folder is wrapped for the settings functions; `store` above
        // serves only for its file path.
        CRegistryKey key(std::make_shared<RegFileStore>(folder));
        ProgramSettings settings;
        // A value not in any file, used to see whether the failed load overwrote the caller's
        // settings.
        settings.m_nSpeedSlider = 77;
        const bool loaded = LoadSettings(key, settings);
        const bool stored = StoreSetting(key, Setting::AutoRefresh, 1);
        // Times the load and the store together; with no writer on the FIFO, either one blocking
        // would push this past the 1 s bound.
        const auto took = std::chrono::steady_clock::now() - start;
        // Set before the join so that the rescue thread ends at its next poll without touching the
        // FIFO.
        done = true;
        rescue.join();
        EXPECT_LT(took, 1s);
        EXPECT_FALSE(loaded); // the key cannot be created: the caller keeps its values
        EXPECT_EQ(settings.m_nSpeedSlider, 77u);
        EXPECT_FALSE(stored);
        struct stat info {};
        // stat follows the link, so both cases check that the FIFO itself is still there,
        // untouched and not moved aside as a damaged file.
        ASSERT_EQ(::stat(store.FilePath().c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
        EXPECT_FALSE(Exists(store.FilePath() + ".damaged"));
    }
}

// Runs `body` in a child process with the user id of "nobody"; its result, -1 when the child
// failed.
int AsOtherUser(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        // Groups and group id are dropped before the user id, since after setresuid leaves root
        // the other two calls would be refused; any failed step makes the child exit with 255.
        const int code = ::setgroups(0, nullptr) == 0 &&
                                 ::setresgid(kOtherUser, kOtherUser, kOtherUser) == 0 &&
                                 ::setresuid(kOtherUser, kOtherUser, kOtherUser) == 0
                             ? body()
                             : 255;
        ::_exit(code);
    }
    int status = 0;
    // Returns -1 when fork failed, the wait failed or the child did not exit normally.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// Reading needs no write access: the stored values are used, and writes fail quietly.
TEST(StoreHardening, AReadOnlyFolderOrAForeignLockFileStillGivesTheStoredValues) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << kNeedsRoot << " (the reader runs as another user)";
    }
    // SpeedSlider holds 100 (hex 64) and AutoRefresh 1, each as four little-endian bytes.
    const std::string stored = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quillfen\\Harborlight\\"
                               "Settings]\n\"SpeedSlider\"=hex:64,00,00,00\n"
                               "\"AutoRefresh\"=hex:01,00,00,00\n\n";
    for (const bool foreignLock : {false, true}) {
        SCOPED_TRACE(foreignLock ? "lock file of another user" : "read-only folder");
        TempFolder temp;
        // Lets the other user pass through the temporary folder to reach `folder`.
        ASSERT_EQ(::chmod(temp.Path().c_str(), 0755), 0);
        const std::string folder = temp / "harborlight";
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        WriteText(folder + "/settings.reg", stored);
        ASSERT_EQ(::chmod((folder + "/settings.reg").c_str(), 0644), 0);
        // In the other case the folder stays root's with mode 0755, so the reader cannot create
        // anything in it; here it owns the folder but cannot open the root-owned 0600 lock file.
        if (foreignLock) {
            // The reader owns the folder, but root's lock file is closed to it.
            Chown(folder, kOtherUser);
            WriteText(folder + "/settings.reg.lock", "");
            ASSERT_EQ(::chmod((folder + "/settings.reg.lock").c_str(), 0600), 0);
        }
        const int result = AsOtherUser([&] {
            CRegistryKey key(std::make_shared<RegFileStore>(folder));
            ProgramSettings settings;
            if (!LoadSettings(key, settings)) {
                return 1;
            }
            // ShowTCP and ShowUDP are absent from the file, yet the test expects both to be 1
            // after the load.
            if (settings.m_nSpeedSlider != 100 || settings.m_nAutoRefresh != 1 ||
                settings.m_nShowTCP != 1 || settings.m_nShowUDP != 1) {
                return 2;
            }
            return StoreSetting(key, Setting::AutoRefresh, 0) ? 3 : 0;
        });
        EXPECT_EQ(result, 0) << "1: not loaded, 2: wrong values, 3: a write succeeded";
        // Neither the load nor the refused write changes the file by a single byte.
        EXPECT_EQ(ReadText(folder + "/settings.reg"), stored);
    }
}

TEST(StoreHardening, PilesOfDamagedCopiesNeverStopAWrite) {
    const std::string base = test::MemoryFolder();
    TempFolder temp(base);
    const std::string folder = temp / "harborlight";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    RegFileStore store(folder);
    // 1001 copies in all: the unnumbered one plus numbers 2 to 1001.
    WriteText(store.FilePath() + ".damaged", "copy 1");
    for (int i = 2; i <= 1001; ++i) {
        WriteText(store.FilePath() + "." + std::to_string(i) + ".damaged",
                  "copy " + std::to_string(i));
    }
    auto copies = [&] {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with(".damaged")) {
                names.insert(name);
            }
        }
        return names;
    };
    // Each round turns the file into unparsable text; the write must still succeed, leave a
    // parsable file and move the old text to the next number, 1002 + round.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const std::string damaged = "not a registry file " + std::to_string(round);
        WriteText(store.FilePath(), damaged);
        EXPECT_TRUE(Store(store, "V", kOne));
        RegDocument document;
        EXPECT_TRUE(ParseRegFile(ReadText(store.FilePath()), document));
        const std::string newest = "settings.reg." + std::to_string(1002 + round) + ".damaged";
        EXPECT_EQ(ReadText(folder + "/" + newest), damaged);
        const auto names = copies();
        // The pile is cut to ten copies, the newest ten numbers: in round 0 that is 993 to 1002,
        // so 993 stays and 992 is gone; in round 2 it is 995 to 1004.
        EXPECT_EQ(names.size(), 10u);
        EXPECT_EQ(names.count("settings.reg." + std::to_string(993 + round) + ".damaged"), 1u);
        EXPECT_EQ(names.count("settings.reg." + std::to_string(992 + round) + ".damaged"), 0u);
    }
}

// Whatever blocks every later write is moved aside as a damaged file is, so that settings do
// not stop being saved for good; each failure that remains is told to the owner of the store.
TEST(StoreHardening, WhatWouldStopEveryWriteIsMovedAside) {
    // One key nested so deep that its file is small but its rewrite, which writes every key
    // above it as a section of its own, exceeds the size limit.
    std::string deepPath = "K";
    // 500 levels of 150 letters each give a path of about 75,500 characters; the file names it
    // once, but a rewrite writing each of the 500 ancestors as its own section comes to roughly
    // 151 × (1 + 2 + … + 500) ≈ 18.9 million characters.
    for (int level = 0; level < 500; ++level) {
        deepPath += "\\" + std::string(150, static_cast<char>('a' + level % 26));
    }
    const std::string deepFile =
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\" + deepPath + "]\n\"Old\"=hex:01,00,00,00\n\n";
    // The planted file itself is within the limit, so only its rewrite exceeds it.
    ASSERT_LT(deepFile.size(), RegFileStore::kMaxFileSize);

    struct Case {
        const char* name;
        std::function<void(const std::string& folder)> plant;
        const char* movedTo; // what the blocking thing is called afterwards
    };
    const Case cases[] = {
        {"a folder at the lock file's name",
         [](const std::string& folder) {
             ASSERT_EQ(::mkdir((folder + "/settings.reg.lock").c_str(), 0700), 0);
         },
         "settings.reg.lock.damaged"},
        {"a FIFO at the lock file's name",
         [](const std::string& folder) {
             ASSERT_EQ(::mkfifo((folder + "/settings.reg.lock").c_str(), 0600), 0);
         },
         "settings.reg.lock.damaged"},
        {"a folder at the old temporary file's name",
         [](const std::string& folder) {
             ASSERT_EQ(::mkdir((folder + "/settings.reg.tmp").c_str(), 0700), 0);
         },
         "settings.reg.tmp"},
        {"a file whose rewrite exceeds the size limit",
         [&](const std::string& folder) { WriteText(folder + "/settings.reg", deepFile); },
         "settings.reg.damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        const std::string folder = temp / "harborlight";
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        c.plant(folder);
        RegFileStore store(folder);
        std::vector<uint32_t> failures;
        store.OnWriteFailure([&](uint32_t error) { failures.push_back(error); });
        // Both writes must succeed with no failure reported, and the resulting file must parse;
        // afterwards something must exist under the case's `movedTo` name.
        EXPECT_TRUE(Store(store, "V", kOne));
        EXPECT_TRUE(Store(store, "W", kTwo));
        EXPECT_TRUE(failures.empty());
        RegDocument document;
        ASSERT_TRUE(ParseRegFile(ReadText(store.FilePath()), document));
        EXPECT_TRUE(Exists(folder + "/" + c.movedTo));
    }

    // A change that only makes a good file too large is refused, and the file stays.
    TempFolder temp;
    const std::string folder = temp / "harborlight";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    RegFileStore store(folder);
    ASSERT_TRUE(Store(store, "V", kOne));
    const std::string good = ReadText(store.FilePath());
    RegKeyHandle key;
    // Creating the deep key in a good file would make the rewrite too large, so it is refused, the
    // file keeps its exact text and no damaged copy is made.
    EXPECT_NE(store.CreateKey(kHkeyCurrentUser, deepPath, kKeyAllAccess, key), kErrorSuccess);
    EXPECT_EQ(ReadText(store.FilePath()), good);
    EXPECT_FALSE(Exists(store.FilePath() + ".damaged"));
}

// A write that cannot be made is told once per change; a refused change (a key deleted since
// it was opened) is an answer, not a failure of the store.
TEST(StoreHardening, EveryFailedWriteIsToldAndNoRefusedChange) {
    TempFolder temp;
    const std::string folder = temp / "harborlight";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    RegFileStore store(folder);
    std::vector<uint32_t> failures;
    store.OnWriteFailure([&](uint32_t error) { failures.push_back(error); });
    RegKeyHandle key;
    ASSERT_EQ(store.CreateKey(kHkeyCurrentUser, "K", kKeyAllAccess, key), kErrorSuccess);
    // `key` was opened before the tree was deleted, so the SetValue below goes through a stale
    // handle.
    ASSERT_EQ(store.DeleteKeyTree(kHkeyCurrentUser, "K"), kErrorSuccess);
    // The stale handle's write is refused, which is an answer to the caller, not a failure of the
    // store, so nothing is reported.
    EXPECT_NE(store.SetValue(key, "V", kRegBinary, kOne), kErrorSuccess);
    EXPECT_TRUE(failures.empty());

    ASSERT_EQ(::unlink(store.FilePath().c_str()), 0);
    // With a FIFO at the file's name each write fails, and each failure is reported exactly once,
    // as access denied.
    ASSERT_EQ(::mkfifo(store.FilePath().c_str(), 0600), 0);
    EXPECT_FALSE(Store(store, "V", kOne));
    EXPECT_FALSE(Store(store, "V", kTwo));
    EXPECT_EQ(failures, (std::vector<uint32_t>{kErrorAccessDenied, kErrorAccessDenied}));
}

TEST(StoreHardening, WritingTheSameValueAgainKeepsTheFileByteForByte) {
    TempFolder temp;
    const std::string folder = temp / "harborlight";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    RegFileStore store(folder);
    // A file as another program or an editor may leave it.
    WriteText(store.FilePath(),
              "REGEDIT4\r\n\r\n\r\n; kept\r\n[HKEY_CURRENT_USER\\K]\r\n"
              "\"V\"=dword:00000001\r\n\"W\"=hex:01,\\\r\n  00,00,00\r\n\r\n\r\n");
    // The reference text is taken after one write, not from the hand-written text; every later
    // comparison is against it.
    ASSERT_TRUE(Store(store, "V", kOne));
    const std::string first = ReadText(store.FilePath());
    // Writing V and W again with the value each already holds leaves the text byte-for-byte the
    // same.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(Store(store, "V", kOne));
        ASSERT_TRUE(Store(store, "W", kOne));
        EXPECT_EQ(ReadText(store.FilePath()), first) << "write " << i;
    }
    // Changing V and then restoring it also gives back exactly the reference text.
    ASSERT_TRUE(Store(store, "V", kTwo));
    ASSERT_TRUE(Store(store, "V", kOne));
    EXPECT_EQ(ReadText(store.FilePath()), first);
}

// Reads parse an unchanged text once; any change, even one that keeps the file's size and
// is made in place within the same clock tick, is seen by the next read.
TEST(StoreHardening, ReadsSeeEveryChangeOfTheText) {
    TempFolder temp;
    const std::string folder = temp / "harborlight";
    // Two separate stores on one folder, so the reader sees the writer's changes only through the
    // file.
    RegFileStore writer(folder), reader(folder);
    ASSERT_TRUE(Store(writer, "V", kOne));
    auto read = [&]() -> int {
        RegKeyHandle key;
        std::array<uint8_t, 4> bytes{};
        uint32_t type = 0, size = 0;
        if (reader.OpenKey(kHkeyCurrentUser, "K", kKeyRead, key) != kErrorSuccess ||
            reader.QueryValue(key, "V", type, bytes, size) != kErrorSuccess) {
            return -1;
        }
        return bytes[0];
    };
    EXPECT_EQ(read(), 1);
    // A second read of unchanged text must still return the stored value.
    EXPECT_EQ(read(), 1);
    ASSERT_TRUE(Store(writer, "V", kTwo));
    EXPECT_EQ(read(), 2);
    std::string text = ReadText(writer.FilePath());
    const size_t at = text.find("hex:02");
    ASSERT_NE(at, std::string::npos);
    {
        std::fstream file(writer.FilePath(), std::ios::in | std::ios::out | std::ios::binary);
        // "hex:0" is five characters, so `at + 5` is the digit '2'; putting '7' there gives hex:07
        // in place with the file's size unchanged.
        file.seekp(static_cast<std::streamoff>(at + 5));
        file.put('7');
    }
    EXPECT_EQ(read(), 7);
    // After damaged text the key can no longer be opened, so the read returns -1.
    WriteText(writer.FilePath(), "damaged");
    EXPECT_EQ(read(), -1);
}

} // namespace
} // namespace hl
