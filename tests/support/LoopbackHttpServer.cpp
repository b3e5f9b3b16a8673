#include "support/LoopbackHttpServer.h"

#include <QTcpSocket>

#include <zlib.h>

#include <algorithm>
#include <utility>

QByteArray LoopbackHttpServer::gzipped(const QByteArray& data)
{
    z_stream zs{};
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&zs, uLong(data.size()))) + 32, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(int(zs.total_out));
    deflateEnd(&zs);
    return out;
}

namespace {

QByteArray reasonFor(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer(QObject* parent)
    : QObject(parent)
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { handle(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QString LoopbackHttpServer::base() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void LoopbackHttpServer::answer(const QString& path, const Answer& a)
{
    m_answers.insert(path, a);
}

void LoopbackHttpServer::answer(const QString& path, const QByteArray& body, int status)
{
    Answer a;
    a.body = body;
    a.status = status;
    answer(path, a);
}

void LoopbackHttpServer::redirect(const QString& path, const QString& location, int status)
{
    Answer a;
    a.status = status;
    a.headers.append({"Location", location.toUtf8()});
    answer(path, a);
}

LoopbackHttpServer::Answer LoopbackHttpServer::find(const QString& target) const
{
    if (auto it = m_answers.find(target); it != m_answers.end())
        return *it;
    const QString path = target.section(u'?', 0, 0);
    if (auto it = m_answers.find(path); it != m_answers.end())
        return *it;
    Answer missing;
    missing.status = 404;
    missing.body = "not here";
    missing.contentType = "text/plain";
    return missing;
}

void LoopbackHttpServer::release(const QString& path)
{
    if (auto it = m_answers.find(path); it != m_answers.end())
        it->held = false;
    const auto held = std::exchange(m_held, {});
    for (const auto& [target, socket] : held) {
        if (target.section(u'?', 0, 0) != path) {
            m_held.append({target, socket});
            continue;
        }
        Answer a = find(target);
        a.held = false;
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            send(socket, a);
    }
}

void LoopbackHttpServer::handle(QTcpSocket* socket)
{
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    if (!buffer.contains("\r\n\r\n")) {
        socket->setProperty("buffer", buffer);
        return;
    }
    socket->setProperty("buffer", QByteArray());
    const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
    const QString target = requestLine.size() > 1 ? QString::fromUtf8(requestLine[1]) : QString();
    m_requests.append(target);

    const Answer a = find(target);
    if (a.held)
        m_held.append({target, socket});
    else
        send(socket, a);
    Q_EMIT requestReceived(target);
}

void LoopbackHttpServer::send(QTcpSocket* socket, const Answer& a)
{
    const QByteArray body = a.gzip ? gzipped(a.body) : a.body;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + reasonFor(a.status) +
                      "\r\nContent-Type: " + a.contentType + "\r\nConnection: close\r\n";
    using Framing = Answer::Framing;
    const Framing framing = a.endless ? Framing::Chunked : a.framing;
    if (framing == Framing::Chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else if (framing == Framing::Length)
        head += "Content-Length: " +
                QByteArray::number(a.declaredLength >= 0 ? a.declaredLength : body.size()) + "\r\n";
    if (a.gzip)
        head += "Content-Encoding: gzip\r\n";
    for (const auto& [name, value] : a.headers)
        head += name + ": " + value + "\r\n";
    head += "\r\n";

    if (framing != Framing::Chunked) {
        socket->write(head + body);
        socket->disconnectFromHost();
        return;
    }
    // Chunks of a kilobyte or less, so that the final chunk (or its absence) is a step of its own.
    QByteArray chunks;
    for (qsizetype at = 0; at < body.size(); at += 1024) {
        const QByteArray piece = body.mid(at, 1024);
        chunks += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    socket->write(head + chunks);
    if (a.endless) {
        const QByteArray block = QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n";
        keepSending(socket, block.repeated(std::max<qsizetype>(1, 64 * 1024 / block.size())));
        return;
    }
    if (a.finalChunk)
        socket->write("0\r\n\r\n");
    socket->disconnectFromHost();
}

// Writes `block` again whenever the client has taken most of what was written, until it goes.
void LoopbackHttpServer::keepSending(QTcpSocket* socket, const QByteArray& block)
{
    const auto topUp = [this, socket, block] {
        while (socket->state() == QAbstractSocket::ConnectedState &&
               socket->bytesToWrite() < 4 * block.size()) {
            socket->write(block);
            m_endlessBytes += block.size();
        }
    };
    connect(socket, &QTcpSocket::bytesWritten, this, topUp);
    topUp();
}
