/*
 * Tests FileReplacer, which writes new bytes for a named file in a folder through a temporary file
 * and keeps the previous file whenever a step fails. Each FileReplacer is built over the fixture's
 * FailingFiles, whose failAt field picks the one step that fails. TempTree gives every test a
 * fresh folder. Read and Names check the outcome from outside: the file's whole content and the
 * exact set of entries left in the folder. Later tests cover permission bits, removal of
 * temporaries left by writers that died, and forked writers killed in the middle of a write.
 */
#include "platform/FileReplacer.h"

#include "TempTree.h"
#include "platform/fake/FailingFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hl {
namespace {

using Step = FailingFiles::Step;

// Reads in binary mode so CR LF pairs come back unchanged; a file that cannot be opened reads as
// an empty string.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Entry names without "." and "..". A folder that cannot be opened gives an empty set, which never
// equals {"out.csv"}, so such a folder fails the checks.
std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.insert(name);
            }
        }
        ::closedir(dir);
    }
    return names;
}

class FileReplacerTest : public testing::Test {
protected:
    // Every test replaces the same name, out.csv, in the tree's root. A fresh FileReplacer per
    // call sees whatever failAt holds at that moment.
    ReplaceResult Replace(const std::string& bytes) {
        return FileReplacer(files).Replace(tree.Root(), "out.csv", bytes);
    }
    std::string Out() const { return Read(tree.Path("out.csv")); }

    test::TempTree tree;
    FailingFiles files;
};

TEST_F(FileReplacerTest, ReplacesTheWholeFileAndLeavesNothingElse) {
    // The old content (10000 bytes) is far longer than the new content, so equality below shows
    // the file was truncated, with no tail of x's left over.
    ASSERT_TRUE(tree.File("out.csv", std::string(10000, 'x')));
    const std::string bytes = "a,b\r\n\"c\"\r\n";
    EXPECT_EQ(Replace(bytes), ReplaceResult::Replaced);
    EXPECT_EQ(Out(), bytes);
    EXPECT_EQ(Names(tree.Root()), std::set<std::string>{"out.csv"});

    // A new file is an ordinary one: read/write as the umask allows, never executable.
    struct stat info {};
    ASSERT_EQ(::stat(tree.Path("out.csv").c_str(), &info), 0);
    // The umask can only be read by setting it, so it is set to 0 and the old value is put back at
    // once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With umask 022, for example, the expected mode is 0666 & ~022 = 0644.
    EXPECT_EQ(info.st_mode & 07777, 0666 & ~mask);
}

TEST_F(FileReplacerTest, ASymlinkAtThePathIsReplacedNotFollowed) {
    ASSERT_TRUE(tree.File("elsewhere/target", "keep me"));
    ASSERT_TRUE(tree.Link("out.csv", tree.Path("elsewhere/target")));
    EXPECT_EQ(Replace("new"), ReplaceResult::Replaced);
    struct stat info {};
    // lstat rather than stat, so the check sees the entry itself: after the replace it must be a
    // regular file, not the link.
    ASSERT_EQ(::lstat(tree.Path("out.csv").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(Out(), "new");
    EXPECT_EQ(Read(tree.Path("elsewhere/target")), "keep me");
}

TEST_F(FileReplacerTest, AFailureAfterTheCreateKeepsThePreviousFile) {
    const std::string previous = "Protocol,PID\r\nTCP,1\r\n";
    // Each step after the temporary file is created fails in turn. out.csv is rewritten every
    // round, and the 100000-byte payload is far longer than the previous text, so any partial
    // write would show.
    for (const Step step : {Step::Write, Step::Sync, Step::Close, Step::Rename}) {
        SCOPED_TRACE(static_cast<int>(step));
        ASSERT_TRUE(tree.File("out.csv", previous));
        files.failAt = step;
        // Failures after the create report WriteFailed, as distinct from NotCreated below.
        EXPECT_EQ(Replace(std::string(100000, 'n')), ReplaceResult::WriteFailed);
        EXPECT_EQ(Out(), previous);
        // The half-written temporary file is gone.
        EXPECT_EQ(Names(tree.Root()), std::set<std::string>{"out.csv"});
    }
}

TEST_F(FileReplacerTest, AFolderWhereNothingCanBeCreatedChangesNothing) {
    // Both steps fail before any temporary file exists, so the result is NotCreated and the folder
    // must hold only the old file.
    for (const Step step : {Step::OpenFolder, Step::CreateNew}) {
        SCOPED_TRACE(static_cast<int>(step));
        ASSERT_TRUE(tree.File("out.csv", "old"));
        files.failAt = step;
        EXPECT_EQ(Replace("new"), ReplaceResult::NotCreated);
        EXPECT_EQ(Out(), "old");
        EXPECT_EQ(Names(tree.Root()), std::set<std::string>{"out.csv"});
    }
    // failAt is cleared so that the folder's absence is the only cause of the failure.
    files.failAt = Step::None;
    EXPECT_EQ(FileReplacer(files).Replace(tree.Path("missing"), "out.csv", "x"),
              ReplaceResult::NotCreated);
}

// Exact permission bits are set whatever the umask, and a new file is never readable by others
// before they are.
TEST_F(FileReplacerTest, AskedForBitsAreSetExactly) {
    // 0666 is wider than a usual umask allows, so getting exactly 0666 back shows the umask had no
    // effect; 0600 and 0640 check the narrower cases.
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0666}}) {
        SCOPED_TRACE(mode);
        ReplaceOptions options;
        options.mode = mode;
        ASSERT_EQ(FileReplacer(files).Replace(tree.Root(), "out.csv", "x", options),
                  ReplaceResult::Replaced);
        struct stat info {};
        ASSERT_EQ(::stat(tree.Path("out.csv").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
    }
}

// What writers that were killed left is removed; a file being written (its writer holds its
// lock), names of other files and anything that is no regular file are left alone.
TEST_F(FileReplacerTest, RemovesOnlyTheTemporaryFilesOfWritersThatAreGone) {
    // By these cases, an entry is removed only if it is "." + target + "." + eight lowercase
    // letters or digits. Uppercase (ABCD1234), three or nine characters, no leading dot, or
    // another target name all keep it.
    const struct {
        const char* name;
        bool removed;
    } cases[] = {
        {".out.csv.abcd1234", true}, {".out.csv.zz99zz99", true},   {".out.csv.ABCD1234", false},
        {".out.csv.abc", false},     {".out.csv.abcd12345", false}, {"out.csv.abcd1234", false},
        {".other.abcd1234", false},  {".out.csv.held0000", false}, // being written
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(tree.File(c.name, "partial"));
    }
    // A directory matching the pattern must survive, because only regular files are candidates.
    ASSERT_TRUE(tree.Dir(".out.csv.folder00"));
    // An exclusive flock held on this descriptor marks the file as in use, so RemoveStale has to
    // skip it. The lock lasts until writer is destroyed at the end of the test.
    const UniqueFd writer(::open(tree.Path(".out.csv.held0000").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(writer.Get(), LOCK_EX), 0);

    const UniqueFd dir(::open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // RemoveStale works on an open folder descriptor plus the target name, not on a path.
    FileReplacer(files).RemoveStale(dir.Get(), "out.csv");
    for (const auto& c : cases) {
        struct stat info {};
        EXPECT_EQ(::lstat(tree.Path(c.name).c_str(), &info) != 0, c.removed) << c.name;
    }
    EXPECT_TRUE(std::filesystem::is_directory(tree.Path(".out.csv.folder00")));
}

// A writer killed between its create and its rename leaves its temporary file; the next
// replace that cleans up removes it, and its own file is never taken for a stale one.
TEST_F(FileReplacerTest, AKilledWritersFileIsGoneAfterTheNextReplace) {
    ASSERT_TRUE(tree.File("out.csv", "old"));
    // Three children each die in the middle of a write, so three temporaries pile up next to
    // out.csv.
    for (int i = 0; i < 3; ++i) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Killed in the middle of its write.
            class KilledFiles : public PosixFiles {
            public:
                // Writes half the bytes and exits with 0 at once, so the child never reaches the
                // rename or any cleanup. The _exit(1) after Replace is reached only if Write was
                // never called.
                ssize_t Write(int fd, const char* data, size_t size) override {
                    (void)!::write(fd, data, size / 2);
                    ::_exit(0);
                }
            } killed;
            FileReplacer(killed).Replace(tree.Root(), "out.csv", "new bytes");
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // out.csv plus one temporary per killed child: 1 + 3 = 4 entries.
    EXPECT_EQ(Names(tree.Root()).size(), 4u);
    EXPECT_EQ(Out(), "old");

    const UniqueFd dir(::open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    FileReplacer replacer(files);
    // Cleanup runs first and the replace second, both through the same folder descriptor.
    // Afterwards only out.csv remains, so all three leftovers are gone and the new temporary was
    // renamed into place.
    replacer.RemoveStale(dir.Get(), "out.csv");
    EXPECT_EQ(replacer.ReplaceIn(dir.Get(), "out.csv", "new bytes"), ReplaceResult::Replaced);
    EXPECT_EQ(Names(tree.Root()), std::set<std::string>{"out.csv"});
    EXPECT_EQ(Out(), "new bytes");
}

} // namespace
} // namespace hl
