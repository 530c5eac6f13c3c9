/*
 * Tests how process facts are read from a proc-style directory. Covered are the pure parsers for
 * stat, status, boot time and cmdline text, the reader that combines them into a ProcessDetails,
 * the narrower ListedDetails query, and the user-name cache. Fixture trees built with TempTree are
 * laid out like /proc and passed as the reader's root; one test reads the real /proc for this
 * process. Start times are expected as the boot time plus the start ticks divided by the clock
 * tick rate.
 */
#include "platform/ProcessDetails.h"

#include "TempTree.h"
#include "platform/UserNameCache.h"
#include "platform/linux/LinuxProcessInfo.h"
#include "platform/linux/ProcessDetailsReader.h"

#include <atomic>
#include <ctime>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace hl {
namespace {

// A stat line whose fields after the name are numbered from 3 (state) as proc(5) counts
// them; field 4 is the parent pid, field 22 the start time.
std::string Stat(const std::string& name, const std::string& ppid, const std::string& start) {
    // Yields " S ppid 5 6 ... 21", so the start time appended next lands in field 22, followed by
    // two more fields as in a full stat line.
    std::string fields = " S " + ppid;
    for (int field = 5; field < 22; ++field) {
        fields += " " + std::to_string(field);
    }
    // The name goes inside the parentheses exactly as given, so it may itself hold blanks or
    // parentheses.
    return "42 (" + name + ")" + fields + " " + start + " 23 24\n";
}

// The second case hides a fake ") S 9 (" inside the name; the parser must split at the last ")"
// and find ppid 77, not 9. No parenthesis, fewer than 22 fields or a negative ppid yield nullopt.
TEST(ProcessDetailsParseTest, StatFactsAfterTheLastParenthesis) {
    struct Case {
        const char* name;
        std::string stat;
        std::optional<std::pair<uint32_t, uint64_t>> facts;
    } cases[] = {
        {"plain", Stat("sshd", "1", "12345"), std::pair{1u, 12345ull}},
        {"name with blanks and parens", Stat("a) S 9 (b", "77", "500"), std::pair{77u, 500ull}},
        {"no parenthesis", "42 sshd S 1 2 3", std::nullopt},
        {"cut short", "42 (sshd) S 1 2 3", std::nullopt},
        {"ppid not a number", Stat("x", "-1", "5"), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto facts = ParseStatFacts(c.stat);
        ASSERT_EQ(facts.has_value(), c.facts.has_value()) << c.name;
        if (facts) {
            EXPECT_EQ(facts->parentPid, c.facts->first) << c.name;
            EXPECT_EQ(facts->startTicks, c.facts->second) << c.name;
        }
    }
}

TEST(ProcessDetailsParseTest, UidBootTimeAndCommandLine) {
    // The first of the four Uid values is returned: 1000, not 1001.
    EXPECT_EQ(ParseStatusUid("Name:\tx\nUid:\t1000\t1001\t1000\t1000\nGid:\t5\n"), 1000u);
    EXPECT_EQ(ParseStatusUid("Name:\tUid: 7\n"), std::nullopt); // only at a line's start
    EXPECT_EQ(ParseStatusUid("Uid:\t\n"), std::nullopt);
    // The boot time comes from the btime line; text without one gives none.
    EXPECT_EQ(ParseBootTime("cpu 1 2\nbtime 1700000000\nprocesses 9\n"), 1700000000);
    EXPECT_EQ(ParseBootTime("cpu 1 2\n"), std::nullopt);

    using namespace std::string_literals;
    // NUL separators become single spaces and the final NUL is dropped. Text without any NUL comes
    // back whole, and empty text means no command line.
    EXPECT_EQ(CommandLineFromProc("python3\0-m\0http.server\0"s), "python3 -m http.server");
    EXPECT_EQ(CommandLineFromProc("no terminator"s), "no terminator");
    EXPECT_EQ(CommandLineFromProc("a\0\0b\0"s), "a  b"); // an empty argument keeps its place
    EXPECT_EQ(CommandLineFromProc(""), std::nullopt);    // kernel thread
}

TEST(ProcessDetailsReaderTest, ReadsEveryFactOfAFixtureProcess) {
    test::TempTree tree;
    ASSERT_TRUE(tree.File("stat", "cpu 1\nbtime 1700000000\n"));
    // The start field is 30 seconds' worth of clock ticks, so the start time must read 1700000000
    // + 30 = 1700000030; the name "web (1)" checks the last-parenthesis rule through the reader.
    ASSERT_TRUE(
        tree.File("4242/stat", Stat("web (1)", "17", std::to_string(30 * ::sysconf(_SC_CLK_TCK)))));
    ASSERT_TRUE(tree.File("4242/status", "Name:\tweb\nUid:\t1000\t1000\t1000\t1000\n"));
    // The length 23 keeps every NUL: 13 bytes for "/usr/bin/web\0", 7 for "--port\0" and 3 for
    // "80\0".
    ASSERT_TRUE(tree.File("4242/cmdline", std::string("/usr/bin/web\0--port\0"
                                                      "80\0",
                                                      23)));
    ASSERT_TRUE(tree.Link("4242/exe", "/usr/bin/web"));
    ASSERT_TRUE(tree.Link("4242/cwd", "/srv/www"));
    // Directory 5000 exists but holds no files, while pid 6000 has no directory at all.
    ASSERT_TRUE(tree.Dir("5000")); // a process whose files are gone

    const ProcessDetailsReader reader(tree.Root());
    const ProcessDetails details = reader.Read(4242);
    EXPECT_EQ(details.uid, 1000u);
    EXPECT_EQ(details.parentPid, 17u);
    EXPECT_EQ(details.exePath, "/usr/bin/web");
    EXPECT_EQ(details.workingDir, "/srv/www");
    EXPECT_EQ(details.commandLine, "/usr/bin/web --port 80");
    EXPECT_EQ(details.startTime, 1700000030);
    EXPECT_EQ(reader.ExePath(4242), "/usr/bin/web");
    EXPECT_EQ(reader.CommandLine(4242), "/usr/bin/web --port 80");
    EXPECT_EQ(reader.StartTime(4242), 1700000030);

    const ProcessDetails gone = reader.Read(5000);
    // An empty process directory yields none of these facts.
    EXPECT_FALSE(gone.uid || gone.parentPid || gone.exePath || gone.commandLine || gone.startTime);
    EXPECT_FALSE(reader.Read(6000).exePath);
}

TEST(ProcessDetailsReaderTest, ReadsThisProcessFromTheRealProcRoot) {
    // A default-constructed reader reads the real /proc.
    const ProcessDetails self = ProcessDetailsReader().Read(static_cast<uint32_t>(::getpid()));
    EXPECT_EQ(self.uid, ::getuid());
    EXPECT_EQ(self.parentPid, static_cast<uint32_t>(::getppid()));
    ASSERT_TRUE(self.commandLine);
    EXPECT_NE(self.commandLine->find("test_platform"), std::string::npos);
    ASSERT_TRUE(self.startTime);
    // The start time must fall within the last hour, with one second of slack past now.
    const int64_t now = std::time(nullptr);
    EXPECT_LE(*self.startTime, now + 1);
    EXPECT_GT(*self.startTime, now - 3600);
    EXPECT_EQ(UserNameOf(0), "root");
}

// The list's optional columns read four files of a process and no more; the user database is
// asked once per user.
TEST(ProcessDetailsReaderTest, ListedDetailsAreTheFactsTheColumnsShow) {
    test::TempTree tree;
    ASSERT_TRUE(tree.File("stat", "cpu 1\nbtime 1700000000\n"));
    ASSERT_TRUE(
        tree.File("4242/stat", Stat("web (1)", "17", std::to_string(30 * ::sysconf(_SC_CLK_TCK)))));
    ASSERT_TRUE(tree.File("4242/status", "Name:\tweb\nUid:\t1000\t1000\t1000\t1000\n"));
    // Length 20 covers "/usr/bin/web\0--port\0" with both NULs, so the command line ends at
    // "--port".
    ASSERT_TRUE(tree.File("4242/cmdline", std::string("/usr/bin/web\0--port\0", 20)));
    ASSERT_TRUE(tree.Link("4242/exe", "/usr/bin/web"));
    ASSERT_TRUE(tree.Link("4242/cwd", "/srv/www"));

    LinuxProcessInfo processes(tree.Root());
    const ProcessDetails details = processes.ListedDetails(4242);
    EXPECT_EQ(details.uid, 1000u);
    EXPECT_EQ(details.exePath, "/usr/bin/web");
    EXPECT_EQ(details.commandLine, "/usr/bin/web --port");
    EXPECT_EQ(details.startTime, 1700000030);
    // ListedDetails leaves the parent pid and working directory empty, though the fixture provides
    // both.
    EXPECT_FALSE(details.parentPid || details.workingDir);
    const ProcessDetails gone = processes.ListedDetails(5000);
    EXPECT_FALSE(gone.uid || gone.exePath || gone.commandLine || gone.startTime);
    EXPECT_EQ(processes.UserName(0), "root");
}

TEST(UserNameCacheTest, EachUidIsLookedUpOnceNamedOrNot) {
    std::atomic<int> lookups{0};
    // The lookup answers only uid 1000 and counts every call, so hits and misses of the cache can
    // be told apart.
    UserNameCache names([&](uint32_t uid) -> std::optional<std::string> {
        ++lookups;
        return uid == 1000 ? std::optional<std::string>("alice") : std::nullopt;
    });
    EXPECT_EQ(names.Name(1000), "alice");
    EXPECT_EQ(names.Name(4242), std::nullopt);
    EXPECT_EQ(names.Name(1000), "alice");
    EXPECT_EQ(names.Name(4242), std::nullopt);
    // A uid with no name is cached too: four queries, two lookups.
    EXPECT_EQ(lookups.load(), 2);

    // Refresh threads may ask at once: every answer is right.
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (uint32_t i = 0; i < 2000; ++i) {
                // The uids run over 990 to 1039, 50 values including the cached 1000, and each
                // thread starts at a different offset.
                const uint32_t uid = (i + static_cast<uint32_t>(t)) % 50 + 990;
                if (names.Name(uid) !=
                    (uid == 1000 ? std::optional<std::string>("alice") : std::nullopt)) {
                    ++wrong;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    // The bound allows each of the four threads to fetch each of the 50 uids once while racing,
    // plus the first two lookups; misses that were not cached across 2000 calls per thread would
    // exceed it.
    EXPECT_LE(lookups.load(), 2 + 4 * 50);
}

} // namespace
} // namespace hl
