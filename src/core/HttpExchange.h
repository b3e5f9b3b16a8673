#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class QTcpSocket;

// One GET of an http or https address over HTTP/1.1: the request, the answer's head and, for an
// answer that is no redirect and no error, its whole body.
//
// The body counts only when it is whole: as long as its Content-Length says, or up to the final
// chunk of a chunked body, or up to the end of the connection when the answer has neither.
// Compressed bodies (gzip, deflate) are expanded here, so that the limit applies to what the
// document becomes. The socket's read buffer is bounded and the body is checked against the
// limit as each piece arrives, so an endless answer is cut off once it passes the limit.
class HttpExchange : public QObject {
    Q_OBJECT
public:
    struct Outcome {
        enum class Kind {
            Body,     // a whole body (status 2xx, or 3xx other than a redirect)
            Redirect, // 301, 302, 303, 307, 308: `location` as sent, possibly empty
            Failed,   // `error` says why
        };
        Kind kind = Kind::Failed;
        int status = 0;
        QByteArray location;
        QByteArray contentType; // as sent, empty when the answer has none
        QByteArray body;
        QString error;
    };

    HttpExchange(const QUrl& url, qint64 maxBytes, QObject* parent = nullptr);
    ~HttpExchange() override;

    void start();
    // Stops without a word: done() is not emitted.
    void abort();

    // What came of it, once done() was emitted.
    Outcome& outcome() { return m_outcome; }

    // The size limit as people read it ("64 MiB").
    static QString sizeText(qint64 bytes);

Q_SIGNALS:
    void done();

private:
    class BodyReader;

    void sendRequest();
    void readAvailable();
    void connectionEnded(const QString& socketError);
    bool takeHead();
    void finishWith(Outcome::Kind kind, const QString& error = {});
    void fail(const QString& error) { finishWith(Outcome::Kind::Failed, error); }

    QUrl m_url;
    qint64 m_maxBytes;
    QTcpSocket* m_socket = nullptr;
    bool m_viaHttpProxy = false;
    QByteArray m_proxyCredentials; // user:password for an http proxy that wants them
    QByteArray m_pending;          // bytes of the answer's head received so far
    bool m_headDone = false;
    bool m_finished = false;
    std::unique_ptr<BodyReader> m_body;
    Outcome m_outcome;
};
