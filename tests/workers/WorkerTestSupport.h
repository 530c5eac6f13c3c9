#pragma once

// Test doubles shared by the worker tests: a list that records every operation, a message box
// that blocks until the test lets it go, and a system whose table reads can be held at a gate.

#include "inventory/CloseTarget.h"
#include "inventory/MemoryList.h"
#include "inventory/RowFormat.h"
#include "platform/MessageBox.h"
#include "platform/fake/FakeSystem.h"
#include "workers/WorkerThread.h"

#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <net/if.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace hl::test {

using namespace std::chrono_literals;

inline constexpr auto kWait = 60s; // upper bound for anything a test waits for

// Waits, bounded, until a condition holds.
inline bool Eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = kWait) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

inline bool AllWorkersEnded() {
    return CWorkerThread::WaitUntilNoneLive(kWait);
}

// An address text of the tests as an address: IPv4, or IPv6 with an optional zone (an
// interface name or number); nullopt for any other text.
inline std::optional<IpAddress> AddressOf(const std::string& text) {
    in_addr v4{};
    if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        return IpAddress::V4(v4.s_addr);
    }
    const size_t percent = text.find('%');
    std::array<uint8_t, 16> bytes{};
    if (::inet_pton(AF_INET6, text.substr(0, percent).c_str(), bytes.data()) != 1) {
        return std::nullopt;
    }
    uint32_t scope = 0;
    if (percent != std::string::npos) {
        const std::string zone = text.substr(percent + 1);
        scope = zone.find_first_not_of("0123456789") == std::string::npos && !zone.empty()
                    ? static_cast<uint32_t>(std::stoul(zone))
                    : ::if_nametoindex(zone.c_str());
        if (scope == 0) {
            return std::nullopt;
        }
    }
    return IpAddress::V6(bytes, scope);
}

inline uint16_t PortOf(const std::string& text) {
    return text.empty() ? 0 : static_cast<uint16_t>(std::stoul(text));
}

// What a close command names, from the texts of a case: all four fields, or the first two
// when either of the others is empty; nullopt for an address text that names no address,
// which no row of the list can hold.
inline std::optional<CloseTarget> Target(const std::string& remote, const std::string& localPort,
                                         const std::string& local = "",
                                         const std::string& remotePort = "") {
    const std::optional<IpAddress> remoteAddr = AddressOf(remote);
    if (!remoteAddr) {
        return std::nullopt;
    }
    CloseTarget target{*remoteAddr, PortOf(localPort), std::nullopt, std::nullopt};
    if (!local.empty() && !remotePort.empty()) {
        target.local = AddressOf(local);
        if (!target.local) {
            return std::nullopt;
        }
        target.remotePort = PortOf(remotePort);
    }
    return target;
}

// A MemoryList that logs every operation with the thread that made it. Close() makes it act as
// the window's list handle once the window is gone: every operation fails at once, unlogged.
class RecordingList : public IListOps {
public:
    enum class Op {
        Insert,
        SetText,
        DeleteAll,
        Delete,
        FirstSelected,
        GetText,
        Count,
        DeleteTcp,
        Replace
    };
    struct Entry {
        std::thread::id thread;
        Op op;
        int row = -1;
        int column = -1;
        std::string text;
    };

    int InsertItem(const std::string& text, int image) override {
        if (m_closed) {
            return -1;
        }
        Log(Op::Insert, 0, 0, text);
        return m_list.InsertItem(text, image);
    }
    bool SetItemText(int row, int column, const std::string& text) override {
        if (m_closed) {
            return false;
        }
        Log(Op::SetText, row, column, text);
        return m_list.SetItemText(row, column, text);
    }
    bool DeleteAllItems() override {
        if (m_closed) {
            return false;
        }
        Log(Op::DeleteAll);
        return m_list.DeleteAllItems();
    }
    bool DeleteItem(int row) override {
        if (m_closed) {
            return false;
        }
        Log(Op::Delete, row);
        return m_list.DeleteItem(row);
    }
    int GetFirstSelected() override {
        if (m_closed) {
            return -1;
        }
        Log(Op::FirstSelected);
        return m_list.GetFirstSelected();
    }
    std::string GetItemText(int row, int column) override {
        if (m_closed) {
            return {};
        }
        Log(Op::GetText, row, column);
        return m_list.GetItemText(row, column);
    }
    int GetItemCount() override {
        if (m_closed) {
            return 0;
        }
        Log(Op::Count);
        return m_list.GetItemCount();
    }
    int DeleteTcpRow(int row, const CloseTarget& target) override {
        if (m_closed) {
            return -1;
        }
        Log(Op::DeleteTcp, row, -1,
            FormatAddress(target.remote) + ":" + std::to_string(target.localPort));
        return m_list.DeleteTcpRow(row, target);
    }
    // Logged with the number of rows handed over.
    bool ReplaceAllItems(ListRows& rows) override {
        if (m_closed) {
            return false;
        }
        Log(Op::Replace, static_cast<int>(rows.size()));
        return m_list.ReplaceAllItems(rows);
    }
    bool Alive() override { return !m_closed; }

    std::vector<Entry> Log() const {
        std::lock_guard lock(m_mutex);
        return m_log;
    }
    size_t Count(Op op) const {
        std::lock_guard lock(m_mutex);
        size_t n = 0;
        for (const Entry& e : m_log) {
            n += e.op == op ? 1 : 0;
        }
        return n;
    }
    MemoryList& List() { return m_list; }
    void Close() { m_closed = true; }

private:
    void Log(Op op, int row = -1, int column = -1, const std::string& text = {}) {
        std::lock_guard lock(m_mutex);
        m_log.push_back({std::this_thread::get_id(), op, row, column, text});
    }

    mutable std::mutex m_mutex;
    std::vector<Entry> m_log;
    MemoryList m_list;
    std::atomic<bool> m_closed{false};
};

// Records every box and keeps it on "screen" until the test dismisses it.
class BlockingMessageBox : public IMessageBox {
public:
    struct Box {
        std::string text;
        std::string title;
        MessageIcon icon;
    };

    bool Show(const std::string& text, const std::string& title, MessageIcon icon) override {
        std::unique_lock lock(m_mutex);
        m_boxes.push_back({text, title, icon});
        const size_t mine = m_boxes.size();
        ++m_open;
        m_changed.notify_all();
        // Bounded: a test that forgets a box fails by its assertions, not by hanging.
        const bool dismissed =
            m_changed.wait_for(lock, 2 * kWait, [&] { return m_dismissed >= mine; });
        --m_open;
        m_changed.notify_all();
        return dismissed && m_answer;
    }

    // Dismisses the oldest box still waiting to be dismissed.
    void DismissOne() {
        std::lock_guard lock(m_mutex);
        ++m_dismissed;
        m_changed.notify_all();
    }
    void SetAnswer(bool answer) {
        std::lock_guard lock(m_mutex);
        m_answer = answer;
    }
    // Waits until `count` boxes have been shown in all.
    bool WaitForBoxes(size_t count, std::chrono::milliseconds timeout = kWait) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_boxes.size() >= count; });
    }
    std::vector<Box> Boxes() const {
        std::lock_guard lock(m_mutex);
        return m_boxes;
    }
    size_t OpenBoxes() const {
        std::lock_guard lock(m_mutex);
        return m_open;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Box> m_boxes;
    size_t m_dismissed = 0;
    size_t m_open = 0;
    bool m_answer = true;
};

// A gate that table reads wait at while it is closed.
class Gate {
public:
    void Close() {
        std::lock_guard lock(m_mutex);
        m_open = false;
    }
    void Open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void Pass() {
        std::unique_lock lock(m_mutex);
        ++m_arrived;
        m_changed.notify_all();
        m_changed.wait_for(lock, 2 * kWait, [&] { return m_open; });
    }
    bool WaitForArrivals(int count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kWait, [&] { return m_arrived >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = true;
    int m_arrived = 0;
};

// A FakeSystem whose views wait at a gate before every table read and count how many views
// were opened (one per refresh or close).
class GatedSystem : public ISystem {
public:
    FakeSystem fake;
    Gate gate;

    SystemView OpenView() override {
        {
            std::lock_guard lock(m_mutex);
            ++m_opened;
        }
        SystemView view = fake.OpenView();
        view.ipHelper = std::make_unique<View>(fake.ip, gate);
        return view;
    }
    int Opened() const {
        std::lock_guard lock(m_mutex);
        return m_opened;
    }

private:
    class View : public IIpHelper {
    public:
        View(IIpHelper& target, Gate& gate) : m_target(target), m_gate(gate) {}
        uint32_t ReadTable(const TableQuery& query, std::vector<ConnectionRecord>& rows) override {
            m_gate.Pass();
            return m_target.ReadTable(query, rows);
        }
        uint32_t DeleteConnection(const ConnectionRecord& row) override {
            return m_target.DeleteConnection(row);
        }

    private:
        IIpHelper& m_target;
        Gate& m_gate;
    };

    mutable std::mutex m_mutex;
    int m_opened = 0;
};

} // namespace hl::test
