#include "inventory/CloseTarget.h"

namespace hl {
namespace {

bool SameAddress(const IpAddress& row, const IpAddress& wanted, bool lenientScope) {
    if (!lenientScope) {
        return row == wanted;
    }
    return row.family == wanted.family && row.bytes == wanted.bytes &&
           (row.scopeId == 0 || wanted.scopeId == 0 || row.scopeId == wanted.scopeId);
}

} // namespace

CloseTarget CloseTarget::Of(const ConnectionRecord& record) {
    return {record.remote, record.localPort, record.local, record.remotePort};
}

std::optional<CloseTarget> CloseTarget::OfRow(const std::optional<ConnectionRecord>& record) {
    if (!record || record->protocol != IpProtocol::Tcp || record->form != TableForm::WithOwners) {
        return std::nullopt;
    }
    return Of(*record);
}

bool CloseTarget::Matches(const ConnectionRecord& row, bool lenientScope) const {
    return row.protocol == IpProtocol::Tcp && row.localPort == localPort &&
           SameAddress(row.remote, remote, lenientScope) &&
           (!FourFields() ||
            (SameAddress(row.local, *local, lenientScope) && row.remotePort == *remotePort));
}

} // namespace hl
