/*
 * Tests the watch pipeline from the diff of refreshes to the output. ChangeFeed compares each
 * refresh of WatchRows with the one before by socket id and turns the differences into opened,
 * state and closed lines, with the first refresh as a silent baseline. ChangeLogWriter hands
 * posted batches to a ChangeLogFile and reports a failure through an optional callback. RunWatch
 * pulls refreshes from a WatchSource, prints the header after the first one and the change lines
 * after each later one, and returns 0 when SIGTERM or SIGINT ends it or 1 when a read or write
 * fails. Scripted supplies canned refreshes and raises a signal during a chosen read, while Output
 * and WithoutTimes read back the written text without its timestamps.
 */
#include "watch/ChangeFeed.h"

#include "../platform/TempTree.h"
#include "WatchIds.h"
#include "watch/ChangeLine.h"
#include "watch/ChangeLogWriter.h"
#include "watch/WatchLoop.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <sstream>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace hl {
namespace {

using test::Id;

// The id string becomes an id through test::Id, and the state number sits beside the cells. The
// renamed listener below keeps state 2 and gets no line although its name cell changed, so changed
// cells alone do not make a state line.
WatchRow Row(const std::string& id, uint32_t state, const RowTexts& cells) {
    ListRow row;
    row.cells = cells;
    return WatchRow{{Id(id), state}, std::move(row)};
}

// Cells follow the order of a change line after its time and event: protocol, pid, process name,
// local address and port, remote address and port, then state text.
const RowTexts kSsh = {"TCP", "10", "sshd", "0.0.0.0", "22", "0.0.0.0", "0", "LISTENING"};
const RowTexts kWebListen = {"TCP", "20", "web", "0.0.0.0", "80", "0.0.0.0", "0", "LISTENING"};
// kConnSyn and kConnEst are one connection before and after its handshake, and only the state cell
// differs.
const RowTexts kConnSyn = {"TCP", "30", "curl", "127.0.0.1", "5000", "127.0.0.1", "80", "SYN_SENT"};
const RowTexts kConnEst = {"TCP",  "30",        "curl", "127.0.0.1",
                           "5000", "127.0.0.1", "80",   "ESTABLISHED"};

TEST(ChangeFeed, LinesOfEachChangeWithTheRowsTheyConcern) {
    ChangeFeed feed;
    EXPECT_EQ(feed.Next({Row("tcp 0.0.0.0:22 0.0.0.0:0 #1", 2, kSsh),
                         Row("tcp 127.0.0.1:5000 127.0.0.1:80 #3", 3, kConnSyn)},
                        "T0"),
              "")
        << "the first refresh is the baseline";
    // The process renamed itself: same socket, so no line for the listener.
    RowTexts renamed = kSsh;
    renamed[kColProcessName] = "sshd: listener";
    // Traced: #1 keeps state 2 and gives no line, #3 goes from state 3 to 5 and gives a state line
    // with its new cells, and #4 is unseen so it gives an opened line.
    EXPECT_EQ(feed.Next({Row("tcp 0.0.0.0:22 0.0.0.0:0 #1", 2, renamed),
                         Row("tcp 127.0.0.1:5000 127.0.0.1:80 #3", 5, kConnEst),
                         Row("tcp 0.0.0.0:80 0.0.0.0:0 #4", 2, kWebListen)},
                        "T1"),
              "T1,state,TCP,30,curl,127.0.0.1,5000,127.0.0.1,80,ESTABLISHED\n"
              "T1,opened,TCP,20,web,0.0.0.0,80,0.0.0.0,0,LISTENING\n");
    // #1 and #3 are missing now, so each closed line carries the cells last seen for it: the
    // renamed process name and the ESTABLISHED state.
    EXPECT_EQ(feed.Next({Row("tcp 0.0.0.0:80 0.0.0.0:0 #4", 2, kWebListen)}, "T2"),
              "T2,closed,TCP,10,sshd: listener,0.0.0.0,22,0.0.0.0,0,LISTENING\n"
              "T2,closed,TCP,30,curl,127.0.0.1,5000,127.0.0.1,80,ESTABLISHED\n")
        << "a closed socket shows its last row";
}

TEST(ChangeFeed, FilterPicksByTheRowNowOrTheLastRow) {
    ChangeFeed feed;
    // The filter tests the process name cell, so only rows of curl pass.
    feed.SetFilter([](const WatchRow& r) { return r.row.cells[kColProcessName] == "curl"; });
    feed.Next({Row("tcp 0.0.0.0:22 0.0.0.0:0 #1", 2, kSsh)}, "T0");
    // sshd's row from the baseline fails the filter, so its closing here is dropped, while curl's
    // new row passes.
    EXPECT_EQ(feed.Next({Row("tcp 127.0.0.1:5000 127.0.0.1:80 #3", 3, kConnSyn)}, "T1"),
              "T1,opened,TCP,30,curl,127.0.0.1,5000,127.0.0.1,80,SYN_SENT\n")
        << "sshd's closing is filtered out";
    // No row for #3 is present now, so the filter judges the last row kept for it.
    EXPECT_EQ(feed.Next({}, "T2"), "T2,closed,TCP,30,curl,127.0.0.1,5000,127.0.0.1,80,SYN_SENT\n");
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ChangeLogWriter, WritesEveryBatchInOrderAndSaysWhatFailed) {
    test::TempTree tree;
    const std::string path = tree.Path("changes.csv");
    {
        // Post queues text and Drain waits until all of it is written.
        ChangeLogWriter writer{ChangeLogFile(path)};
        for (int i = 0; i < 100; ++i) {
            writer.Post("line " + std::to_string(i) + "\n");
        }
        // An empty batch adds nothing to the file, as the expected text shows.
        writer.Post("");
        writer.Drain();
        // The header goes into the new file ahead of the first batch.
        std::string expected = std::string(kChangeLogHeader) + "\n";
        for (int i = 0; i < 100; ++i) {
            expected += "line " + std::to_string(i) + "\n";
        }
        EXPECT_EQ(Read(path), expected);
        writer.Post("last\n"); // written before the destructor returns
    }
    EXPECT_TRUE(Read(path).ends_with("line 99\nlast\n"));

    const std::string link = tree.Path("link.csv");
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    int error = 0;
    std::string failedPath;
    // The callback gets the errno and the path that failed. A symlink is refused with ELOOP, as
    // ChangeLogFile itself does.
    ChangeLogWriter refused{ChangeLogFile(link), [&](int e, const std::string& p) {
                                error = e;
                                failedPath = p;
                            }};
    refused.Post("x\n");
    refused.Drain();
    EXPECT_EQ(error, ELOOP);
    EXPECT_EQ(failedPath, link);
}

// ---- the watch loop ----

struct Scripted {
    // One refresh per read, handed out in order.
    std::vector<std::vector<WatchRow>> refreshes;
    int endAfter = -1; // raises SIGTERM in this read
    int endSignal = SIGTERM;
    // Counts every call, including the failing one past the end.
    size_t reads = 0;

    // The lambda captures this, so the Scripted must outlive the RunWatch using its source. Read n
    // raises the signal when n equals endAfter, then copies refreshes[n] or returns false once
    // they run out. The default endAfter of -1 never matches.
    WatchSource Source() {
        return [this](std::vector<WatchRow>& rows) {
            const size_t n = reads++;
            if (static_cast<int>(n) == endAfter) {
                ::raise(endSignal); // blocked by the loop: pending until it looks
            }
            if (n >= refreshes.size()) {
                return false;
            }
            rows = refreshes[n];
            return true;
        };
    }
};

// Flushes and rewinds first, so everything written through f is read back from the start.
std::string Output(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        text.append(buf, n);
    }
    return text;
}

// Drops the time field of each change line.
std::string WithoutTimes(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    std::string out;
    while (std::getline(in, line)) {
        // The first line is the header and is kept whole.
        if (out.empty()) {
            out += line + "\n";
            continue;
        }
        // Other lines keep everything from the first comma, so "T1,opened,..." becomes
        // ",opened,...".
        out += line.substr(line.find(',')) + "\n";
    }
    return out;
}

TEST(WatchLoop, PrintsTheHeaderThenTheChangesUntilSignalled) {
    for (const int sig : {SIGTERM, SIGINT}) {
        Scripted script;
        // Baseline with :22, then :80 appears and gives opened, then :80 goes and gives closed.
        script.refreshes = {
            {Row("tcp 0.0.0.0:22 0.0.0.0:0 #1", 2, kSsh)},
            {Row("tcp 0.0.0.0:22 0.0.0.0:0 #1", 2, kSsh),
             Row("tcp 0.0.0.0:80 0.0.0.0:0 #4", 2, kWebListen)},
            {Row("tcp 0.0.0.0:22 0.0.0.0:0 #1", 2, kSsh)},
        };
        // The signal is raised during the third read, which still returns its rows. The expected
        // closed line shows that refresh is written before the loop ends.
        script.endAfter = 2;
        script.endSignal = sig;
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        WatchOptions options;
        options.intervalSeconds = 0.01;
        EXPECT_EQ(RunWatch(options, script.Source(), out), 0);
        EXPECT_EQ(script.reads, 3u) << "the refresh in hand is written, then the loop ends";
        const std::string text = Output(out);
        EXPECT_EQ(WithoutTimes(text), std::string(kChangeLogHeader) +
                                          "\n,opened,TCP,20,web,0.0.0.0,80,0.0.0.0,0,LISTENING\n"
                                          ",closed,TCP,20,web,0.0.0.0,80,0.0.0.0,0,LISTENING\n");
        std::fclose(out);
        sigset_t pending;
        ::sigpending(&pending);
        EXPECT_FALSE(sigismember(&pending, sig)) << "the signal was taken, not left pending";
    }
}

// With an interval of an hour, only the pending signal can end the first wait within the test's
// time.
TEST(WatchLoop, ASignalEndsTheWaitAtOnce) {
    // A signal during the first read ends the loop at the first wait, long as it is: the test
    // would time out if the wait ran its course.
    Scripted script;
    // One empty refresh is the baseline, and no line follows it.
    script.refreshes = {{}};
    script.endAfter = 0;
    std::FILE* out = std::tmpfile();
    WatchOptions options;
    options.intervalSeconds = 3600;
    EXPECT_EQ(RunWatch(options, script.Source(), out), 0);
    EXPECT_EQ(script.reads, 1u);
    std::fclose(out);
}

TEST(WatchLoop, ASignalEndsTheWatchWhileItsReaderHasStoppedReading) {
    // The second refresh opens far more lines than a pipe holds and nobody reads them: the
    // write waits for room, and SIGTERM must still end the loop, with status 0.
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const int readEnd = fds[0];
    std::FILE* out = ::fdopen(fds[1], "w");
    ASSERT_NE(out, nullptr);
    Scripted script;
    std::vector<WatchRow> many;
    // 3000 listeners on ports 1000 to 3999, each with its own id, so the second refresh gives 3000
    // opened lines, far beyond what a pipe buffers.
    for (int port = 1000; port < 4000; ++port) {
        RowTexts cells = kWebListen;
        // Index 4 is the local port cell.
        cells[4] = std::to_string(port);
        many.push_back(Row("tcp 0.0.0.0:" + cells[4] + " 0.0.0.0:0 #" + cells[4], 2, cells));
    }
    // The third refresh equals the second, so it would add no lines.
    script.refreshes = {{}, many, many};
    WatchOptions options;
    options.intervalSeconds = 0.01;

    // The signal is aimed at this thread, which runs RunWatch.
    const pthread_t watching = ::pthread_self();
    std::atomic<bool> returned = false;
    std::atomic<bool> drained = false;
    std::thread signaller([&] {
        // Once the pipe is about full, the loop is stuck in its write.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        int queued = 0;
        // FIONREAD gives the bytes waiting in the pipe. It polls until at least 32768 are queued,
        // or until 30 seconds pass.
        while ((::ioctl(readEnd, FIONREAD, &queued) != 0 || queued < 32768) &&
               std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // and it fills up
        ::pthread_kill(watching, SIGTERM); // blocked there: pending for the loop
        // Should the loop not end, the lines are taken after a while so that the test ends
        // (and fails) instead of hanging.
        const auto grace = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!returned && std::chrono::steady_clock::now() < grace) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        char buf[65536];
        while (!returned) {
            drained = true;
            pollfd p{readEnd, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0 && ::read(readEnd, buf, sizeof buf) <= 0) {
                break;
            }
        }
    });
    const int status = RunWatch(options, script.Source(), out);
    returned = true;
    signaller.join();
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(drained) << "the loop ended only once its lines were read";
    sigset_t pending;
    ::sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGTERM)) << "the signal was taken, not left pending";
    std::fclose(out);
    ::close(readEnd);
}

TEST(WatchLoop, FailuresEndWithStatusOne) {
    WatchOptions options;
    options.intervalSeconds = 0.01;
    // No refreshes are given, so the first read returns false and the loop ends with 1.
    Scripted unreadable; // the first read fails
    std::FILE* out = std::tmpfile();
    EXPECT_EQ(RunWatch(options, unreadable.Source(), out), 1);
    std::fclose(out);

    // Every write to /dev/full fails with ENOSPC.
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    Scripted script;
    script.refreshes = {{}};
    EXPECT_EQ(RunWatch(options, script.Source(), full), 1) << "the header cannot be written";
    // Only one read is made: the header is written after the first refresh, and its failure ends
    // the loop before a second read.
    EXPECT_EQ(script.reads, 1u) << "the header follows the first refresh";
    std::fclose(full);
}

TEST(WatchLoop, IntervalWords) {
    // Accepted are plain decimals above 0 and up to 86400 seconds. Zero, negatives, larger values,
    // unit suffixes, the empty word, an option word, nan and exponent form are refused.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"1", 1.0},
        {"0.5", 0.5},
        {"86400", 86400.0},
        {"0", std::nullopt},
        {"-1", std::nullopt},
        {"86401", std::nullopt},
        {"1s", std::nullopt},
        {"", std::nullopt},
        {"--filter", std::nullopt},
        {"nan", std::nullopt},
        {"1e3", std::nullopt},
    };
    for (const auto& [word, seconds] : cases) {
        EXPECT_EQ(ParseWatchInterval(word), seconds) << word;
    }
}

} // namespace
} // namespace hl
