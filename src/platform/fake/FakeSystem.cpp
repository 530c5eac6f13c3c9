/*
 * Opens views whose helpers forward every call to the one FakeIpHelper and FakeProcessInfo held by
 * the system, so all views share the same scripted state and counters.
 */
#include "platform/fake/FakeSystem.h"

namespace hl {
namespace {

// Holds a reference, not ownership, so the view's unique_ptr destroys only this wrapper; the fake
// must outlive every view.
class ForwardingIpHelper : public IIpHelper {
public:
    explicit ForwardingIpHelper(IIpHelper& target) : m_target(target) {}
    uint32_t ReadTable(const TableQuery& query, std::vector<ConnectionRecord>& rows) override {
        return m_target.ReadTable(query, rows);
    }
    uint32_t DeleteConnection(const ConnectionRecord& row) override {
        return m_target.DeleteConnection(row);
    }

private:
    IIpHelper& m_target;
};

class ForwardingProcessInfo : public IProcessInfo {
public:
    explicit ForwardingProcessInfo(IProcessInfo& target) : m_target(target) {}
    std::optional<std::string> SystemDir() override { return m_target.SystemDir(); }
    std::optional<int> OsMajorVersion() override { return m_target.OsMajorVersion(); }
    bool Snapshot(std::vector<ProcessEntry>& processes) override {
        return m_target.Snapshot(processes);
    }
    std::optional<std::string> ExeBaseName(uint32_t pid) override {
        return m_target.ExeBaseName(pid);
    }
    ProcessDetails ListedDetails(uint32_t pid) override { return m_target.ListedDetails(pid); }
    std::optional<std::string> UserName(uint32_t uid) override { return m_target.UserName(uid); }

private:
    IProcessInfo& m_target;
};

} // namespace

SystemView FakeSystem::OpenView() {
    SystemView view;
    view.ipHelper = std::make_unique<ForwardingIpHelper>(ip);
    view.processes = std::make_unique<ForwardingProcessInfo>(processes);
    // The lambdas capture this and load the atomics on each call, so a value changed after the
    // view opened is still reported; the view must not outlive the system.
    view.descriptorShortage = [this] { return descriptorShortage.load(); };
    view.hiddenOwners = [this] { return hiddenOwners.load(); };
    return view;
}

} // namespace hl
