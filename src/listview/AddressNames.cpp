#include "listview/AddressNames.h"

#include "inventory/ListRow.h"
#include "workers/NameResolver.h"

namespace hl {
namespace {

HostAddress HostOf(const IpAddress& address) {
    return address.family == IpFamily::V4 ? HostAddress::V4(address.V4NetworkOrder())
                                          : HostAddress::V6(address.bytes, address.scopeId);
}

} // namespace

CAddressNames::CAddressNames(std::shared_ptr<INameLookup> lookup, QObject* parent)
    : QObject(parent) {
    m_pace.setSingleShot(true);
    m_pace.setInterval(kArrivalPaceMs);
    connect(&m_pace, &QTimer::timeout, this, &CAddressNames::namesArrived);
    // The resolver's threads call back; the call is carried to this object's thread as an
    // event, which Qt drops when the object is gone first. The resolver goes before anything
    // else of this object (see the destructor) and waits for a call back still running, so
    // none reaches a half-destroyed object.
    m_resolver = std::make_unique<NameResolver>(std::move(lookup), [this](const HostAddress&) {
        QMetaObject::invokeMethod(
            this, [this] { Arrived(); }, Qt::QueuedConnection);
    });
}

CAddressNames::~CAddressNames() {
    m_resolver.reset();
}

const IpAddress* CAddressNames::AddressOfCell(const ConnectionRecord& record, int column) {
    switch (column) {
    case kColLocalAddress:
        return &record.local;
    case kColRemoteAddress:
        return &record.remote;
    default:
        return nullptr;
    }
}

std::optional<std::string> CAddressNames::NameOf(const IpAddress& address) {
    NameResolver::Answer answer = m_resolver->Name(HostOf(address));
    if (answer.state == NameResolver::State::Named) {
        return std::move(answer.name);
    }
    return std::nullopt;
}

void CAddressNames::Arrived() {
    if (!m_pace.isActive()) {
        m_pace.start();
    }
}

} // namespace hl
