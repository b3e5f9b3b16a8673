#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

// A small HTTP/1.1 server on 127.0.0.1 for tests: fixed answers by path, redirects, error
// statuses, bodies cut short, endless, paced or stalled bodies, answers held back until the test
// releases them, conditional answers and cookies; over TLS with the test certificate if asked.
// It records every request it receives and counts the connections it accepts.
class LoopbackHttpServer : public QObject {
    Q_OBJECT
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/rss+xml";
        QList<QPair<QByteArray, QByteArray>> headers;
        bool gzip = false; // send the body gzip-compressed
        // How the body is framed: by Content-Length (the body's own, or `declaredLength` when
        // that is 0 or more), in chunks, or by closing the connection after it.
        enum class Framing { Length, Chunked, UntilClose } framing = Framing::Length;
        qint64 declaredLength = -1;
        bool finalChunk = true; // with Chunked: end with the final chunk of size 0
        bool endless = false;   // after the body, repeat `body` for as long as the client reads
        // Answer only once release() is called for the path (a test that never releases it has
        // a server that never answers).
        bool held = false;
        // Sent as ETag and Last-Modified; a request whose If-None-Match or If-Modified-Since
        // names them is answered 304 without a body.
        QByteArray etag;
        QByteArray lastModified;
        // "name=value": a request without this cookie is sent back to the same address with
        // the cookie set.
        QByteArray cookie;
        // The body in pieces, this many bytes a second (0: at once).
        int bytesPerSecond = 0;
        // Send this many bytes of the body, then nothing more, keeping the connection open.
        qint64 stallAfter = -1;
        // Send this many bytes of the body, then reset the connection.
        qint64 resetAfter = -1;
    };

    enum class Security { Plain, Tls };

    explicit LoopbackHttpServer(QObject* parent = nullptr);
    // With Tls, the server speaks https with the certificate of tests/data/tls (for localhost
    // and 127.0.0.1, which nothing trusts unless told to: see certificate()).
    explicit LoopbackHttpServer(Security security, QObject* parent = nullptr);
    ~LoopbackHttpServer() override;

    // The base address, "http://127.0.0.1:<port>" (https with Tls).
    QString base() const;
    QString url(const QString& path) const { return base() + path; }
    quint16 port() const { return m_server->serverPort(); }
    // The test certificate (PEM) the Tls server shows.
    static QByteArray certificate();

    // Answers for a path; the query is part of the key when given ("/forecastrss?p=10001"),
    // otherwise a path matches whatever its query.
    void answer(const QString& path, const Answer& a);
    void answer(const QString& path, const QByteArray& body, int status = 200);
    void redirect(const QString& path, const QString& location, int status = 302);

    // Sends the answers held back for requests to this path, and answers later requests for it
    // at once.
    void release(const QString& path);
    // `data` as a gzip stream, as the server sends a body with `gzip` set.
    static QByteArray gzipped(const QByteArray& data);

    // Keeps connections open after an answer framed by its length or in chunks, for the next
    // request (off: every answer closes its connection).
    void setKeepAlive(bool on) { m_keepAlive = on; }

    // Body bytes written for endless answers so far.
    qint64 endlessBytesSent() const { return m_endlessBytes; }

    // Request targets received so far ("/feed.xml?x=1"), oldest first.
    const QStringList& requests() const { return m_requests; }
    int count(const QString& target) const { return int(m_requests.count(target)); }
    // The whole head of each request, in the same order.
    const QList<QByteArray>& requestHeads() const { return m_heads; }
    // The value of a field of the latest request's head; empty when it had none.
    QByteArray lastRequestField(const QByteArray& name) const;
    // Connections accepted so far.
    int connections() const { return m_connections; }

Q_SIGNALS:
    // A request has arrived (and, unless its answer is held, been answered).
    void requestReceived(const QString& target);

private:
    void accept();
    void handle(QTcpSocket* socket);
    void send(QTcpSocket* socket, const Answer& a, const QByteArray& requestHead);
    void writeBody(QTcpSocket* socket, const Answer& a, const QByteArray& payload, bool close);
    void pace(QTcpSocket* socket, const QByteArray& payload, int bytesPerSecond, bool close);
    void keepSending(QTcpSocket* socket, const QByteArray& block);
    Answer find(const QString& target) const;

    Security m_security = Security::Plain;
    std::unique_ptr<QTcpServer> m_server;
    QHash<QString, Answer> m_answers;
    QStringList m_requests;
    QList<QByteArray> m_heads;
    struct Held {
        QString target;
        QByteArray head;
        QPointer<QTcpSocket> socket;
    };
    QList<Held> m_held;
    qint64 m_endlessBytes = 0;
    int m_connections = 0;
    bool m_keepAlive = false;
};
