#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <functional>

// A small HTTP/1.1 server on 127.0.0.1 for tests: fixed answers by path, answers held back
// until the test releases them, redirects, error statuses. It records every request line it
// receives.
class LoopbackHttpServer : public QObject {
    Q_OBJECT
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/rss+xml";
        QList<QPair<QByteArray, QByteArray>> headers;
        // Wait before answering at all, until release() (a test that never releases it has a
        // server that never answers).
        bool held = false;
        bool gzip = false; // send the body gzip-compressed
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

    // Sends the held answers of every request for path received so far, and answers later
    // requests for it at once.
    void release(const QString& path);

    // Request targets received so far ("/feed.xml?x=1"), oldest first.
    const QStringList& requests() const { return m_requests; }
    int count(const QString& target) const { return int(m_requests.count(target)); }

Q_SIGNALS:
    // A request has arrived (and, unless its answer is held, been answered).
    void requestReceived(const QString& target);

private:
    void handle(class QTcpSocket* socket);
    Answer find(const QString& target) const;

    QTcpServer m_server;
    QHash<QString, Answer> m_answers;
    QStringList m_requests;
    // Answers waiting for release(), by the path they answer.
    QMultiHash<QString, std::function<void()>> m_held;
};
