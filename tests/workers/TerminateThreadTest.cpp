// The terminate worker with a scripted process table: which route each signal takes (directly
// or through the privileged helper), and what the user is told when it cannot be sent.

#include "workers/TerminateThread.h"

#include "WorkerTestSupport.h"
#include "platform/fake/FakeMessageBox.h"

#include <atomic>
#include <cerrno>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace hl {
namespace {

using namespace test;

// The uid the scripted system reports as the test's own; any other uid makes the process another
// user's, and Identify names it "other" instead of "me".
constexpr uint32_t kOwnUid = 1000;
constexpr uint32_t kPid = 4321;

// One process that ends when it is sent `endsOn`; every signal sent directly is recorded.
class ScriptedProcesses : public IProcessControl {
public:
    // Per-case script: `directResult` is what a direct signal returns (0 delivers it, anything
    // else, such as EPERM, refuses it), and `endsOn` is the signal that makes the process
    // disappear.
    uint32_t uid = kOwnUid;
    bool exists = true;
    int directResult = 0;
    std::optional<HelperSignal> endsOn = HelperSignal::Term;

    // Any pid but kPid, or a process that has already ended, is unknown, so pid 1 never identifies
    // here; the lock is needed because the worker thread calls this while the test thread later
    // reads `direct`.
    std::optional<ProcessIdentity> Identify(uint32_t pid) override {
        std::lock_guard lock(m_mutex);
        if (!exists || pid != kPid) {
            return std::nullopt;
        }
        return ProcessIdentity{pid, uid, 77, uid == kOwnUid ? "me" : "other"};
    }
    // Goes through Identify, so the process stops running as soon as Sent has cleared `exists`.
    bool Running(const ProcessIdentity& process) override {
        return Identify(process.pid).has_value();
    }
    // Every direct attempt is logged, refused ones included, so the EPERM case shows Term both
    // here and at the helper; only a zero result delivers the signal.
    int Signal(uint32_t, HelperSignal signal) override {
        std::lock_guard lock(m_mutex);
        direct.push_back(signal);
        if (directResult == 0) {
            Sent(signal);
        }
        return directResult;
    }
    uint32_t OwnUid() const override { return kOwnUid; }

    // Shared by both routes: a delivered signal that matches `endsOn` ends the process, and any
    // other signal leaves it running.
    void Sent(HelperSignal signal) {
        if (endsOn && signal == *endsOn) {
            exists = false;
        }
    }
    std::vector<HelperSignal> direct;

private:
    std::mutex m_mutex;
};

// The helper's side: records the signals asked of it and answers as scripted.
class ScriptedHelper : public IElevatedActions {
public:
    // Holds a reference, not ownership: the ScriptedProcesses must outlive the helper, as each
    // loop pass ensures by creating it first.
    explicit ScriptedHelper(ScriptedProcesses& processes) : m_processes(processes) {}
    HelperResult answer;
    std::vector<HelperSignal> asked;

    HelperResult CloseConnection(const ConnectionRecord&) override { return answer; }
    // Logs every request and delivers it only on an ok answer; the cases that expect success leave
    // `answer` at its default.
    HelperResult SignalProcess(uint32_t, HelperSignal signal) override {
        asked.push_back(signal);
        if (answer.ok()) {
            m_processes.Sent(signal);
        }
        return answer;
    }

private:
    ScriptedProcesses& m_processes;
};

// Every case answers the confirmation with Yes; an empty `lastBox` means the signal went through
// and no second box follows.
TEST(KillProcess, EachSignalTakesTheRouteItsOwnerAllows) {
    const auto T = HelperSignal::Term;
    const std::string failed = "Process 4321 could not be signalled.\n";
    const struct {
        const char* name;
        uint32_t uid;
        int directResult;
        bool withHelper;
        HelperResult helperAnswer;
        std::vector<HelperSignal> direct;
        std::vector<HelperSignal> throughHelper;
        std::string lastBox; // after the confirmation; "" for none
    } cases[] = {
        {"own process, directly", kOwnUid, 0, true, {}, {T}, {}, ""},
        {"another user's, through the helper", 0, 0, true, {}, {}, {T}, ""},
        {"own but refused (set-user-id), through the helper",
         kOwnUid,
         EPERM,
         true,
         {},
         {T},
         {T},
         ""},
        {"another user's without a helper",
         0,
         0,
         false,
         {},
         {},
         {},
         failed + "Not permitted: the process belongs to another user."},
        {"authentication cancelled",
         0,
         0,
         true,
         {HelperStatus::Cancelled, 0, ""},
         {},
         {T},
         failed + "The authentication was cancelled: no signal was sent."},
        {"polkit refused",
         0,
         0,
         true,
         {HelperStatus::Refused, 0, "Not authorized"},
         {},
         {T},
         failed + "Not authorised to signal other users' processes.\nNot authorized"},
        {"helper gone",
         0,
         0,
         true,
         {HelperStatus::Gone, 0, "the helper ended"},
         {},
         {T},
         failed + "The helper that acts with administrator rights has ended."},
        {"ended before the helper got to it",
         0,
         0,
         true,
         {HelperStatus::Failed, ESRCH, "ESRCH"},
         {},
         {T},
         "Process 4321 has ended already."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh doubles on each pass, so the recorded signals and boxes belong to this case alone.
        auto processes = std::make_shared<ScriptedProcesses>();
        processes->uid = c.uid;
        processes->directResult = c.directResult;
        auto helper = std::make_shared<ScriptedHelper>(*processes);
        helper->answer = c.helperAnswer;
        auto boxes = std::make_shared<FakeMessageBox>();
        boxes->SetAnswers({BoxAnswer::Yes});
        auto ended = std::make_shared<std::atomic<bool>>(false);
        // Created suspended so that the pid, name and end callback are in place before the worker
        // runs; Resume then takes ownership of it.
        auto worker = CWorkerThread::CreateSuspended<CTerminateThread>(
            processes, c.withHelper ? helper : nullptr, boxes);
        worker->m_nPid = kPid;
        worker->m_strName = "daemon";
        worker->m_onEnded = [ended] { ended->store(true); };
        ASSERT_TRUE(CWorkerThread::Resume(std::move(worker)));
        // Bounded wait for the worker to finish, so everything it recorded can be read without
        // racing it.
        ASSERT_TRUE(AllWorkersEnded());

        EXPECT_EQ(processes->direct, c.direct);
        // Checked even when no helper is handed over; the helper then stays unused and `asked`
        // stays empty.
        EXPECT_EQ(helper->asked, c.throughHelper);
        const auto shown = boxes->Boxes();
        ASSERT_FALSE(shown.empty());
        EXPECT_TRUE(shown[0].question);
        EXPECT_EQ(shown.size(), c.lastBox.empty() ? 1u : 2u);
        // The size guard keeps a wrong box count from indexing past the end; the count assertion
        // above already reports it.
        if (!c.lastBox.empty() && shown.size() == 2) {
            EXPECT_EQ(shown[1].text, c.lastBox);
        }
        // The end callback runs only on success; any case that shows a failure box leaves `ended`
        // false.
        EXPECT_EQ(ended->load(), c.lastBox.empty());
    }
}

// Pid 1 is refused before anything is asked; a process that has gone is said, not signalled.
TEST(KillProcess, InitAndEndedProcessesAreNeverSignalled) {
    const struct {
        uint32_t pid;
        bool exists;
        const char* box;
    } cases[] = {
        {1, true, "Process 1 cannot be terminated: the whole system would end with it."},
        {kPid, false, "Process 4321 has ended already."},
    };
    for (const auto& c : cases) {
        auto processes = std::make_shared<ScriptedProcesses>();
        processes->exists = c.exists;
        auto helper = std::make_shared<ScriptedHelper>(*processes);
        auto boxes = std::make_shared<FakeMessageBox>();
        boxes->SetAnswers({BoxAnswer::Yes});
        auto worker = CWorkerThread::CreateSuspended<CTerminateThread>(processes, helper, boxes);
        // Identify would not find pid 1 either, but the expected text differs from the
        // ended-process text, so the worker treats pid 1 as its own case.
        worker->m_nPid = c.pid;
        ASSERT_TRUE(CWorkerThread::Resume(std::move(worker)));
        ASSERT_TRUE(AllWorkersEnded());
        // Exactly one box, and not a question: neither case gets as far as the confirmation.
        ASSERT_EQ(boxes->Boxes().size(), 1u);
        EXPECT_FALSE(boxes->Boxes()[0].question);
        EXPECT_EQ(boxes->Boxes()[0].text, c.box);
        EXPECT_TRUE(processes->direct.empty());
        EXPECT_TRUE(helper->asked.empty());
    }
}

} // namespace
} // namespace hl
