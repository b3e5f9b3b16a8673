/*
 * Performs one HTTP/1.1 GET over a raw QTcpSocket or QSslSocket and turns the answer into an
 * HttpExchange::Outcome. start() picks a proxy and connects, and sendRequest() writes the request
 * once the socket is connected, or encrypted for https. readAvailable() collects bytes in
 * m_pending until takeHead() finds and parses the head, which settles redirects and errors at once
 * or builds a BodyReader with the body's framing and an Inflater for its content coding. Every
 * later byte goes through BodyReader::feed, which removes chunked framing, expands compression and
 * holds the body to m_maxBytes. connectionEnded() drains the socket and judges the body at close,
 * and finishWith() runs at most once, drops the socket and emits done().
 */
#include "core/HttpExchange.h"

#include <QList>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QSslSocket>
#include <QTcpSocket>

#include <zlib.h>

#include <algorithm>

namespace {

// An answer's head (status line and header fields) is short; one longer than this is no answer
// of a feed server.
constexpr qsizetype MaxHeadBytes = 64 * 1024;
// What the socket holds before the reader takes it: the memory an answer can take beyond the
// document itself.
constexpr qint64 SocketBufferBytes = 256 * 1024;
// The most readAvailable() takes from the socket in one read call.
constexpr qsizetype ReadPieceBytes = 64 * 1024;

QString cutShort()
{
    return QStringLiteral("the connection closed before the whole answer arrived");
}

QString notHttp()
{
    return QStringLiteral("the server's answer is not valid HTTP");
}

// Only these statuses end the exchange as a Redirect; any other 3xx answer goes on to be read as a
// body.
bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct Head {
    int status = 0;
    QByteArray reason;
    QList<QPair<QByteArray, QByteArray>> fields; // names in small letters

    // The name must be given in small letters, as fields stores them; an absent field gives an
    // empty list, so value(0) then yields an empty array.
    QList<QByteArray> values(const char* name) const
    {
        QList<QByteArray> out;
        for (const auto& [fieldName, value] : fields)
            if (fieldName == name)
                out.append(value);
        return out;
    }
};

// Parses "HTTP/1.1 200 OK\r\nName: value\r\n..." (without the empty line that ends it).
bool parseHead(const QByteArray& text, Head& head)
{
    // split() returns at least one element even for empty text, so lines.first() below always
    // exists.
    QList<QByteArray> lines = text.split('\n');
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    const QByteArray& statusLine = lines.first();
    // A valid line has the form "HTTP/1.x NNN reason": at least 12 characters puts the status
    // digits at 9 to 11. For "HTTP/1.1 200 OK", mid(9, 3) is "200" and mid(13) is "OK"; "HTTP/1.1
    // 200" has an empty reason.
    if (!statusLine.startsWith("HTTP/1.") || statusLine.size() < 12 || statusLine[8] != ' ')
        return false;
    bool ok = false;
    head.status = statusLine.mid(9, 3).toInt(&ok);
    // Three digits that parse to below 100, such as "099", are refused as well.
    if (!ok || head.status < 100 || head.status > 999)
        return false;
    head.reason = statusLine.mid(13).trimmed();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (line.isEmpty())
            continue;
        // A line starting with white space continues the previous field (an old form).
        if ((line[0] == ' ' || line[0] == '\t') && !head.fields.isEmpty()) {
            head.fields.last().second += ' ' + line.trimmed();
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        // One field line without a colon, or with an empty name, makes the whole head invalid.
        if (colon <= 0)
            return false;
        head.fields.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    }
    return true;
}

// The chunked transfer coding: size lines, data, and a final chunk of size 0 with optional
// trailer fields.
class ChunkedDecoder {
public:
    // Feeds bytes from the wire and hands the chunks' data to `payload`, which says whether to
    // go on. False when the framing is broken or `payload` said stop.
    template <typename Payload> bool feed(const char* data, qsizetype size, Payload payload)
    {
        // m_state, m_line and m_remaining persist between calls, so a size line or chunk split
        // across reads carries on in the next feed.
        qsizetype i = 0;
        while (i < size && m_state != State::Done) {
            if (m_state == State::Data) {
                // A chunk's data is passed on as soon as it arrives, bounded by both what the
                // chunk has left and what this input holds.
                const qsizetype n = qsizetype(std::min<qint64>(m_remaining, size - i));
                if (!payload(data + i, n))
                    return false;
                i += n;
                m_remaining -= n;
                if (m_remaining == 0)
                    m_state = State::DataEnd;
                continue;
            }
            // Every other state reads a line.
            const char* end =
                static_cast<const char*>(std::memchr(data + i, '\n', size_t(size - i)));
            // The taken piece includes the newline; without one, the rest of the input is kept in
            // m_line until a later feed completes the line.
            const qsizetype take = end ? end - (data + i) + 1 : size - i;
            m_line.append(data + i, take);
            i += take;
            // Checked before the line is complete, so a line that never ends cannot grow m_line
            // past MaxLine.
            if (m_line.size() > MaxLine)
                return false;
            if (!end)
                continue;
            // Trimming removes the carriage return and surrounding white space.
            QByteArray line = m_line.trimmed();
            m_line.clear();
            if (!lineDone(line))
                return false;
        }
        // True also when the input ends in the middle of a chunk or line; bytes after the final
        // chunk's trailer are left unread.
        return true;
    }

    bool finished() const { return m_state == State::Done; }

private:
    enum class State { Size, Data, DataEnd, Trailer, Done };
    static constexpr qsizetype MaxLine = 8 * 1024;

    // Handles one complete line for the current state. A false result ends the feed as broken
    // framing.
    bool lineDone(const QByteArray& line)
    {
        switch (m_state) {
        case State::Size: {
            const qsizetype extension = line.indexOf(';');
            // Chunk extensions after ';' are dropped: "1a;name=x" gives digits "1a", a chunk of 26
            // bytes.
            const QByteArray digits = (extension < 0 ? line : line.left(extension)).trimmed();
            bool ok = false;
            // At most 15 hex digits are accepted, so the value fits in a qint64; an empty or
            // non-hex line fails toLongLong and is refused.
            m_remaining = digits.size() <= 15 ? digits.toLongLong(&ok, 16) : -1;
            if (!ok || m_remaining < 0)
                return false;
            m_state = m_remaining == 0 ? State::Trailer : State::Data;
            return true;
        }
        case State::DataEnd:
            // The line that follows a chunk's data must be empty.
            m_state = State::Size;
            return line.isEmpty();
        case State::Trailer:
            // Trailer fields are counted against MaxHeadBytes but not kept; the empty line ends
            // the body.
            if (line.isEmpty())
                m_state = State::Done;
            else if ((m_trailerBytes += line.size()) > MaxHeadBytes)
                return false;
            return true;
        case State::Data:
        case State::Done:
            break;
        }
        return true;
    }

    State m_state = State::Size;
    QByteArray m_line;
    qint64 m_remaining = 0;
    qsizetype m_trailerBytes = 0;
};

// Expands a gzip or deflate body with zlib.
class Inflater {
public:
    enum class Result { Ok, Damaged, TooLarge };

    explicit Inflater(bool gzip)
        : m_gzip(gzip)
    {
        // gzip: 16 + 15; deflate is meant to be zlib-wrapped, but some servers send it raw,
        // which the first data error reveals.
        m_ready = inflateInit2(&m_stream, gzip ? 16 + MAX_WBITS : MAX_WBITS) == Z_OK;
    }
    ~Inflater()
    {
        if (m_ready)
            inflateEnd(&m_stream);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Expands one input piece, appending to out. maxOut bounds the whole of out, not only what
    // this call adds.
    Result feed(const char* data, qsizetype size, QByteArray& out, qint64 maxOut)
    {
        if (!m_ready)
            return Result::Damaged;
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        m_stream.avail_in = uInt(size);
        char piece[32 * 1024];
        // Output is produced in 32 KiB steps until inflate has consumed all the input it can.
        while (m_stream.avail_in > 0) {
            if (m_ended) {
                // Another gzip member may follow; anything else after the end is ignored.
                const auto* next = m_stream.next_in;
                if (!m_gzip || m_stream.avail_in < 2 || next[0] != 0x1f || next[1] != 0x8b)
                    return Result::Ok;
                inflateReset(&m_stream);
                m_ended = false;
            }
            m_stream.next_out = reinterpret_cast<Bytef*>(piece);
            m_stream.avail_out = sizeof piece;
            const int status = inflate(&m_stream, Z_NO_FLUSH);
            const qsizetype produced = qsizetype(sizeof piece - m_stream.avail_out);
            // Only for deflate, only once and only before any output: the stream is reopened for
            // raw deflate and the same input is fed again from the start.
            if (status == Z_DATA_ERROR && !m_gzip && !m_triedRaw && m_stream.total_out == 0) {
                m_triedRaw = true;
                inflateEnd(&m_stream);
                m_stream = z_stream{};
                m_ready = inflateInit2(&m_stream, -MAX_WBITS) == Z_OK;
                return feed(data, size, out, maxOut);
            }
            // Z_BUF_ERROR only means that inflate could make no progress, so it is not taken as
            // damage.
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
                return Result::Damaged;
            // Checked before appending, so out never grows past maxOut.
            if (out.size() + produced > maxOut)
                return Result::TooLarge;
            out.append(piece, produced);
            if (status == Z_STREAM_END)
                m_ended = true;
            else if (status == Z_BUF_ERROR && produced == 0)
                break;
        }
        return Result::Ok;
    }

    // Whether the compressed data ended as it should, rather than being cut off.
    bool ended() const { return m_ended; }

private:
    z_stream m_stream{};
    bool m_gzip;
    bool m_ready = false;
    bool m_ended = false;
    bool m_triedRaw = false;
};

} // namespace

// Takes the body from the wire, undoes its transfer and content codings, and knows when it is
// whole.
class HttpExchange::BodyReader {
public:
    enum class Framing { Length, Chunked, UntilClose };

    // Only an uncompressed body of known length gets its whole size reserved; takeHead() has
    // already checked that length against maxBytes.
    BodyReader(Framing framing, qint64 length, std::unique_ptr<Inflater> inflater, qint64 maxBytes)
        : m_framing(framing)
        , m_length(length)
        , m_inflater(std::move(inflater))
        , m_maxBytes(maxBytes)
    {
        if (m_framing == Framing::Length && !m_inflater)
            m_body.reserve(m_length);
    }

    // Bytes from the wire. An error text when the body cannot be taken.
    QString feed(const char* data, qsizetype size)
    {
        if (m_framing == Framing::Chunked) {
            QString error;
            // The callback keeps take()'s error and stops the decoder when there is one.
            const bool ok = m_chunked.feed(data, size, [&](const char* piece, qsizetype n) {
                error = take(piece, n);
                return error.isEmpty();
            });
            // A size-limit error from take() wins; a decoder failure without one is broken
            // framing.
            return !error.isEmpty() ? error : ok ? QString() : notHttp();
        }
        if (m_framing == Framing::Length)
            size = qsizetype(std::min<qint64>(size, m_length - m_received));
        m_received += size;
        return take(data, size);
    }

    // Whether the framing says the body is all there.
    bool whole() const
    {
        // A body framed by the connection's end is never whole here; only connectionEnded()
        // finishes it.
        return m_framing == Framing::Chunked  ? m_chunked.finished()
               : m_framing == Framing::Length ? m_received == m_length
                                              : false;
    }

    // An error text when the body is not whole at the end of the connection.
    QString atEnd() const
    {
        // A compressed stream that did not reach its end is reported as damaged, even when the
        // framing says the body is complete.
        if (m_framing != Framing::UntilClose && !whole())
            return cutShort();
        if (m_inflater && !m_inflater->ended())
            return compressedTooFar(m_maxBytes);
        return {};
    }

    QByteArray takeBody() { return std::move(m_body); }

    static QString compressedTooFar(qint64 maxBytes)
    {
        return QStringLiteral("the answer's compressed data is damaged or expands past %1")
            .arg(HttpExchange::sizeText(maxBytes));
    }

private:
    // m_wireBytes counts bytes before expansion; for an uncompressed body they are the body's
    // size.
    QString take(const char* data, qsizetype size)
    {
        m_wireBytes += size;
        if (!m_inflater) {
            if (m_wireBytes > m_maxBytes)
                return tooLarge();
            m_body.append(data, size);
            return {};
        }
        // Compressed data longer than the limit expands past it too.
        if (m_wireBytes > m_maxBytes ||
            m_inflater->feed(data, size, m_body, m_maxBytes) != Inflater::Result::Ok)
            return compressedTooFar(m_maxBytes);
        return {};
    }

    QString tooLarge() const
    {
        return QStringLiteral("the document is larger than %1")
            .arg(HttpExchange::sizeText(m_maxBytes));
    }

    Framing m_framing;
    qint64 m_length;
    qint64 m_received = 0;
    qint64 m_wireBytes = 0;
    ChunkedDecoder m_chunked;
    std::unique_ptr<Inflater> m_inflater;
    qint64 m_maxBytes;
    QByteArray m_body;
};

HttpExchange::HttpExchange(const QUrl& url, qint64 maxBytes, QObject* parent)
    : QObject(parent)
    , m_url(url)
    , m_maxBytes(maxBytes)
{
}

HttpExchange::~HttpExchange() = default;

// 67108864 bytes gives "64 MiB" and 1500 gives "1500 bytes"; 0 divides evenly and gives "0 MiB".
QString HttpExchange::sizeText(qint64 bytes)
{
    constexpr qint64 MiB = 1024 * 1024;
    return bytes % MiB == 0 ? QStringLiteral("%1 MiB").arg(bytes / MiB)
                            : QStringLiteral("%1 bytes").arg(bytes);
}

void HttpExchange::start()
{
    // The scheme is compared without regard to case; anything other than https is treated as plain
    // http.
    const bool https = m_url.scheme().compare(QLatin1StringView("https"), Qt::CaseInsensitive) == 0;
    if (https && !QSslSocket::supportsSsl()) {
        fail(QStringLiteral("https is not available on this system"));
        return;
    }
    // The system's proxy settings, as the rest of Qt Network would use them. A proxy for plain
    // http is asked for the whole address; anything else goes through the socket's tunnel.
    QNetworkProxy proxy(QNetworkProxy::NoProxy);
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(m_url));
    if (!proxies.isEmpty())
        proxy = proxies.first();
    // A default or FTP caching proxy counts as no proxy.
    if (proxy.type() == QNetworkProxy::DefaultProxy ||
        proxy.type() == QNetworkProxy::FtpCachingProxy)
        proxy = QNetworkProxy(QNetworkProxy::NoProxy);
    // Plain http through an HTTP proxy connects straight to the proxy and sends it the whole
    // address; https goes through the socket's own proxy, where a caching proxy becomes a
    // tunnelling one.
    m_viaHttpProxy = !https && (proxy.type() == QNetworkProxy::HttpProxy ||
                                proxy.type() == QNetworkProxy::HttpCachingProxy);
    if (https && proxy.type() == QNetworkProxy::HttpCachingProxy)
        proxy.setType(QNetworkProxy::HttpProxy);
    // Credentials are sent by hand only in the plain http case; otherwise the socket's proxy
    // object carries them.
    if (m_viaHttpProxy && !proxy.user().isEmpty())
        m_proxyCredentials = (proxy.user() + u':' + proxy.password()).toUtf8();

    QSslSocket* tls = https ? new QSslSocket(this) : nullptr;
    m_socket = tls ? tls : new QTcpSocket(this);
    // The bounded read buffer keeps an answer from piling up in the socket faster than
    // readAvailable() takes it.
    m_socket->setReadBufferSize(SocketBufferBytes);
    m_socket->setProxy(m_viaHttpProxy ? QNetworkProxy(QNetworkProxy::NoProxy) : proxy);
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpExchange::readAvailable);
    // A clean disconnect and a remote close both pass an empty error, which connectionEnded()
    // treats as the server ending the answer.
    connect(m_socket, &QTcpSocket::disconnected, this, [this] { connectionEnded({}); });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        connectionEnded(error == QAbstractSocket::RemoteHostClosedError ? QString()
                                                                        : m_socket->errorString());
    });

    const quint16 defaultPort = https ? 443 : 80;
    if (tls) {
        connect(tls, &QSslSocket::encrypted, this, &HttpExchange::sendRequest);
        // Any certificate error fails the exchange, and fail() aborts the socket, so the handshake
        // does not go on.
        connect(tls, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
            fail(errors.isEmpty() ? QStringLiteral("the secure connection failed")
                                  : errors.first().errorString());
        });
        tls->setPeerVerifyName(m_url.host());
        tls->connectToHostEncrypted(m_url.host(), quint16(m_url.port(defaultPort)));
    } else {
        connect(m_socket, &QTcpSocket::connected, this, &HttpExchange::sendRequest);
        // Via an HTTP proxy, the socket connects to the proxy's own host and port.
        if (m_viaHttpProxy)
            m_socket->connectToHost(proxy.hostName(), proxy.port());
        else
            m_socket->connectToHost(m_url.host(), quint16(m_url.port(defaultPort)));
    }
}

void HttpExchange::abort()
{
    m_finished = true;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void HttpExchange::sendRequest()
{
    // Through the proxy the target is the absolute address without fragment or user info; directly
    // it is the path and query alone.
    QByteArray target =
        m_viaHttpProxy
            ? m_url.toEncoded(QUrl::RemoveFragment | QUrl::RemoveUserInfo)
            : m_url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    // An empty path gives "/", and "?a=1" gives "/?a=1".
    if (target.isEmpty() || target.startsWith('?'))
        target.prepend('/');
    QByteArray host = QUrl::toAce(m_url.host());
    // When toAce() yields nothing, or the host is an IPv6 literal, the host is written in
    // brackets.
    if (host.isEmpty() || m_url.host().contains(u':'))
        host = '[' + m_url.host().toLatin1() + ']';
    if (m_url.port() != -1)
        host += ':' + QByteArray::number(m_url.port());
    // Only the codings this reader can expand are offered, and the connection is used once.
    const QByteArray proxyAuthorization =
        m_proxyCredentials.isEmpty()
            ? QByteArray()
            : "\r\nProxy-Authorization: Basic " + m_proxyCredentials.toBase64();
    const QByteArray request =
        "GET " + target + " HTTP/1.1\r\nHost: " + host + proxyAuthorization +
        "\r\nUser-Agent: TarnelRSS/1.0"
        "\r\nAccept: application/rss+xml, application/xml;q=0.9, text/xml;q=0.9, */*;q=0.5"
        "\r\nAccept-Encoding: gzip, deflate"
        "\r\nConnection: close\r\n\r\n";
    m_socket->write(request);
}

// Reads until the exchange finishes or the socket is empty; takeHead() or a body error may finish
// it in the middle of the loop.
void HttpExchange::readAvailable()
{
    QByteArray piece;
    while (!m_finished && m_socket->bytesAvailable() > 0) {
        piece.resize(qsizetype(std::min<qint64>(m_socket->bytesAvailable(), ReadPieceBytes)));
        const qint64 n = m_socket->read(piece.data(), piece.size());
        if (n <= 0)
            break;
        if (!m_headDone) {
            m_pending.append(piece.constData(), qsizetype(n));
            if (!takeHead())
                continue;
            // What followed the head is the start of the body.
            if (!m_pending.isEmpty()) {
                const QByteArray rest = std::move(m_pending);
                m_pending.clear();
                if (const QString error = m_body->feed(rest.constData(), rest.size());
                    !error.isEmpty()) {
                    fail(error);
                    return;
                }
            }
        } else if (const QString error = m_body->feed(piece.constData(), qsizetype(n));
                   !error.isEmpty()) {
            fail(error);
            return;
        }
        // A body framed by length or chunks finishes as soon as it is whole, without waiting for
        // the connection to close.
        if (m_body && m_body->whole()) {
            if (const QString error = m_body->atEnd(); !error.isEmpty()) {
                fail(error);
                return;
            }
            m_outcome.body = m_body->takeBody();
            finishWith(Outcome::Kind::Body);
            return;
        }
    }
}

// Takes the head from the bytes received so far; true once the body may follow.
bool HttpExchange::takeHead()
{
    // Loops so that an interim answer's head is removed and the next head in the same bytes is
    // parsed at once.
    for (;;) {
        qsizetype end = m_pending.indexOf("\r\n\r\n");
        qsizetype skip = 4;
        // A head may end with a bare blank line; whichever ending comes first is used, with the
        // matching number of bytes to skip.
        if (const qsizetype bare = m_pending.indexOf("\n\n");
            bare >= 0 && (end < 0 || bare < end)) {
            end = bare;
            skip = 2;
        }
        if (end < 0) {
            // Without a complete head, only the size limit ends the wait; false leaves the bytes
            // in m_pending for the next read.
            if (m_pending.size() > MaxHeadBytes)
                fail(notHttp());
            return false;
        }
        Head head;
        if (!parseHead(m_pending.left(end), head)) {
            fail(notHttp());
            return false;
        }
        m_pending.remove(0, end + skip);
        // An interim answer (100 Continue, 103 Early Hints) comes before the real one.
        if (head.status >= 100 && head.status < 200 && head.status != 101)
            continue;
        m_headDone = true;
        m_outcome.status = head.status;
        m_outcome.contentType = head.values("content-type").value(0).trimmed();

        if (isRedirect(head.status)) {
            m_outcome.location = head.values("location").value(0);
            finishWith(Outcome::Kind::Redirect);
            return false;
        }
        if (head.status >= 400 || head.status < 200) {
            const QString reason = QString::fromLatin1(head.reason);
            fail(QStringLiteral("the server answered HTTP %1%2")
                     .arg(head.status)
                     .arg(reason.isEmpty() ? QString() : u' ' + reason));
            return false;
        }
        // These answers have no body, so the exchange finishes with an empty one.
        if (head.status == 204 || head.status == 304) {
            finishWith(Outcome::Kind::Body);
            return false;
        }

        std::unique_ptr<Inflater> inflater;
        // Repeated fields are joined, so a value such as "gzip, identity" matches none of these
        // and is refused.
        const QByteArray coding = head.values("content-encoding").join(',').trimmed().toLower();
        if (coding == "gzip" || coding == "x-gzip") {
            inflater = std::make_unique<Inflater>(true);
        } else if (coding == "deflate") {
            inflater = std::make_unique<Inflater>(false);
        } else if (!coding.isEmpty() && coding != "identity") {
            fail(QStringLiteral("the answer is compressed as %1, which this reader cannot read")
                     .arg(QString::fromLatin1(coding)));
            return false;
        }

        BodyReader::Framing framing = BodyReader::Framing::UntilClose;
        qint64 length = -1;
        // Repeated lengths (in fields of their own or in one list) must all agree.
        QList<QByteArray> lengths;
        for (const QByteArray& field : head.values("content-length"))
            for (const QByteArray& value : field.split(','))
                lengths.append(value.trimmed());
        // Chunked framing takes precedence over any Content-Length.
        if (head.values("transfer-encoding").join(',').toLower().contains("chunked")) {
            framing = BodyReader::Framing::Chunked;
        } else if (!lengths.isEmpty()) {
            bool ok = false;
            length = lengths.first().toLongLong(&ok);
            // Lengths must be textually equal: "10, 10" is accepted and "10, 11" is refused.
            for (const QByteArray& other : lengths)
                ok = ok && other == lengths.first();
            if (!ok || length < 0) {
                fail(notHttp());
                return false;
            }
            framing = BodyReader::Framing::Length;
            // Only an uncompressed length is checked up front; a compressed one counts wire bytes,
            // and the expanded size is checked while the body arrives.
            if (length > m_maxBytes && !inflater) {
                fail(QStringLiteral("the document is larger than %1").arg(sizeText(m_maxBytes)));
                return false;
            }
        }
        m_body = std::make_unique<BodyReader>(framing, length, std::move(inflater), m_maxBytes);
        return true;
    }
}

void HttpExchange::connectionEnded(const QString& socketError)
{
    if (m_finished)
        return;
    // Whatever is still buffered belongs to the answer.
    readAvailable();
    if (m_finished)
        return;
    if (!m_headDone) {
        // Head bytes that arrived but never completed count as a cut answer; with none at all, the
        // socket's error, if any, is reported.
        fail(!m_pending.isEmpty() ? cutShort()
             : socketError.isEmpty()
                 ? QStringLiteral("the server closed the connection without an answer")
                 : socketError);
        return;
    }
    // Only the server closing the connection ends a body that has no length of its own; a
    // failing network does not.
    if (!socketError.isEmpty()) {
        fail(cutShort());
        return;
    }
    // For length or chunked framing this reports a cut body; a body that runs until the close
    // passes unless its compressed stream is unfinished.
    if (const QString error = m_body->atEnd(); !error.isEmpty()) {
        fail(error);
        return;
    }
    m_outcome.body = m_body->takeBody();
    finishWith(Outcome::Kind::Body);
}

// The first call wins; later calls, including those from socket signals during the abort below,
// return at once.
void HttpExchange::finishWith(Outcome::Kind kind, const QString& error)
{
    if (m_finished)
        return;
    m_finished = true;
    m_outcome.kind = kind;
    m_outcome.error = error;
    m_body.reset();
    if (m_socket) {
        // Signals are disconnected before the abort, so the abort's own disconnect does not come
        // back into connectionEnded().
        m_socket->disconnect(this);
        m_socket->abort();
    }
    // done() is emitted last, after the socket and body reader are released.
    Q_EMIT done();
}
