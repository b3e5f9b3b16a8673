#pragma once

#include "core/Failure.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <chrono>

class FetchJob;
class HttpExchange;

// The bytes of a fetch, or one line, for people, saying why it failed.
using FetchResult = Result<QByteArray>;

// Fetches the bytes at an address: http and https over HTTP/1.1, local paths and file: URLs
// from disk.
//
// A fetch has a time limit, a size limit (the body as the document it becomes, compressed or
// not) and follows at most so many redirects, never from https down to http. Only a whole body
// counts: a body shorter than its Content-Length, or a chunked body without its final chunk, is
// a failed fetch. An HTTP error status is a failed fetch.
class DocumentLoader {
public:
    struct Limits {
        std::chrono::milliseconds timeout{30000};
        qint64 maxBytes = 64 * 1024 * 1024;
        int maxRedirects = 10;
    };

    DocumentLoader();
    explicit DocumentLoader(Limits limits);
    ~DocumentLoader();
    DocumentLoader(const DocumentLoader&) = delete;
    DocumentLoader& operator=(const DocumentLoader&) = delete;

    // Starts a fetch and returns at once; the job says when it is done. The job belongs to
    // `parent`, or to the caller when there is none; deleting it cancels the fetch.
    FetchJob* start(const QString& address, QObject* parent = nullptr);

    // The same, waiting for the result: while a network fetch waits, the thread keeps running
    // its timers and painting (user input stays queued until later). A fetch on a thread of its
    // own can be called off from another one through `cancelled`; it then ends within a few
    // hundredths of a second, failed.
    FetchResult fetch(const QString& address, const std::atomic_bool* cancelled = nullptr);

    void setLimits(const Limits& limits) { m_limits = limits; }

private:
    Limits m_limits;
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

    // Stops the fetch: nothing more is read, and finished() does not come.
    void cancel();

    // The web address last asked, after redirects; empty for a file.
    const QUrl& address() const { return m_url; }
    // The answer's Content-Type as sent; empty for a file or when the server sent none.
    const QByteArray& contentType() const { return m_contentType; }

Q_SIGNALS:
    void finished();

private:
    friend class DocumentLoader;
    FetchJob(const DocumentLoader::Limits& limits, QObject* parent);

    void startFile(const QString& path);
    void startNetwork(const QUrl& url);
    void exchangeDone();
    void finishWith(FetchResult result);
    void fail(const QString& why);

    DocumentLoader::Limits m_limits;
    QUrl m_url;
    QByteArray m_contentType;
    int m_redirectsLeft = 0;
    HttpExchange* m_exchange = nullptr;
    QTimer m_deadline;
    bool m_finished = false;
    bool m_cancelled = false;
    FetchResult m_result = failed(QStringLiteral("the fetch has not finished"));
};
