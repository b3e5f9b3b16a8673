#pragma once

#include "core/Failure.h"

#include <QLocalServer>
#include <QObject>
#include <QStringList>

#include <chrono>

class QLocalSocket;

// Passes an address from a later start of the reader to the one that already runs for the same
// data root, over a local socket that only the same user can reach. The message is the address
// alone, bounded in size; what arrives is only ever loaded, never run.
class AddressHandOver : public QObject {
    Q_OBJECT
public:
    // Longer addresses are neither sent nor taken.
    static constexpr qint64 MaxAddressBytes = 64 * 1024;
    // Connections held at once; more are closed as they come. A later start sends its one
    // message at once, so a few are plenty.
    static constexpr int MaxConnections = 16;

    // The socket of the reader for a data root: one per root (the same folder however it is
    // written), in the user's own runtime folder. Empty when there is no such folder; nothing is
    // then handed over.
    static QString serverName(const QString& rootDir);

    // Hands address to the reader listening at serverName; true once that reader has taken it.
    // False at once when none listens, and when none answers within `wait`.
    static bool handOver(const QString& serverName, const QString& address,
                         std::chrono::milliseconds wait = std::chrono::seconds(5));

    explicit AddressHandOver(QString serverName, QObject* parent = nullptr);
    ~AddressHandOver() override;

    // Listens for later starts, unless another reader already does. A socket left behind by a
    // reader that has ended is replaced.
    Result<void> listen();
    // Where it listens ("" before listen()).
    QString fullServerName() const { return m_server.fullServerName(); }
    // A connection whose message is not whole this long after it came is closed (5 s unless
    // set otherwise); a later start sends it at once.
    void setMessageTime(std::chrono::milliseconds time) { m_messageTime = time; }
    // The connections open now.
    int connections() const { return m_connections; }

    // Addresses taken before this wait for it, so that nothing is lost while the window is made;
    // from now on each comes as it arrives.
    void startDelivering();

Q_SIGNALS:
    // An address from another start, in the form FeedAddress::fromArgument gives.
    void addressReceived(const QString& address);

private:
    void accept(QLocalSocket* socket);
    void take(QLocalSocket* socket);
    void deliver(const QString& address);

    QString m_name;
    std::chrono::milliseconds m_messageTime = std::chrono::seconds(5);
    // Before the server, which takes the connections with it, each counting itself out.
    int m_connections = 0;
    QLocalServer m_server;
    bool m_delivering = false;
    QStringList m_waiting;
};
