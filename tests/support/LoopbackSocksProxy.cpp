/*
 * Listens on a loopback port the system picks and runs one SOCKS5 session per client connection.
 * Each session reads the greeting, then the CONNECT request, records the destination named, and
 * then relays bytes both ways between the client and a new socket to the fixed target port. Bytes
 * may arrive in any pieces, so each session keeps the bytes it has not yet parsed and resumes at
 * its current step on the next read.
 */
#include "support/LoopbackSocksProxy.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QtEndian>

#include <memory>

LoopbackSocksProxy::LoopbackSocksProxy(quint16 targetPort, QObject* parent)
    : QObject(parent)
    , m_targetPort(targetPort)
{
    // Port 0 lets the system choose a free port, which address() reports.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal may stand for several clients, so every pending one is taken.
        while (QTcpSocket* client = m_server.nextPendingConnection())
            serve(client);
    });
}

QString LoopbackSocksProxy::address() const
{
    return QStringLiteral("socks5h://127.0.0.1:%1").arg(m_server.serverPort());
}

void LoopbackSocksProxy::serve(QTcpSocket* client)
{
    // As children of the proxy, clients still open go with it; deleteLater frees each one when it
    // disconnects.
    client->setParent(this);
    connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    struct Session {
        enum class Step { Greeting, Request, Relay } step = Step::Greeting;
        QByteArray pending;
        QPointer<QTcpSocket> upstream;
    };
    // The readyRead and connected handlers hold this pointer, so the session lasts as long as they
    // do.
    auto session = std::make_shared<Session>();

    connect(client, &QTcpSocket::readyRead, this, [this, client, session] {
        session->pending += client->readAll();
        // This is a reference, so after each remove() it sees only the bytes not yet consumed.
        const QByteArray& in = session->pending;
        if (session->step == Session::Step::Greeting) {
            // The greeting is version, method count, then that many methods: 05 01 00 needs 2 + 1
            // = 3 bytes before it is consumed.
            if (in.size() < 2 || in.size() < 2 + quint8(in[1]))
                return;
            session->pending.remove(0, 2 + quint8(in[1]));
            client->write(QByteArray("\x05\x00", 2)); // no authentication
            session->step = Session::Step::Request;
        }
        if (session->step == Session::Step::Request) {
            // The request is version, command, reserved, address type, address, then a two-byte
            // port; the command byte is not checked.
            if (in.size() < 5)
                return;
            const quint8 type = quint8(in[3]);
            QString host;
            qsizetype at = 4;
            // Type 1 is IPv4 (4 bytes), 3 a name after its length byte, 4 IPv6 (16 bytes); each
            // waits for the port too, e.g. a 9-byte name needs 5 + 9 + 2 = 16 bytes.
            if (type == 1 && in.size() >= 10) {
                host = QHostAddress(qFromBigEndian<quint32>(in.constData() + 4)).toString();
                at += 4;
            } else if (type == 3 && in.size() >= 5 + quint8(in[4]) + 2) {
                host = QString::fromLatin1(in.mid(5, quint8(in[4])));
                at += 1 + quint8(in[4]);
            } else if (type == 4 && in.size() >= 22) {
                host = QHostAddress(reinterpret_cast<const quint8*>(in.constData() + 4)).toString();
                at += 16;
            } else {
                return; // more to come
            }
            const quint16 port = qFromBigEndian<quint16>(in.constData() + at);
            // Bytes after the request are client data sent early, kept for the upstream.
            session->pending.remove(0, at + 2);
            m_destinations.append(host + u':' + QString::number(port));
            session->step = Session::Step::Relay;

            // A child of the client, so it is destroyed with it.
            auto* upstream = new QTcpSocket(client);
            session->upstream = upstream;
            connect(upstream, &QTcpSocket::connected, client, [client, upstream, session] {
                // A success reply with address type 1 and zero bytes for address and port, then
                // the data the client sent early.
                client->write(QByteArray("\x05\x00\x00\x01\0\0\0\0\0\0", 10));
                upstream->write(std::exchange(session->pending, {}));
            });
            connect(upstream, &QTcpSocket::readyRead, client,
                    [client, upstream] { client->write(upstream->readAll()); });
            // The client learns of an upstream close, so a body framed by closing ends for it too.
            connect(upstream, &QTcpSocket::disconnected, client,
                    [client] { client->disconnectFromHost(); });
            upstream->connectToHost(QHostAddress::LocalHost, m_targetPort);
            return;
        }
        // Client bytes that arrive before the upstream connects stay pending until the connected
        // handler sends them.
        if (session->upstream && session->upstream->state() == QAbstractSocket::ConnectedState)
            session->upstream->write(std::exchange(session->pending, {}));
    });
}
