#pragma once

#include "core/Failure.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <memory>

class ArrivingBytes;
class FetchJob;
class HttpFetch;

// The bytes of a fetch, or one line, for people, saying why it failed.
using FetchResult = Result<QByteArray>;

// The copy a caller has already: a server that finds it current answers "not modified".
struct FetchOptions {
    QByteArray etag = {};         // sent as If-None-Match
    QByteArray lastModified = {}; // sent as If-Modified-Since
};

// What the server said beside the body, for the caller that decides when to ask again. Filled
// from the last answer of a fetch over HTTP, failed or not (a 429 or a 503 carries Retry-After);
// values as the server sent them.
struct FetchResponse {
    int status = 0;       // 0: no HTTP answer came (a local file, no connection)
    QString finalAddress; // where the body came from, after redirects
    // The server found the caller's copy current (304): the result is an empty body.
    bool notModified = false;
    // The validators to send next time; on "not modified", the ones sent when the server named
    // none.
    QByteArray etag;
    QByteArray lastModified;
    QByteArray cacheControl;
    QByteArray retryAfter;
    QByteArray contentType; // as sent; empty for a file or when the server sent none
    // Where the address has moved for good: the end of the redirects that are permanent (301,
    // 308) from the first one on; empty when the first answer was no permanent redirect.
    QString movedTo;
};

// Fetches the bytes at an address: http and https through libcurl, local paths and file: URLs
// from disk.
//
// A fetch has time limits (for the connection, for a download that stalls, for the whole), a
// size limit (the body as the document it becomes, compressed or not), and follows at most so
// many redirects, never from https down to http. Only a whole body counts: a body shorter than
// its Content-Length, a chunked body without its final chunk, or one whose connection broke, is
// a failed fetch. An HTTP error status is a failed fetch.
class DocumentLoader {
public:
    struct Limits {
        // The whole fetch, redirects included.
        std::chrono::milliseconds timeout{std::chrono::minutes(5)};
        // For a connection to be made (names looked up, TLS included).
        std::chrono::milliseconds connectTimeout{15000};
        // A download that moves fewer bytes a second than this for lowSpeedTime has stalled.
        int lowSpeedBytes = 1024;
        std::chrono::seconds lowSpeedTime{30};
        qint64 maxBytes = 64 * 1024 * 1024;
        int maxRedirects = 10;
    };

    // For tests, what stands in for the world: host names looked up in a list of
    // "host:port:address[,address...]" entries (an address of IPv6 in brackets) before the
    // system's resolver, and the certificates (PEM) trusted in place of the system's
    // authorities when not empty.
    struct TestNetwork {
        QStringList resolve = {};
        QByteArray trustedCertificates = {};
    };

    DocumentLoader();
    explicit DocumentLoader(Limits limits);
    ~DocumentLoader();
    DocumentLoader(const DocumentLoader&) = delete;
    DocumentLoader& operator=(const DocumentLoader&) = delete;

    // Starts a fetch and returns at once; the job says when it is done. The job belongs to
    // `parent`, or to the caller when there is none; deleting it cancels the fetch. A job runs
    // on the thread that started it.
    FetchJob* start(const QString& address, QObject* parent = nullptr,
                    const FetchOptions& options = {});

    // The same, waiting for the result: while a network fetch waits, the thread keeps running
    // its timers and painting (user input stays queued until later). A fetch on a thread of its
    // own can be called off from another one through `cancelled`; it then ends within a few
    // hundredths of a second, failed. `response`, when given, receives what the server said.
    FetchResult fetch(const QString& address, const std::atomic_bool* cancelled = nullptr,
                      const FetchOptions& options = {}, FetchResponse* response = nullptr);

    void setLimits(const Limits& limits) { m_limits = limits; }
    void setTestNetwork(TestNetwork network) { m_network = std::move(network); }

private:
    Limits m_limits;
    TestNetwork m_network;
};

// One fetch under way. finished() comes once, from the event loop, never from within start();
// a cancelled job never sends it.
class FetchJob : public QObject {
    Q_OBJECT
public:
    ~FetchJob() override;

    bool isFinished() const { return m_finished; }
    const FetchResult& result() const { return m_result; }
    // The result, moved out, so the body is not copied.
    FetchResult takeResult() { return std::move(m_result); }
    // What the server said, once finished.
    const FetchResponse& response() const { return m_response; }
    // The web address last asked, after redirects; empty for a file.
    QUrl address() const { return QUrl(m_response.finalAddress); }
    // The answer's Content-Type as sent; empty for a file or when the server sent none.
    const QByteArray& contentType() const { return m_response.contentType; }

    // Stops the fetch: nothing more is read, and finished() does not come.
    void cancel();
    // A fetch over the network hands the body's bytes to `arriving` as they come, so that a
    // reading can go along with the download; true when it will. The caller ends `arriving`
    // once the job has finished, with the body or as failed.
    bool streamBodyTo(std::shared_ptr<ArrivingBytes> arriving);

Q_SIGNALS:
    void finished();

private:
    friend class DocumentLoader;
    FetchJob(const DocumentLoader::Limits& limits, QObject* parent);

    void startFile(const QString& path);
    void startNetwork(const QString& address, const FetchOptions& options,
                      const DocumentLoader::TestNetwork& network);
    void finishWith(FetchResult result);
    void fail(const QString& why);

    DocumentLoader::Limits m_limits;
    std::unique_ptr<HttpFetch> m_http;
    QTimer m_deadline;
    bool m_finished = false;
    bool m_cancelled = false;
    FetchResult m_result = failed(QStringLiteral("the fetch has not finished"));
    FetchResponse m_response;
};
