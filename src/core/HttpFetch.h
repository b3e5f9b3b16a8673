#pragma once

#include "core/ArrivingBytes.h"
#include "core/CurlMulti.h"
#include "core/DocumentLoader.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

// One fetch of an http or https address through curl, on the calling thread's CurlMulti.
//
// Redirects are followed here rather than by curl, one transfer of the same easy handle each
// (so its cookies and the thread's connections carry over), so that every new address is
// checked before anything is sent to it. The body is taken as it is expanded and counted
// against the size limit as it arrives.
class HttpFetch final : private CurlMulti::Transfer {
public:
    struct Outcome {
        FetchResult result;
        FetchResponse response;
    };
    // Called once, last thing: the fetch may be deleted from within.
    using Done = std::function<void(Outcome)>;

    HttpFetch(const DocumentLoader::Limits& limits, const FetchOptions& options,
              const DocumentLoader::TestNetwork& network, Done done);
    // Stops the fetch where it is; `done` does not come.
    ~HttpFetch();
    HttpFetch(const HttpFetch&) = delete;
    HttpFetch& operator=(const HttpFetch&) = delete;

    void start(const QUrl& url);
    // The body's bytes go to `arriving` too, as they come (see ArrivingBytes); ending it is the
    // caller's, who knows how the fetch ended.
    void streamBodyTo(std::shared_ptr<ArrivingBytes> arriving) { m_arriving = std::move(arriving); }

    // The size limit as people read it ("64 MiB").
    static QString sizeText(qint64 bytes);

private:
    struct Head;
    class StreamEnd;

    void transferDone(CURLcode code) override;
    bool startStep();
    void followRedirect();
    void finish(FetchResult result);
    void setProxyFor(const QUrl& url);
    bool headEnded();
    size_t takeBody(const char* data, size_t size);
    QString reasonFor(CURLcode code) const;
    QString tooLarge() const;
    QString compressedTooFar() const;

    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static size_t onBody(char* data, size_t size, size_t count, void* self);
    static int onDebug(CURL* easy, curl_infotype type, char* data, size_t size, void* self);

    DocumentLoader::Limits m_limits;
    FetchOptions m_options;
    DocumentLoader::TestNetwork m_network;
    Done m_done;
    QPointer<CurlMulti> m_multi;
    CURL* m_easy = nullptr;
    curl_slist* m_requestHeaders = nullptr;
    curl_slist* m_resolve = nullptr;
    QByteArray m_proxy;
    QByteArray m_proxyUser;
    QByteArray m_proxyPassword;
    QByteArray m_encodedUrl;
    char m_curlError[CURL_ERROR_SIZE] = {};

    QUrl m_url;
    int m_redirectsLeft = 0;
    QString m_movedTo;
    bool m_onlyPermanentRedirects = true;
    std::unique_ptr<Head> m_head;
    std::unique_ptr<StreamEnd> m_streamEnd;
    QByteArray m_body;
    std::shared_ptr<ArrivingBytes> m_arriving;
    qint64 m_skipped = 0;
    QString m_stoppedBecause;
    bool m_finished = false;
};
