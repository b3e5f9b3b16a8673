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

// A small HTTP/1.1 server on 127.0.0.1 for tests: fixed answers by path, redirects, error statuses, bodies cut short, endless bodies, answers held back until the test
// releases them. It records every request line it receives.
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
    };

    explicit LoopbackHttpServer(QObject* parent = nullptr);

    // The base address, "http://127.0.0.1:<port>".
    QString base() const;
    QString url(const QString& path) const { return base() + path; }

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

    // Body bytes written for endless answers so far.
    qint64 endlessBytesSent() const { return m_endlessBytes; }

    // Request targets received so far ("/feed.xml?x=1"), oldest first.
    const QStringList& requests() const { return m_requests; }
    int count(const QString& target) const { return int(m_requests.count(target)); }

Q_SIGNALS:
    // A request has arrived (and, unless its answer is held, been answered).
    void requestReceived(const QString& target);

private:
    void handle(class QTcpSocket* socket);
    void send(QTcpSocket* socket, const Answer& a);
    void keepSending(QTcpSocket* socket, const QByteArray& block);
    Answer find(const QString& target) const;

    QTcpServer m_server;
    QHash<QString, Answer> m_answers;
    QStringList m_requests;
    QList<QPair<QString, QPointer<QTcpSocket>>> m_held;
    qint64 m_endlessBytes = 0;
};
