// filter_bench: how long the UI thread stalls while the user types a filter into the filter
// box of a list of 63,000 connections, against grep finding the same word in the same texts.
//
//   filter_bench [--rows N] [--runs R]
//
// The list (default 63,000 rows of made-up connections) is shown on whatever Qt platform is
// set (offscreen works). Each run types "sshd -state:time_wait" one key at a time into the
// filter box, waiting after each key until the list shows that filter, and clears it with
// Escape. A 1 ms probe timer on the UI thread records every gap between its ticks; the longest
// gap is the longest stall a key caused. For comparison it times `grep -c -i sshd` on a file
// of the same rows, start-up included. Prints one line:
//
//   N=63000 keys=21 longest_stall_ms=... median_key_ms=... grep_ms=... ratio=...
//
// (ratio = longest_stall_ms / grep_ms). Exits 3 when the longest stall is over 16 ms.

#include "app/FilterBox.h"
#include "app/ListFinder.h"
#include "listview/PortListCtrl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

std::vector<hl::RowTexts> MakeRows(int count) {
    std::mt19937 random(42);
    const char* names[] = {"sshd",        "nginx",         "postgres",         "Xorg",
                           "firefox-esr", "python3.11",    "systemd-resolved", "chronyd",
                           "java",        "NetworkManager"};
    const char* states[] = {"ESTABLISHED", "TIME_WAIT", "CLOSE_WAIT", "LISTEN", "SYN_SENT"};
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> port(1, 65535);
    std::uniform_int_distribution<int> pick(0, 9);
    std::vector<hl::RowTexts> rows(static_cast<size_t>(count));
    for (hl::RowTexts& row : rows) {
        const bool udp = pick(random) == 0;
        const int owner = pick(random);
        row[hl::kColProtocol] = udp ? "UDP" : "TCP";
        row[hl::kColPid] = std::to_string(1000 + owner * 37);
        row[hl::kColProcessName] = names[owner];
        row[hl::kColLocalAddress] = "10." + std::to_string(byte(random)) + "." +
                                    std::to_string(byte(random)) + "." +
                                    std::to_string(byte(random));
        row[hl::kColLocalPort] = std::to_string(port(random));
        if (!udp) {
            row[hl::kColRemoteAddress] =
                std::to_string(byte(random)) + ".0.0." + std::to_string(byte(random));
            row[hl::kColRemotePort] = std::to_string(port(random));
            row[hl::kColState] = states[pick(random) % 5];
        }
    }
    return rows;
}

double TimeGrep(const std::string& file) {
    const char* const argv[] = {"grep", "-c", "-i", "sshd", file.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const Clock::time_point begin = Clock::now();
    pid_t child = 0;
    const int spawned =
        posix_spawnp(&child, "grep", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    waitpid(child, &status, 0);
    return Ms(Clock::now() - begin);
}

} // namespace

int main(int argc, char** argv) {
    int count = 63000;
    int runs = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rows") == 0) {
            count = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--runs") == 0) {
            runs = std::atoi(argv[i + 1]);
        }
    }
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1000, 700);
    auto* list = new hl::CPortListCtrl(&window);
    for (int col = 0; col < hl::kColumnCount; ++col) {
        list->InsertColumn(col, QStringLiteral("Column"), hl::LVCFMT_LEFT, 110);
    }
    list->setGeometry(0, 40, 1000, 660);
    hl::CListFinder finder(*list, &window, &window);
    finder.Place(QRect(0, 0, 1000, 40), 300);
    const std::vector<hl::RowTexts> rows = MakeRows(count);
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/rows.txt";
    {
        std::ofstream out(file);
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            for (const std::string& cell : *it) {
                out << cell << ' ';
            }
            out << '\n';
        }
    }
    for (const hl::RowTexts& row : rows) {
        list->InsertFilledItem(row, 0);
    }
    list->FlushUpdates();
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        return 1;
    }

    // The probe: a tick every millisecond; a longer gap is a stall of the UI thread.
    double longest = 0;
    Clock::time_point last = Clock::now();
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        longest = std::max(longest, Ms(now - last));
        last = now;
    });

    const std::string typed = "sshd -state:time_wait";
    std::vector<double> keyTimes;
    hl::CFilterBox& box = finder.Box();
    for (int run = 0; run < runs; ++run) {
        box.setFocus();
        last = Clock::now();
        probe.start();
        for (const char c : typed) {
            const Clock::time_point begin = Clock::now();
            QTest::keyClick(&box, c);
            // Until the list shows this key's filter (an invalid text changes nothing).
            while (list->FilterPending()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            }
            QCoreApplication::processEvents();
            keyTimes.push_back(Ms(Clock::now() - begin));
        }
        QTest::keyClick(&box, Qt::Key_Escape);
        while (list->FilterPending()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        QCoreApplication::processEvents();
        probe.stop();
    }
    std::sort(keyTimes.begin(), keyTimes.end());
    const double median = keyTimes.empty() ? 0 : keyTimes[keyTimes.size() / 2];
    std::vector<double> greps;
    for (int run = 0; run < runs; ++run) {
        greps.push_back(TimeGrep(file));
    }
    std::sort(greps.begin(), greps.end());
    const double grep = greps[greps.size() / 2];
    std::printf("N=%d keys=%zu longest_stall_ms=%.1f median_key_ms=%.1f grep_ms=%.1f ratio=%.2f\n",
                count, typed.size() + 1, longest, median, grep, grep > 0 ? longest / grep : 0);
    return longest > 16.0 ? 3 : 0;
}
