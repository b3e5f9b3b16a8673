#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>

// A SOCKS5 proxy on 127.0.0.1 for tests: no authentication and CONNECT only. Every connection
// goes to one loopback port whatever the client names, so a test can ask for a host that does
// not exist; the proxy records the names asked for.
class LoopbackSocksProxy : public QObject {
    Q_OBJECT
public:
    explicit LoopbackSocksProxy(quint16 targetPort, QObject* parent = nullptr);

    // "socks5h://127.0.0.1:<port>"
    QString address() const;
    // What clients asked to reach, "host:port", oldest first: a name when the client left the
    // lookup to the proxy, an address when it looked the name up itself.
    const QStringList& destinations() const { return m_destinations; }

private:
    void serve(class QTcpSocket* client);

    QTcpServer m_server;
    quint16 m_targetPort;
    QStringList m_destinations;
};
