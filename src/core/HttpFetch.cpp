#include "core/HttpFetch.h"

#include "ProgramInfo.h"
#include "core/Logging.h"

#include <QList>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>

#include <zlib.h>

#include <cstring>

namespace {

QString cutShort()
{
    return QStringLiteral("the connection closed before the whole answer arrived");
}

QString notHttp()
{
    return QStringLiteral("the server's answer is not valid HTTP");
}

// See takeBody().
constexpr qint64 GrowInStepsBytes = 1024 * 1024;

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isWebScheme(const QString& scheme)
{
    return scheme == QLatin1StringView("http") || scheme == QLatin1StringView("https");
}

// The reason phrase of a status whose answer has none (HTTP/2 sends none).
QByteArray standardReason(int status)
{
    switch (status) {
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 410:
        return "Gone";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return {};
    }
}

// The content codings curl expands; what it has besides gzip and deflate depends on how it was
// built.
bool curlExpands(const QByteArray& coding)
{
    if (coding == "gzip" || coding == "x-gzip" || coding == "deflate" || coding == "identity")
        return true;
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (coding == "br")
        return (info->features & CURL_VERSION_BROTLI) != 0;
    if (coding == "zstd")
        return (info->features & CURL_VERSION_ZSTD) != 0;
    return false;
}

QByteArray userAgent()
{
    return QByteArray("TarnelRSS/") + ProgramInfo::Version;
}

// A header field's value from elsewhere (a stored validator) goes into a request only when it
// cannot end the line it is in.
bool fitsOneLine(const QByteArray& value)
{
    return !value.contains('\r') && !value.contains('\n') && !value.contains('\0');
}

} // namespace

// The answer's head as it arrives: the status line and the fields this reader uses. An interim
// answer (100 Continue, 103 Early Hints) is replaced by the one that follows it.
struct HttpFetch::Head {
    int status = 0;
    QByteArray version; // "HTTP/1.1", "HTTP/2"
    QByteArray reason;
    bool ended = false; // the empty line after the fields came
    QByteArray location;
    bool hasLocation = false;
    QByteArray etag;
    QByteArray lastModified;
    QByteArray cacheControl;
    QByteArray retryAfter;
    QByteArray contentType;
    QByteArray contentEncoding; // in small letters, repeated fields joined
    qint64 contentLength = -1;
    bool chunked = false;

    bool coded() const
    {
        for (const QByteArray& coding : contentEncoding.split(','))
            if (const QByteArray c = coding.trimmed(); !c.isEmpty() && c != "identity")
                return true;
        return false;
    }
    // The body ends where the connection ends: nothing tells a cut body from a whole one but
    // what its coding may say.
    bool endsWithConnection() const
    {
        return version.startsWith("HTTP/1.") && contentLength < 0 && !chunked;
    }
};

// Whether a gzip or deflate stream came to its end. curl expands such a body but says nothing
// when the connection of a body without a length closes in the middle of it; the stream's own
// end tells.
class HttpFetch::StreamEnd {
public:
    explicit StreamEnd(bool gzip)
        : m_gzip(gzip)
    {
        m_ready = inflateInit2(&m_stream, gzip ? 16 + MAX_WBITS : MAX_WBITS) == Z_OK;
    }
    ~StreamEnd()
    {
        if (m_ready)
            inflateEnd(&m_stream);
    }
    StreamEnd(const StreamEnd&) = delete;
    StreamEnd& operator=(const StreamEnd&) = delete;

    void feed(const char* data, size_t size)
    {
        if (!m_ready || m_ended || m_damaged)
            return;
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        m_stream.avail_in = uInt(size);
        while (m_stream.avail_in > 0) {
            m_stream.next_out = m_scratch;
            m_stream.avail_out = sizeof m_scratch;
            const int status = inflate(&m_stream, Z_NO_FLUSH);
            // Deflate is meant to be zlib-wrapped, but some servers send it raw, as curl allows.
            if (status == Z_DATA_ERROR && !m_gzip && !m_triedRaw && m_stream.total_out == 0) {
                m_triedRaw = true;
                inflateEnd(&m_stream);
                m_stream = z_stream{};
                m_ready = inflateInit2(&m_stream, -MAX_WBITS) == Z_OK;
                return feed(data, size);
            }
            if (status == Z_STREAM_END) {
                m_ended = true;
                return;
            }
            if (status != Z_OK && status != Z_BUF_ERROR) {
                m_damaged = true; // curl finds that too, and says so
                return;
            }
            if (status == Z_BUF_ERROR && m_stream.avail_out == sizeof m_scratch)
                return;
        }
    }

    bool cutShort() const { return m_ready && !m_ended && !m_damaged; }

private:
    z_stream m_stream{};
    Bytef m_scratch[16 * 1024];
    bool m_gzip;
    bool m_ready = false;
    bool m_ended = false;
    bool m_damaged = false;
    bool m_triedRaw = false;
};

HttpFetch::HttpFetch(const DocumentLoader::Limits& limits, const FetchOptions& options,
                     const DocumentLoader::TestNetwork& network, Done done)
    : m_limits(limits)
    , m_options(options)
    , m_network(network)
    , m_done(std::move(done))
    , m_redirectsLeft(limits.maxRedirects)
{
}

HttpFetch::~HttpFetch()
{
    if (m_multi)
        m_multi->release(m_easy);
    else if (m_easy)
        curl_easy_cleanup(m_easy);
    curl_slist_free_all(m_requestHeaders);
    curl_slist_free_all(m_resolve);
}

QString HttpFetch::sizeText(qint64 bytes)
{
    constexpr qint64 MiB = 1024 * 1024;
    return bytes % MiB == 0 ? QStringLiteral("%1 MiB").arg(bytes / MiB)
                            : QStringLiteral("%1 bytes").arg(bytes);
}

QString HttpFetch::tooLarge() const
{
    return QStringLiteral("the document is larger than %1").arg(sizeText(m_limits.maxBytes));
}

QString HttpFetch::compressedTooFar() const
{
    return QStringLiteral("the answer's compressed data is damaged or expands past %1")
        .arg(sizeText(m_limits.maxBytes));
}

void HttpFetch::start(const QUrl& url)
{
    CurlMulti& multi = CurlMulti::forThisThread();
    m_multi = &multi;
    m_easy = multi.newEasy();
    if (!m_easy)
        return finish(failed(QStringLiteral("out of memory")));

    CURL* e = m_easy;
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, m_curlError);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // Every coding this curl can expand is offered; what comes is expanded before the body
    // reaches this code, so that the size limit counts the document.
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    // Cookies live as long as the fetch: a server that sets one before sending on to the feed
    // finds it on the next step, and nothing is kept for later fetches.
    curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(m_limits.connectTimeout.count()));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, long(m_limits.lowSpeedBytes));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, long(m_limits.lowSpeedTime.count()));
    const QByteArray agent = userAgent();
    curl_easy_setopt(e, CURLOPT_USERAGENT, agent.constData());
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &HttpFetch::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &HttpFetch::onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    // The raw bytes of a compressed body without a length, to see whether its stream ended.
    curl_easy_setopt(e, CURLOPT_DEBUGFUNCTION, &HttpFetch::onDebug);
    curl_easy_setopt(e, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(e, CURLOPT_VERBOSE, 1L);

    m_requestHeaders = curl_slist_append(m_requestHeaders,
                                         "Accept: application/rss+xml, application/atom+xml;q=0.9, "
                                         "application/xml;q=0.9, text/xml;q=0.9, */*;q=0.5");
    if (!m_options.etag.isEmpty() && fitsOneLine(m_options.etag))
        m_requestHeaders =
            curl_slist_append(m_requestHeaders, ("If-None-Match: " + m_options.etag).constData());
    if (!m_options.lastModified.isEmpty() && fitsOneLine(m_options.lastModified))
        m_requestHeaders = curl_slist_append(
            m_requestHeaders, ("If-Modified-Since: " + m_options.lastModified).constData());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, m_requestHeaders);

    for (const QString& entry : std::as_const(m_network.resolve))
        m_resolve = curl_slist_append(m_resolve, entry.toUtf8().constData());
    if (m_resolve)
        curl_easy_setopt(e, CURLOPT_RESOLVE, m_resolve);
    if (!m_network.trustedCertificates.isEmpty()) {
        curl_blob blob{const_cast<char*>(m_network.trustedCertificates.constData()),
                       size_t(m_network.trustedCertificates.size()), CURL_BLOB_COPY};
        curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
        curl_easy_setopt(e, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    }

    m_url = url;
    if (!startStep())
        finish(failed(QStringLiteral("the fetch could not be started")));
}

bool HttpFetch::startStep()
{
    m_head = std::make_unique<Head>();
    m_streamEnd.reset();
    m_body.clear();
    if (m_arriving)
        m_arriving->startOver();
    m_skipped = 0;
    m_curlError[0] = '\0';
    m_encodedUrl = m_url.toEncoded(QUrl::RemoveFragment | QUrl::RemoveUserInfo);
    curl_easy_setopt(m_easy, CURLOPT_URL, m_encodedUrl.constData());
    setProxyFor(m_url);
    return m_multi && m_multi->add(m_easy, this);
}

// The proxy that Qt finds for the address: the program's own setting, else the desktop's (and
// http_proxy, https_proxy and no_proxy from the environment). When it finds none, curl reads the
// environment itself, which adds all_proxy, socks5h:// and the upper-case names.
void HttpFetch::setProxyFor(const QUrl& url)
{
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    const QNetworkProxy proxy = proxies.value(0, QNetworkProxy(QNetworkProxy::NoProxy));
    QByteArray scheme;
    switch (proxy.type()) {
    case QNetworkProxy::HttpProxy:
    case QNetworkProxy::HttpCachingProxy:
        scheme = "http://";
        break;
    case QNetworkProxy::Socks5Proxy:
        // The proxy looks the name up: this side may not be able to.
        scheme = "socks5h://";
        break;
    default:
        break;
    }
    if (scheme.isEmpty() || proxy.hostName().isEmpty()) {
        m_proxy.clear();
        curl_easy_setopt(m_easy, CURLOPT_PROXY, nullptr);
        curl_easy_setopt(m_easy, CURLOPT_PROXYUSERNAME, nullptr);
        curl_easy_setopt(m_easy, CURLOPT_PROXYPASSWORD, nullptr);
        return;
    }
    const QString host = proxy.hostName();
    m_proxy = scheme + (host.contains(u':') ? '[' + host.toLatin1() + ']' : QUrl::toAce(host)) +
              ':' + QByteArray::number(proxy.port());
    curl_easy_setopt(m_easy, CURLOPT_PROXY, m_proxy.constData());
    m_proxyUser = proxy.user().toUtf8();
    m_proxyPassword = proxy.password().toUtf8();
    curl_easy_setopt(m_easy, CURLOPT_PROXYUSERNAME,
                     m_proxyUser.isEmpty() ? nullptr : m_proxyUser.constData());
    curl_easy_setopt(m_easy, CURLOPT_PROXYPASSWORD,
                     m_proxyUser.isEmpty() ? nullptr : m_proxyPassword.constData());
}

size_t HttpFetch::onHeader(char* data, size_t size, size_t count, void* self)
{
    auto* fetch = static_cast<HttpFetch*>(self);
    const size_t n = size * count;
    Head& head = *fetch->m_head;
    QByteArray line(data, qsizetype(n));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);

    if (line.startsWith("HTTP/")) {
        head = Head{};
        const QList<QByteArray> parts = line.split(' ');
        head.version = parts.value(0);
        head.status = parts.value(1).toInt();
        const qsizetype reasonAt = line.indexOf(' ', line.indexOf(' ') + 1);
        head.reason = reasonAt < 0 ? QByteArray() : line.mid(reasonAt + 1).trimmed();
        return n;
    }
    if (head.ended)
        return n; // trailer fields after a chunked body
    if (line.isEmpty()) {
        if (head.status >= 100 && head.status < 200)
            return n; // an interim answer; the real one follows
        head.ended = true;
        return fetch->headEnded() ? n : 0;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return n;
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    const auto join = [](QByteArray& into, const QByteArray& more) {
        into = into.isEmpty() ? more : into + ", " + more;
    };
    if (name == "location") {
        head.location = value;
        head.hasLocation = true;
    } else if (name == "etag") {
        head.etag = value;
    } else if (name == "last-modified") {
        head.lastModified = value;
    } else if (name == "cache-control") {
        join(head.cacheControl, value);
    } else if (name == "retry-after") {
        head.retryAfter = value;
    } else if (name == "content-type") {
        head.contentType = value;
    } else if (name == "content-encoding") {
        join(head.contentEncoding, value.toLower());
    } else if (name == "content-length") {
        bool ok = false;
        const qint64 length = value.toLongLong(&ok);
        head.contentLength = ok ? length : -1;
    } else if (name == "transfer-encoding") {
        head.chunked = value.toLower().contains("chunked");
    }
    return n;
}

// The head of the answer that counts is all there: whether to read its body.
bool HttpFetch::headEnded()
{
    const Head& head = *m_head;
    if (isRedirect(head.status) || head.status == 304)
        return true;
    if (head.status >= 400 || head.status < 200) {
        const QByteArray reason = head.reason.isEmpty() ? standardReason(head.status) : head.reason;
        m_stoppedBecause =
            QStringLiteral("the server answered HTTP %1%2")
                .arg(head.status)
                .arg(reason.isEmpty() ? QString() : u' ' + QString::fromLatin1(reason));
        return false;
    }
    if (head.status >= 300)
        return true;
    for (const QByteArray& coding : head.contentEncoding.split(',')) {
        const QByteArray c = coding.trimmed();
        if (!c.isEmpty() && !curlExpands(c)) {
            m_stoppedBecause =
                QStringLiteral("the answer is compressed as %1, which this reader cannot read")
                    .arg(QString::fromLatin1(c));
            return false;
        }
    }
    if (!head.coded() && head.contentLength > m_limits.maxBytes) {
        m_stoppedBecause = tooLarge();
        return false;
    }
    if (!head.coded() && head.contentLength > 0)
        m_body.reserve(head.contentLength);
    const QByteArray coding = head.contentEncoding.trimmed();
    if (head.endsWithConnection() &&
        (coding == "gzip" || coding == "x-gzip" || coding == "deflate"))
        m_streamEnd = std::make_unique<StreamEnd>(coding != "deflate");
    return true;
}

size_t HttpFetch::onBody(char* data, size_t size, size_t count, void* self)
{
    return static_cast<HttpFetch*>(self)->takeBody(data, size * count);
}

size_t HttpFetch::takeBody(const char* data, size_t size)
{
    const int status = m_head->status;
    if (status < 200 || status >= 300) {
        // A redirect's body: read to its end, so that the connection can serve the next step,
        // and dropped.
        m_skipped += qint64(size);
        if (m_skipped <= m_limits.maxBytes)
            return size;
        m_stoppedBecause = tooLarge();
        return 0;
    }
    const qint64 needed = m_body.size() + qint64(size);
    if (needed > m_limits.maxBytes) {
        m_stoppedBecause = m_head->coded() ? compressedTooFar() : tooLarge();
        return 0;
    }
    // A body of no known length that passes a megabyte gets room for all it may become, once:
    // growing it step by step copies it at each step and holds it twice for a moment. The room
    // is address space; memory is taken only as the body fills it.
    if (needed > m_body.capacity() && needed > GrowInStepsBytes)
        m_body.reserve(m_limits.maxBytes);
    m_body.append(data, qsizetype(size));
    if (m_arriving)
        m_arriving->append(QByteArrayView(data, qsizetype(size)));
    return size;
}

int HttpFetch::onDebug(CURL*, curl_infotype type, char* data, size_t size, void* self)
{
    auto* fetch = static_cast<HttpFetch*>(self);
    if (type == CURLINFO_DATA_IN && fetch->m_streamEnd)
        fetch->m_streamEnd->feed(data, size);
    return 0;
}

void HttpFetch::transferDone(CURLcode code)
{
    if (!m_stoppedBecause.isEmpty())
        return finish(failed(m_stoppedBecause));
    if (code != CURLE_OK)
        return finish(failed(reasonFor(code)));
    const int status = m_head->status;
    if (status == 0)
        return finish(failed(notHttp()));
    if (m_streamEnd && m_streamEnd->cutShort())
        return finish(failed(compressedTooFar()));
    if (isRedirect(status))
        return followRedirect();
    if (status == 304)
        return finish(QByteArray());
    if (status >= 300)
        return finish(failed(
            QStringLiteral("the server answered HTTP %1 without a usable redirect").arg(status)));
    m_body.squeeze();
    finish(std::move(m_body));
}

void HttpFetch::followRedirect()
{
    const int status = m_head->status;
    const QByteArray location = m_head->location.trimmed();
    if (location.isEmpty())
        return finish(
            failed(QStringLiteral("the server answered %1 without a new address").arg(status)));
    const QUrl target = m_url.resolved(QUrl::fromEncoded(location));
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || !isWebScheme(scheme) || target.host().isEmpty())
        return finish(failed(QStringLiteral("the server answered %1 with an address that cannot be "
                                            "fetched: %2")
                                 .arg(status)
                                 .arg(QString::fromLatin1(location))));
    if (m_url.scheme().toLower() == QLatin1StringView("https") &&
        scheme == QLatin1StringView("http"))
        return finish(failed(QStringLiteral("the server sent the fetch from https down to http")));
    if (m_redirectsLeft-- <= 0)
        return finish(
            failed(QStringLiteral("too many redirects (more than %1)").arg(m_limits.maxRedirects)));
    m_onlyPermanentRedirects = m_onlyPermanentRedirects && (status == 301 || status == 308);
    if (m_onlyPermanentRedirects)
        m_movedTo = target.toString();
    m_multi->remove(m_easy);
    m_url = target;
    if (!startStep())
        finish(failed(QStringLiteral("the fetch could not be started")));
}

QString HttpFetch::reasonFor(CURLcode code) const
{
    QString detail = QString::fromUtf8(m_curlError).trimmed();
    if (detail.isEmpty())
        detail = QString::fromUtf8(curl_easy_strerror(code));
    switch (code) {
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
        return cutShort();
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return m_head->ended ? cutShort() : detail;
    case CURLE_GOT_NOTHING:
        return QStringLiteral("the server closed the connection without an answer");
    case CURLE_SEND_ERROR:
        return QStringLiteral("the connection broke while the request was sent");
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return notHttp();
    case CURLE_BAD_CONTENT_ENCODING:
        return compressedTooFar();
    case CURLE_WRITE_ERROR:
        // Not this code's refusal (that has its own reason): curl's expanding failed.
        return m_head->coded() ? compressedTooFar() : detail;
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("the name %1 was not found").arg(m_url.host());
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("the proxy's name was not found: %1").arg(detail);
    case CURLE_COULDNT_CONNECT: {
        long error = 0;
        curl_easy_getinfo(m_easy, CURLINFO_OS_ERRNO, &error);
        return error != 0 ? QString::fromLocal8Bit(std::strerror(int(error))) : detail;
    }
    case CURLE_OPERATION_TIMEDOUT:
        // curl's own words are the one way to tell its low-speed limit from its connect limit.
        if (detail.contains(QLatin1StringView("too slow"), Qt::CaseInsensitive))
            return QStringLiteral("the download stalled (under %1 bytes a second for %2 s)")
                .arg(m_limits.lowSpeedBytes)
                .arg(m_limits.lowSpeedTime.count());
        return QStringLiteral("no answer within %1 s")
            .arg(double(m_limits.connectTimeout.count()) / 1000.0);
    case CURLE_PEER_FAILED_VERIFICATION: {
        static const QLatin1StringView prefix("SSL certificate problem: ");
        if (detail.startsWith(prefix))
            detail.remove(0, prefix.size());
        return QStringLiteral("the server's certificate is not trusted: %1").arg(detail);
    }
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("the secure connection failed: %1").arg(detail);
    case CURLE_PROXY:
        return QStringLiteral("the proxy refused: %1").arg(detail);
    case CURLE_OUT_OF_MEMORY:
        return QStringLiteral("out of memory");
    default:
        return detail;
    }
}

void HttpFetch::finish(FetchResult result)
{
    if (m_finished)
        return;
    m_finished = true;
    Outcome outcome{std::move(result), {}};
    FetchResponse& response = outcome.response;
    if (m_head && m_head->status > 0) {
        const Head& head = *m_head;
        response.status = head.status;
        response.finalAddress = m_url.toString();
        response.notModified = head.status == 304 && outcome.result.ok();
        response.etag = head.etag;
        response.lastModified = head.lastModified;
        if (response.notModified) {
            if (response.etag.isEmpty())
                response.etag = m_options.etag;
            if (response.lastModified.isEmpty())
                response.lastModified = m_options.lastModified;
        }
        response.cacheControl = head.cacheControl;
        response.retryAfter = head.retryAfter;
        response.contentType = head.contentType;
        response.movedTo = m_movedTo;
    }
    if (outcome.result)
        qCInfo(lcFetch, "fetched %s: HTTP %d, %lld bytes", m_encodedUrl.constData(),
               response.status, qint64(outcome.result->size()));
    else
        qCInfo(lcFetch, "could not fetch %s: %s", m_encodedUrl.constData(),
               qPrintable(outcome.result.error()));
    // The connection goes back to the thread's cache, the cookies go.
    if (m_multi)
        m_multi->release(m_easy);
    else if (m_easy)
        curl_easy_cleanup(m_easy);
    m_easy = nullptr;
    m_body = QByteArray();
    const Done done = std::move(m_done);
    done(std::move(outcome));
}
