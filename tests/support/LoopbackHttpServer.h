#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>

// A small HTTP/1.1 server on 127.0.0.1 for tests: fixed answers by path, slow answers,
// redirects, error statuses. It records every request line it receives.
class LoopbackHttpServer : public QObject {
    Q_OBJECT
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/rss+xml";
        QList<QPair<QByteArray, QByteArray>> headers;
        int delayMs = 0;   // wait before answering at all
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

    // Request targets received so far ("/feed.xml?x=1"), oldest first.
    const QStringList& requests() const { return m_requests; }
    int count(const QString& target) const { return int(m_requests.count(target)); }

private:
    void handle(class QTcpSocket* socket);
    Answer find(const QString& target) const;

    QTcpServer m_server;
    QHash<QString, Answer> m_answers;
    QStringList m_requests;
};
