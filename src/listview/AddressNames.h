#pragma once

#include "platform/Connection.h"
#include "platform/NameLookup.h"

#include <QObject>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>

namespace hl {

class NameResolver;

// Host names for the addresses the list shows, for the UI thread. A name is looked up on the
// resolver's own threads the first time it is asked for, and kept; until it arrives the
// caller gets nothing and shows the address. Arrivals are gathered and reported at most once
// per kArrivalPaceMs through namesArrived(), on the UI thread.
class CAddressNames : public QObject {
    Q_OBJECT
public:
    static constexpr int kArrivalPaceMs = 100;

    explicit CAddressNames(std::shared_ptr<INameLookup> lookup, QObject* parent = nullptr);
    ~CAddressNames() override;

    // The address a cell of the list shows for a connection: its local or remote address in
    // the address columns; nullptr for any other column.
    static const IpAddress* AddressOfCell(const ConnectionRecord& record, int column);

    // The address's host name when it is known; asks for it otherwise. Never waits.
    std::optional<std::string> NameOf(const IpAddress& address);

signals:
    // Names asked for have arrived (named or not): cells that show addresses may change.
    void namesArrived();

private:
    void Arrived();

    std::unique_ptr<NameResolver> m_resolver;
    QTimer m_pace;
};

} // namespace hl
