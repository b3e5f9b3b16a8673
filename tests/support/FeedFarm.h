#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTcpServer>

class QTcpSocket;
class QTimer;

// Many feeds on one HTTP/1.1 server on 127.0.0.1, for refresh tests and benchmarks: feed n is
// at /feed/<n>.xml and lists its items newest first. Connections stay open between requests.
// A feed answers as a polite server does (200 with ETag and Last-Modified, 304 when the
// request's validators still hold) unless it is told to answer otherwise. The farm counts what
// it was asked and keeps the headers of each feed's last request.
class FeedFarm : public QObject {
    Q_OBJECT
public:
    enum class Mode {
        Normal,       // 200, or 304 for a request whose If-None-Match or If-Modified-Since holds
        NoValidators, // 200 every time, without ETag or Last-Modified
        NotFound,     // 404
        TooMany,      // 429 with Retry-After: `retryAfter`
        Unavailable,  // 503, with Retry-After when `retryAfter` is set
        Moved,        // `movedStatus` (301 or 308) to `movedTo`
        Slow,         // 200 in pieces of `slowBytes` every `slowMilliseconds`
        Never,        // no answer until release() (a test that never releases it: none at all)
    };
    struct Behaviour {
        Mode mode = Mode::Normal;
        QByteArray retryAfter;
        int movedStatus = 301;
        QString movedTo; // an address, or a path on this farm
        int slowBytes = 256;
        int slowMilliseconds = 20;
        QByteArray cacheControl; // sent with 200 and 304 when set
    };
    struct Counts {
        int requests = 0;
        int conditional = 0;  // requests with If-None-Match or If-Modified-Since
        int notModified = 0;  // 304s sent
        int full = 0;         // 200s sent
        int connections = 0;  // connections accepted
        int inFlight = 0;     // requests received, not yet answered in full
        int maxInFlight = 0;
    };

    // `feeds` feeds of `items` items each.
    explicit FeedFarm(int feeds = 0, int items = 30, QObject* parent = nullptr);
    ~FeedFarm() override;

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    QString base() const;
    QString path(int feed) const;
    QString url(int feed) const { return base() + path(feed); }
    int feedCount() const { return int(m_feeds.size()); }

    // Adds a feed of `items` items; returns its number.
    int addFeed(int items);
    // Puts `count` new items at the top of feed n: its ETag and Last-Modified change.
    void addItems(int feed, int count);
    // The title of item `index` (0 = oldest) of feed n.
    static QString itemTitle(int feed, int index);
    // A line such as "<ttl>120</ttl>" written into feed n's channel.
    void setChannelExtra(int feed, const QByteArray& xml);
    // Feed n's document as it is answered now.
    QByteArray document(int feed) const;

    void setBehaviour(int feed, const Behaviour& behaviour);
    void setMode(int feed, Mode mode);
    // Sends the answers held back for feed n (Never), and answers it at once from then on.
    void release(int feed);

    const Counts& counts() const { return m_counts; }
    int requestsFor(int feed) const { return m_requestsPerPath.value(path(feed)); }
    // The headers of the latest request for feed n, names in lower case.
    QHash<QByteArray, QByteArray> lastRequestHeaders(int feed) const
    {
        return m_lastHeaders.value(path(feed));
    }
    void resetCounts();

Q_SIGNALS:
    void requestReceived(const QString& path);
    void answered(const QString& path, int status);

private:
    struct FeedData {
        int items = 0;
        int version = 1;
        QDateTime lastModified;
        QByteArray extra;
        Behaviour behaviour;
    };
    struct Request {
        QString path;
        QHash<QByteArray, QByteArray> headers;
        bool keepAlive = true;
    };

    void accept();
    void readFrom(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const Request& request);
    void respond(QTcpSocket* socket, int status, const QList<QByteArray>& headers,
                 const QByteArray& body, bool keepAlive);
    void dribble(QTcpSocket* socket, QByteArray bytes, int piece, int milliseconds,
                 bool keepAlive);
    void done(QTcpSocket* socket, bool keepAlive);
    int feedOf(const QString& path) const;
    QByteArray etagOf(int feed) const;

    QTcpServer m_server;
    QList<FeedData> m_feeds;
    Counts m_counts;
    QHash<QString, int> m_requestsPerPath;
    QHash<QString, QHash<QByteArray, QByteArray>> m_lastHeaders;
    QList<QPair<Request, QPointer<QTcpSocket>>> m_held;
};
