/*
 * Tests the change line text and the change log file. FormatIsoTime renders either a broken-down
 * time with an offset in seconds east of UTC, or a time_t in the local zone set by TZ.
 * AppendChangeLine appends the time, the event word and the cells escaped as the export escapes
 * them. ChangeLogFile creates missing folders and the file with owner-only modes, writes the
 * header once and ends a torn last line. It rotates to a single ".1" copy past its byte limit and
 * returns an errno for links, hard links, FIFOs and paths that are not absolute.
 */
#include "../platform/TempTree.h"
#include "watch/ChangeLine.h"
#include "watch/ChangeLogFile.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace hl {
namespace {

using test::TempTree;

// ---- lines ----

TEST(ChangeLine, IsoTimeWithTheOffsetFromUtc) {
    // tm_year counts from 1900 and tm_mon from zero, so 11 is the twelfth month.
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 3;
    t.tm_hour = 7;
    t.tm_min = 5;
    t.tm_sec = 9;
    // 5*3600+1800 is 19800 seconds and prints +05:30, and 12*3600+2700 is 45900 and prints +12:45.
    // A negative offset prints '-' with the same hours and minutes.
    const std::pair<long, const char*> cases[] = {
        {0, "2026-12-03T07:05:09+00:00"},
        {3600, "2026-12-03T07:05:09+01:00"},
        {-5 * 3600, "2026-12-03T07:05:09-05:00"},
        {5 * 3600 + 1800, "2026-12-03T07:05:09+05:30"},
        {-(3 * 3600 + 1800), "2026-12-03T07:05:09-03:30"},
        {12 * 3600 + 2700, "2026-12-03T07:05:09+12:45"},
    };
    for (const auto& [offset, text] : cases) {
        EXPECT_EQ(FormatIsoTime(t, offset), text) << offset;
    }
}

TEST(ChangeLine, LocalTimeOfAMoment) {
    // TZ is saved and later restored because setenv and tzset change the zone for the whole
    // process and for later tests.
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    ::setenv("TZ", "UTC-2", 1); // POSIX: two hours east of UTC
    ::tzset();
    // Time 0 moved two hours east reads 02:00:00 on the epoch day, with +02:00.
    EXPECT_EQ(FormatIsoTime(std::time_t{0}), "1970-01-01T02:00:00+02:00");
    if (old) {
        ::setenv("TZ", saved.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

TEST(ChangeLine, EventWordThenTheCellsAsTheExportWritesThem) {
    // The process name starts with '=' and holds a comma and quotes. The expected line prefixes an
    // apostrophe, then quotes the field and doubles each inner quote.
    const RowTexts cells = {"TCP", "42",       "=evil,\"x\"", "127.0.0.1",
                            "80",  "10.0.0.2", "5000",        "ESTABLISHED"};
    std::string out;
    AppendChangeLine(out, "T", ChangeKind::Opened, cells);
    AppendChangeLine(out, "T", ChangeKind::State, cells);
    // Empty remote and state cells still get their separators, hence the three trailing commas.
    const RowTexts udp = {"UDPv6", "7", "avahi", "::", "5353", "", "", ""};
    AppendChangeLine(out, "T", ChangeKind::Closed, udp);
    EXPECT_EQ(out, "T,opened,TCP,42,\"'=evil,\"\"x\"\"\",127.0.0.1,80,10.0.0.2,5000,ESTABLISHED\n"
                   "T,state,TCP,42,\"'=evil,\"\"x\"\"\",127.0.0.1,80,10.0.0.2,5000,ESTABLISHED\n"
                   "T,closed,UDPv6,7,avahi,::,5353,,,\n");
}

// ---- the file ----

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

const std::string kHeader = std::string(kChangeLogHeader) + "\n";

TEST(ChangeLogFile, NewFileGetsTheHeaderOnceAndOwnerOnlyMode) {
    TempTree tree;
    // Neither parent folder exists yet, and the first Append makes them.
    const std::string path = tree.Path("state/harborlight/changes.csv");
    ChangeLogFile log(path);
    ASSERT_EQ(log.Append("a\n"), 0);
    ASSERT_EQ(log.Append("b\nc\n"), 0);
    EXPECT_EQ(Read(path), kHeader + "a\nb\nc\n");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(tree.Path("state/harborlight").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u) << "a missing folder is made for the user only";
}

TEST(ChangeLogFile, ExistingLogKeepsItsModeAndATornLineIsEnded) {
    TempTree tree;
    const std::string path = tree.Path("changes.csv");
    // The old file ends mid-line, so Append first ends it with a newline, writes no second header
    // and keeps mode 0640.
    Write(path, kHeader + "whole\ntorn,li");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ChangeLogFile log(path);
    ASSERT_EQ(log.Append("next\n"), 0);
    EXPECT_EQ(Read(path), kHeader + "whole\ntorn,li\nnext\n");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(ChangeLogFile, RotatesPastTheLimitKeepingOneOlderCopy) {
    TempTree tree;
    const std::string path = tree.Path("changes.csv");
    const std::string line(40, 'x');
    // Each line is 42 bytes. The header and two lines stay under 200, so the third append moves
    // the file to ".1" and starts a new one with the header.
    ChangeLogFile log(path, 200); // header (~100 bytes) and two lines fit, a third does not
    ASSERT_EQ(log.Append(line + "1\n"), 0);
    ASSERT_EQ(log.Append(line + "2\n"), 0);
    ASSERT_EQ(log.Append(line + "3\n"), 0);
    EXPECT_EQ(Read(path + ".1"), kHeader + line + "1\n" + line + "2\n");
    EXPECT_EQ(Read(path), kHeader + line + "3\n");
    ASSERT_EQ(log.Append(line + "4\n"), 0);
    ASSERT_EQ(log.Append(line + "5\n"), 0);
    // The fifth append rotates again and overwrites ".1".
    EXPECT_EQ(Read(path + ".1"), kHeader + line + "3\n" + line + "4\n")
        << "the older copy is replaced, never a third kept";
    EXPECT_EQ(Read(path), kHeader + line + "5\n");
    EXPECT_NE(::access((path + ".2").c_str(), F_OK), 0);
}

TEST(ChangeLogFile, RefusesWhatIsNotTheUsersOwnPlainFile) {
    TempTree tree;
    const std::string target = tree.Path("target");
    Write(target, "precious\n");

    const std::string link = tree.Path("link.csv");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(ChangeLogFile(link).Append("x\n"), ELOOP);

    const std::string hard = tree.Path("hard.csv");
    ASSERT_EQ(::link(target.c_str(), hard.c_str()), 0);
    // The hard link gives the target a second name, and Append refuses it with EPERM, leaving the
    // target unchanged.
    EXPECT_EQ(ChangeLogFile(hard).Append("x\n"), EPERM);
    EXPECT_EQ(Read(target), "precious\n");

    // A FIFO must neither hang the open nor be written.
    const std::string fifo = tree.Path("fifo.csv");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_NE(ChangeLogFile(fifo).Append("x\n"), 0);

    // A symlink where the older copy goes is replaced by the rotation, never written through.
    const std::string path = tree.Path("changes.csv");
    ASSERT_EQ(::symlink(target.c_str(), (path + ".1").c_str()), 0);
    // The header alone exceeds 10 bytes, yet "first" is written into the empty file. The second
    // append rotates by moving the file over the ".1" symlink, so the target is untouched.
    ChangeLogFile small(path, 10);
    ASSERT_EQ(small.Append("first\n"), 0);
    ASSERT_EQ(small.Append("second\n"), 0);
    EXPECT_EQ(Read(target), "precious\n");
    EXPECT_EQ(Read(path + ".1"), kHeader + "first\n");

    // A relative path and a path ending in '/' both give EINVAL.
    EXPECT_EQ(ChangeLogFile("relative.csv").Append("x\n"), EINVAL);
    EXPECT_EQ(ChangeLogFile(tree.Path("dir/")).Append("x\n"), EINVAL);
}

TEST(ChangeLogFile, DefaultPathFollowsTheStateHome) {
    TempTree tree;
    const std::string state = tree.Path("state");
    // An absolute state home wins over the home folder. A null or relative one falls back to
    // .local/state under the home folder.
    EXPECT_EQ(ChangeLogFile::DefaultPathFor(state.c_str(), "/nonexistent-home"),
              state + "/harborlight/changes.csv");
    EXPECT_EQ(ChangeLogFile::DefaultPathFor(nullptr, tree.Root().c_str()),
              tree.Root() + "/.local/state/harborlight/changes.csv");
    EXPECT_EQ(ChangeLogFile::DefaultPathFor("relative", tree.Root().c_str()),
              tree.Root() + "/.local/state/harborlight/changes.csv")
        << "a relative XDG_STATE_HOME is ignored, as the base directory rules say";
}

} // namespace
} // namespace hl
