/*
 * Runs an HTTP or HTTPS server on the loopback interface, where each request target maps to a
 * canned Answer set through answer() or redirect(). handle() splits a connection's bytes into
 * request heads, records each target and head, then either holds the request or passes it to
 * send(); release() sends held ones later. send() chooses between a cookie redirect, a 304 and a
 * full body. It then frames the body by length, chunks or close, and can stall, reset, pace it
 * through pace() or stream without end through keepSending().
 */
#include "support/LoopbackHttpServer.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpSocket>
#include <QTimer>

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <sys/socket.h>
#include <utility>

// Window bits of 15 + 16 make zlib write a gzip header and trailer instead of a raw zlib stream.
// The buffer is sized from deflateBound() plus a margin, so one deflate() call with Z_FINISH
// writes everything, and the buffer is then cut to total_out.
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

// Read here rather than with the test helpers' fixture(): the benchmarks link this server
// without the helpers, and what those bring along would weigh on their figures.
QByteArray tlsFile(const char* name)
{
    // Certificate and key files are read from the tls directory under the test-data environment
    // variable; a missing file stops the process with qFatal.
    QFile file(qEnvironmentVariable("TARNEL_TEST_DATA") + QStringLiteral("/tls/") +
               QLatin1StringView(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(file.fileName()));
    return file.readAll();
}

QByteArray fieldOf(const QByteArray& head, const QByteArray& name)
{
    // Header names match regardless of case and the first matching line wins; an absent field
    // gives an empty value.
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// Resets the connection (RST) rather than closing it: the client reads an error, not an end.
void resetConnection(QTcpSocket* socket)
{
    // A linger of zero seconds makes closing the descriptor send RST and drop any unsent data
    // instead of ending with a normal FIN.
    const linger now{1, 0};
    ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
    socket->abort();
}

// Reason phrases for the statuses used here; other codes go out with the word Status.
QByteArray reasonFor(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 304:
        return "Not Modified";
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
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer(QObject* parent)
    : LoopbackHttpServer(Security::Plain, parent)
{
}

LoopbackHttpServer::LoopbackHttpServer(Security security, QObject* parent)
    : QObject(parent)
    , m_security(security)
{
    // With TLS, connections come from a QSslServer presenting the certificate and key from the
    // test data; peer verification is off, so clients need no certificate of their own.
    if (security == Security::Tls) {
        auto server = std::make_unique<QSslServer>();
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate(certificate()));
        tls.setPrivateKey(QSslKey(tlsFile("localhost.key"), QSsl::Rsa));
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(tls);
        m_server = std::move(server);
    } else {
        m_server = std::make_unique<QTcpServer>();
    }
    // Port 0 lets the system choose; base() reads the chosen port back.
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this,
            &LoopbackHttpServer::accept);
}

LoopbackHttpServer::~LoopbackHttpServer() = default;

QByteArray LoopbackHttpServer::certificate()
{
    return tlsFile("localhost.crt");
}

void LoopbackHttpServer::accept()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        ++m_connections;
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { handle(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes that arrived before the connection was taken would otherwise wait for the next
        // readyRead, so they are handled at once.
        if (socket->bytesAvailable() > 0)
            handle(socket);
    }
}

QString LoopbackHttpServer::base() const
{
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(m_security == Security::Tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(m_server->serverPort());
}

QByteArray LoopbackHttpServer::lastRequestField(const QByteArray& name) const
{
    // Reads from the most recent head of any path, not of a particular one.
    if (m_heads.isEmpty())
        return {};
    return fieldOf(m_heads.last(), name);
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
    // The full target, query included, is tried first, then the path without its query, so an
    // answer set for a path serves every query on it unless a more exact one exists. Anything else
    // gets a plain 404.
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
    // Clearing held on the stored answer lets later requests pass straight to send(). Held
    // requests are answered with the answer as it is now, looked up again from their target.
    if (auto it = m_answers.find(path); it != m_answers.end())
        it->held = false;
    const auto held = std::exchange(m_held, {});
    for (const Held& h : held) {
        if (h.target.section(u'?', 0, 0) != path) {
            m_held.append(h);
            continue;
        }
        Answer a = find(h.target);
        a.held = false;
        // Requests whose socket is gone or no longer connected are dropped.
        if (h.socket && h.socket->state() == QAbstractSocket::ConnectedState)
            send(h.socket, a, h.head);
    }
}

void LoopbackHttpServer::handle(QTcpSocket* socket)
{
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    // One request after another on a connection that is kept; GET requests have no body.
    for (qsizetype end; (end = buffer.indexOf("\r\n\r\n")) >= 0;) {
        // The head keeps the CRLF of its last field line, so fieldOf() sees every line. The blank
        // line is removed along with it, leaving the next request's bytes at the front.
        const QByteArray head = buffer.left(end + 2);
        buffer.remove(0, end + 4);
        const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
        const QString target =
            requestLine.size() > 1 ? QString::fromUtf8(requestLine[1]) : QString();
        m_requests.append(target);
        m_heads.append(head);

        const Answer a = find(target);
        if (a.held)
            m_held.append({target, head, socket});
        else
            send(socket, a, head);
        Q_EMIT requestReceived(target);
        // Parsing stops after a held request, when connections are not kept, or when send() closed
        // or reset the socket; unparsed bytes stay in the property until the next readyRead.
        if (a.held || !m_keepAlive || socket->state() != QAbstractSocket::ConnectedState)
            break;
    }
    socket->setProperty("buffer", buffer);
}

void LoopbackHttpServer::send(QTcpSocket* socket, const Answer& a, const QByteArray& requestHead)
{
    using Framing = Answer::Framing;
    // Validators match only byte for byte against the configured ETag or Last-Modified text, and
    // either match is enough for a 304.
    const bool notModified =
        (!a.etag.isEmpty() && fieldOf(requestHead, "If-None-Match") == a.etag) ||
        (!a.lastModified.isEmpty() && fieldOf(requestHead, "If-Modified-Since") == a.lastModified);
    // When the answer requires a cookie that the request lacks, the client is sent back to the
    // same target with Set-Cookie, and the real answer comes only on a request that carries it.
    const bool cookieMissing =
        !a.cookie.isEmpty() && !fieldOf(requestHead, "Cookie").contains(a.cookie);
    // An endless answer is always chunked, and framing by close never keeps the connection,
    // whatever m_keepAlive says.
    const Framing framing = a.endless ? Framing::Chunked : a.framing;
    const bool keep = m_keepAlive && framing != Framing::UntilClose;

    QByteArray head;
    const auto field = [&head](const QByteArray& name, const QByteArray& value) {
        head += name + ": " + value + "\r\n";
    };
    if (cookieMissing) {
        const QByteArray target = requestHead.left(requestHead.indexOf("\r\n")).split(' ').value(1);
        head = "HTTP/1.1 302 Found\r\n";
        field("Location", base().toUtf8() + target);
        field("Set-Cookie", a.cookie + "; Path=/");
        field("Content-Length", "0");
        field("Connection", keep ? "keep-alive" : "close");
        socket->write(head + "\r\n");
        if (!keep)
            socket->disconnectFromHost();
        return;
    }
    const int status = notModified ? 304 : a.status;
    head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonFor(status) + "\r\n";
    field("Content-Type", a.contentType);
    field("Connection", keep ? "keep-alive" : "close");
    if (!a.etag.isEmpty())
        field("ETag", a.etag);
    if (!a.lastModified.isEmpty())
        field("Last-Modified", a.lastModified);
    for (const auto& [name, value] : a.headers)
        field(name, value);
    if (notModified) {
        socket->write(head + "\r\n");
        if (!keep)
            socket->disconnectFromHost();
        return;
    }

    const QByteArray body = a.gzip ? gzipped(a.body) : a.body;
    // A non-negative declaredLength is sent in place of the body's real size, and with gzip the
    // real size is that of the compressed bytes. UntilClose sends neither header and ends the body
    // by closing.
    if (framing == Framing::Chunked)
        field("Transfer-Encoding", "chunked");
    else if (framing == Framing::Length)
        field("Content-Length",
              QByteArray::number(a.declaredLength >= 0 ? a.declaredLength : body.size()));
    if (a.gzip)
        field("Content-Encoding", "gzip");
    head += "\r\n";

    QByteArray payload;
    if (framing != Framing::Chunked) {
        payload = body;
    } else {
        // Chunks of a kilobyte or less, so that the final chunk (or its absence) is a step of
        // its own.
        for (qsizetype at = 0; at < body.size(); at += 1024) {
            // Sizes are in hex: a 2500-byte body goes out as chunks of 400, 400 and 1c4 bytes.
            // Without finalChunk, or when endless, the terminating zero chunk is left out.
            const QByteArray piece = body.mid(at, 1024);
            payload += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
        }
        if (a.finalChunk && !a.endless)
            payload += "0\r\n\r\n";
    }
    socket->write(head);

    // stallAfter writes only that many bytes and then nothing more, leaving the connection open
    // with the response unfinished.
    if (a.stallAfter >= 0) {
        socket->write(payload.left(a.stallAfter));
        return;
    }
    if (a.resetAfter >= 0) {
        socket->write(payload.left(a.resetAfter));
        socket->flush();
        // Once the kernel has taken the bytes, so that the client reads them before the reset.
        const auto resetWhenSent = [socket] {
            if (socket->bytesToWrite() == 0)
                resetConnection(socket);
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, resetWhenSent);
        // Called once directly in case everything already left during flush(); otherwise each
        // bytesWritten checks again.
        resetWhenSent();
        return;
    }
    if (a.endless) {
        socket->write(payload);
        // The body repeats as one chunk, copied enough times to make about 64 KiB per write: a
        // 1000-byte body gives a 1007-byte chunk and 65 copies.
        const QByteArray block = QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n";
        keepSending(socket, block.repeated(std::max<qsizetype>(1, 64 * 1024 / block.size())));
        return;
    }
    if (a.bytesPerSecond > 0) {
        pace(socket, payload, a.bytesPerSecond, !keep);
        return;
    }
    socket->write(payload);
    if (!keep)
        socket->disconnectFromHost();
}

// Writes `payload` a twentieth of `bytesPerSecond` at a time, twenty times a second.
void LoopbackHttpServer::pace(QTcpSocket* socket, const QByteArray& payload, int bytesPerSecond,
                              bool close)
{
    auto* timer = new QTimer(socket);
    // A rate of 2000 bytes per second gives 100-byte pieces every 50 ms, so a 1000-byte payload
    // takes ten ticks; rates below 20 still send one byte per tick.
    const qsizetype piece = std::max(1, bytesPerSecond / 20);
    auto sent = std::make_shared<qsizetype>(0);
    connect(timer, &QTimer::timeout, socket, [socket, timer, payload, piece, sent, close] {
        socket->write(payload.mid(*sent, piece));
        *sent += piece;
        if (*sent < payload.size())
            return;
        // The timer stops after the last piece but stays a child of the socket until the socket
        // goes; the connection closes only then, and only when close was asked.
        timer->stop();
        if (close)
            socket->disconnectFromHost();
    });
    timer->start(50);
}

// Writes `block` again whenever the client has taken most of what was written, until it goes.
void LoopbackHttpServer::keepSending(QTcpSocket* socket, const QByteArray& block)
{
    // Up to four blocks are kept queued, and each bytesWritten tops the queue back up;
    // m_endlessBytes counts every byte queued this way. Topping up ends once the socket leaves the
    // connected state.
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
