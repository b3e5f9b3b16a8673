/*
 * Serves numbered RSS feeds over HTTP from a local listening socket, reading one request at a time
 * from each accepted connection and answering it according to that feed's behaviour. readFrom()
 * parses a request head, counts it, and then either holds it (Never) or passes it to answer().
 * answer() picks a status and writes through respond() or, for Slow, dribble(); both end in
 * done(), which frees the connection and schedules the next buffered request. Per-connection state
 * lives in two socket properties, the unread bytes and a busy flag, and the busy flag keeps
 * m_counts.inFlight in step across done() and a disconnect.
 */
#include "support/FeedFarm.h"

#include <QLocale>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

// Per connection: bytes not yet read as a request, and whether an answer is still going out
// (a connection answers its requests in order, one at a time).
constexpr const char* BufferProperty = "farmBuffer";
constexpr const char* BusyProperty = "farmBusy";

// Formats in the C locale so day and month names come out in English whatever the system locale
// is; the time is converted to UTC first, since the text always ends in GMT.
QByteArray httpDate(const QDateTime& time)
{
    return QLocale::c()
        .toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
        .toLatin1();
}

// Reads a date in the same format httpDate() writes; any other form gives an invalid QDateTime,
// which answer() treats as no usable validator. The result is marked UTC because the parsed text
// names GMT, not the local zone.
QDateTime parseHttpDate(const QByteArray& text)
{
    QDateTime time = QLocale::c().toDateTime(QString::fromLatin1(text.trimmed()),
                                             QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
    time.setTimeSpec(Qt::UTC);
    return time;
}

// Reason phrases for the statuses this farm sends; any other code goes out with the word Status.
QByteArray reasonFor(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 304:
        return "Not Modified";
    case 308:
        return "Permanent Redirect";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Item titles go into XML text, so characters such as & and < are escaped before the UTF-8 bytes
// are appended.
QByteArray escaped(const QString& text)
{
    return text.toHtmlEscaped().toUtf8();
}

} // namespace

// Port 0 lets the system pick a free port; base() and port() read it back from the server
// afterwards. Feeds are numbered from 0 in the order addFeed() creates them.
FeedFarm::FeedFarm(int feeds, int items, QObject* parent)
    : QObject(parent)
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &FeedFarm::accept);
    for (int i = 0; i < feeds; ++i)
        addFeed(items);
}

FeedFarm::~FeedFarm() = default;

QString FeedFarm::base() const
{
    // Built from the port chosen at listen time; every link inside document() starts with it.
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

QString FeedFarm::path(int feed) const
{
    // The same form feedOf() parses back; no range check is made here, so any number gives a path.
    return QStringLiteral("/feed/%1.xml").arg(feed);
}

int FeedFarm::addFeed(int items)
{
    FeedData feed;
    feed.items = items;
    // Whole seconds, as HTTP dates have no more; a little in the past, so that a validator
    // sent back within the same second still holds.
    feed.lastModified = QDateTime::fromSecsSinceEpoch(
        QDateTime::currentSecsSinceEpoch() - 3600 + m_feeds.size() % 60, Qt::UTC);
    // Each feed's time is shifted by its index modulo 60 seconds, so the third feed added (two
    // already present) is dated 3598 seconds back. The returned number is its index in m_feeds.
    m_feeds.append(feed);
    return int(m_feeds.size()) - 1;
}

void FeedFarm::addItems(int feed, int count)
{
    // Moves the feed one minute on and bumps its version, so both the ETag and the Last-Modified a
    // client saw before stop matching, and its next conditional request gets a 200.
    FeedData& data = m_feeds[feed];
    data.items += count;
    ++data.version;
    data.lastModified = data.lastModified.addSecs(60);
}

QString FeedFarm::itemTitle(int feed, int index)
{
    return QStringLiteral("Item %1 of feed %2").arg(index).arg(feed);
}

void FeedFarm::setChannelExtra(int feed, const QByteArray& xml)
{
    // Bumping the version changes the ETag, but lastModified stays, so a request that sends only
    // If-Modified-Since still gets 304 after the change.
    m_feeds[feed].extra = xml;
    ++m_feeds[feed].version;
}

QByteArray FeedFarm::etagOf(int feed) const
{
    // For feed 3 at version 2 this gives the quoted tag "f3-v2"; If-None-Match in answer() is
    // compared against exactly these bytes, quotes included.
    return "\"f" + QByteArray::number(feed) + "-v" + QByteArray::number(m_feeds[feed].version) +
           '"';
}

QByteArray FeedFarm::document(int feed) const
{
    const FeedData& data = m_feeds[feed];
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel>"
                     "<title>Feed " +
                     QByteArray::number(feed) + "</title><link>" + base().toUtf8() + "/</link>"
                     "<description>Feed number " + QByteArray::number(feed) + "</description>" +
                     data.extra + '\n';
    // Roughly 420 bytes per item, so the loop below seldom reallocates.
    xml.reserve(xml.size() + data.items * 420);
    // Counting down writes the newest item first. With 30 items, item 29 is dated 600 seconds
    // before lastModified and item 0 is dated 18000 seconds before it, ten minutes apart each.
    for (int i = data.items - 1; i >= 0; --i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray link = base().toUtf8() + "/item/" + QByteArray::number(feed) + '/' + n;
        const QDateTime published = data.lastModified.addSecs(qint64(i - data.items) * 600);
        xml += "<item><title>" + escaped(itemTitle(feed, i)) + "</title><link>" + link +
               "</link><guid>" + link + "</guid><pubDate>" + httpDate(published) +
               "</pubDate><description>&lt;p&gt;Item " + n +
               " says what happened, in a paragraph of some length so that the feed weighs "
               "about what a real one does; and one more sentence.&lt;/p&gt;</description>"
               "</item>\n";
    }
    xml += "</channel></rss>\n";
    return xml;
}

void FeedFarm::setBehaviour(int feed, const Behaviour& behaviour)
{
    m_feeds[feed].behaviour = behaviour;
}

void FeedFarm::setMode(int feed, Mode mode)
{
    m_feeds[feed].behaviour.mode = mode;
}

void FeedFarm::release(int feed)
{
    // Switching Never back to Normal first means requests arriving after this call go straight to
    // answer() instead of joining m_held.
    if (m_feeds[feed].behaviour.mode == Mode::Never)
        m_feeds[feed].behaviour.mode = Mode::Normal;
    const QString released = path(feed);
    // The held list is taken whole and rebuilt: entries for other feeds go back in their order,
    // while this feed's are answered. A socket that was deleted (null QPointer) or is no longer
    // connected is dropped without an answer.
    const auto held = std::exchange(m_held, {});
    for (const auto& [request, socket] : held) {
        if (request.path != released) {
            m_held.append({request, socket});
            continue;
        }
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            answer(socket, request);
    }
}

void FeedFarm::resetCounts()
{
    // inFlight is kept because done() and the disconnect handler still decrement it for answers
    // under way. maxInFlight restarts from that current value.
    const int inFlight = m_counts.inFlight;
    m_counts = Counts{};
    m_counts.inFlight = inFlight;
    m_counts.maxInFlight = inFlight;
    m_requestsPerPath.clear();
}

int FeedFarm::feedOf(const QString& path) const
{
    // For "/feed/12.xml" (12 characters) the middle is mid(6, 2), giving 12. A number that does
    // not parse or names no existing feed gives -1, which answer() turns into a 404.
    if (!path.startsWith(u"/feed/") || !path.endsWith(u".xml"))
        return -1;
    bool ok = false;
    const int n = path.mid(6, path.size() - 10).toInt(&ok);
    return ok && n >= 0 && n < m_feeds.size() ? n : -1;
}

void FeedFarm::accept()
{
    // Takes every pending connection in one go. Sockets are children of the farm and deleted later
    // on disconnect, which is what nulls the QPointer kept in m_held.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        ++m_counts.connections;
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // An answer still going out, or held, is no longer in flight.
            if (socket->property(BusyProperty).toBool()) {
                socket->setProperty(BusyProperty, false);
                --m_counts.inFlight;
            }
            socket->deleteLater();
        });
    }
}

void FeedFarm::readFrom(QTcpSocket* socket)
{
    // While busy, the bytes are left in the socket; done() checks bytesAvailable() and schedules
    // another read, so pipelined requests are answered in arrival order.
    if (socket->property(BusyProperty).toBool())
        return; // the next request waits until this answer is out
    QByteArray buffer = socket->property(BufferProperty).toByteArray() + socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    // An incomplete head is kept in the property until more bytes arrive; once a head is found,
    // only the bytes after its blank line stay.
    if (end < 0) {
        socket->setProperty(BufferProperty, buffer);
        return;
    }
    socket->setProperty(BufferProperty, buffer.mid(end + 4));

    // Lines split on LF still end in CR, which trimmed() removes from names and values. Header
    // names are lower-cased, so lookups use lower-case keys, and a repeated header keeps its last
    // value.
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    Request request;
    // The query is cut off, so a target of /feed/1.xml?x=1 is counted and answered as /feed/1.xml.
    request.path = QString::fromUtf8(requestLine.value(1)).section(u'?', 0, 0);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
    }
    const QByteArray connection = request.headers.value("connection").toLower();
    // HTTP/1.1 keeps the connection unless it says close; any other version keeps it only when it
    // asks for keep-alive.
    request.keepAlive = requestLine.value(2) == "HTTP/1.1" ? connection != "close"
                                                           : connection == "keep-alive";

    ++m_counts.requests;
    ++m_requestsPerPath[request.path];
    m_lastHeaders.insert(request.path, request.headers);
    if (request.headers.contains("if-none-match") || request.headers.contains("if-modified-since"))
        ++m_counts.conditional;
    // The busy flag and inFlight are raised before answering, since answer() may finish at once
    // through done(), which lowers both. A held request stays busy until it is released or the
    // client disconnects.
    socket->setProperty(BusyProperty, true);
    ++m_counts.inFlight;
    m_counts.maxInFlight = std::max(m_counts.maxInFlight, m_counts.inFlight);
    // With a direct connection, a slot can change the feed's behaviour here, and the change
    // applies to this very request, since the mode is read afterwards.
    Q_EMIT requestReceived(request.path);

    const int feed = feedOf(request.path);
    if (feed >= 0 && m_feeds[feed].behaviour.mode == Mode::Never)
        m_held.append({request, socket});
    else
        answer(socket, request);
}

void FeedFarm::answer(QTcpSocket* socket, const Request& request)
{
    // Unknown paths get a plain 404 that counts neither as full nor as not modified.
    const int feed = feedOf(request.path);
    if (feed < 0) {
        respond(socket, 404, {"Content-Type: text/plain"}, "not here", request.keepAlive);
        Q_EMIT answered(request.path, 404);
        return;
    }
    const FeedData& data = m_feeds[feed];
    const Behaviour& behaviour = data.behaviour;
    const QByteArray type = "Content-Type: application/rss+xml";
    int status = 200;
    switch (behaviour.mode) {
    case Mode::NotFound:
        status = 404;
        respond(socket, status, {"Content-Type: text/plain"}, "no such feed", request.keepAlive);
        break;
    case Mode::TooMany:
    case Mode::Unavailable: {
        status = behaviour.mode == Mode::TooMany ? 429 : 503;
        QList<QByteArray> headers{"Content-Type: text/plain"};
        if (!behaviour.retryAfter.isEmpty())
            headers.append("Retry-After: " + behaviour.retryAfter);
        respond(socket, status, headers, "come back later", request.keepAlive);
        break;
    }
    case Mode::Moved: {
        status = behaviour.movedStatus;
        // A movedTo starting with / is taken as a path on this farm and prefixed with base();
        // anything else is sent as given.
        const QString to =
            behaviour.movedTo.startsWith(u'/') ? base() + behaviour.movedTo : behaviour.movedTo;
        respond(socket, status, {"Location: " + to.toUtf8(), "Content-Type: text/plain"},
                "moved", request.keepAlive);
        break;
    }
    case Mode::NoValidators:
        // Without validators a request is never answered 304, and this 200 is not added to the
        // full count.
        respond(socket, 200, {type}, document(feed), request.keepAlive);
        break;
    case Mode::Normal:
    case Mode::Slow:
    case Mode::Never: {
        const QByteArray etag = etagOf(feed);
        QList<QByteArray> validators{"ETag: " + etag,
                                     "Last-Modified: " + httpDate(data.lastModified)};
        if (!behaviour.cacheControl.isEmpty())
            validators.append("Cache-Control: " + behaviour.cacheControl);
        // If-None-Match, when sent, decides alone.
        const QByteArray noneMatch = request.headers.value("if-none-match");
        const QByteArray since = request.headers.value("if-modified-since");
        bool unchanged = false;
        // Any comma-separated tag equal to the current ETag, or *, makes the feed unchanged. For
        // the date, lastModified 10:00:00 and If-Modified-Since 10:00:00 give 304, while after
        // addItems() lastModified is 10:01:00 and the answer is 200.
        if (!noneMatch.isEmpty()) {
            for (const QByteArray& tag : noneMatch.split(','))
                unchanged = unchanged || tag.trimmed() == etag || tag.trimmed() == "*";
        } else if (!since.isEmpty()) {
            const QDateTime sinceTime = parseHttpDate(since);
            unchanged = sinceTime.isValid() && data.lastModified <= sinceTime;
        }
        if (unchanged) {
            status = 304;
            ++m_counts.notModified;
            // A 304 carries the validators and any Cache-Control, but no Content-Type and no body.
            respond(socket, 304, validators, {}, request.keepAlive);
            break;
        }
        ++m_counts.full;
        validators.prepend(type);
        if (behaviour.mode == Mode::Slow) {
            // The whole response, head included, is built here and handed to dribble(), so the
            // client sees even the head arrive in pieces.
            QByteArray head = "HTTP/1.1 200 OK\r\n";
            const QByteArray body = document(feed);
            for (const QByteArray& header : std::as_const(validators))
                head += header + "\r\n";
            head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
            dribble(socket, head + body, behaviour.slowBytes, behaviour.slowMilliseconds,
                    request.keepAlive);
        } else {
            respond(socket, 200, validators, document(feed), request.keepAlive);
        }
        break;
    }
    }
    Q_EMIT answered(request.path, status);
}

void FeedFarm::respond(QTcpSocket* socket, int status, const QList<QByteArray>& headers,
                       const QByteArray& body, bool keepAlive)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonFor(status) + "\r\n";
    for (const QByteArray& header : headers)
        head += header + "\r\n";
    // A 304 has no body, so it gets no Content-Length; every other answer states the body's
    // length, zero included.
    if (status != 304)
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (!keepAlive)
        head += "Connection: close\r\n";
    // Head and body go in one write, after which done() frees the connection for its next request.
    socket->write(head + "\r\n" + body);
    done(socket, keepAlive);
}

void FeedFarm::dribble(QTcpSocket* socket, QByteArray bytes, int piece, int milliseconds,
                       bool keepAlive)
{
    // The timer is a child of the socket, so it goes with the socket if the client leaves first.
    // The remaining bytes live in a shared buffer that each tick shrinks. With 1000 bytes,
    // 256-byte pieces and 20 ms, the fourth tick writes the last 232 bytes, about 80 ms in, and
    // only then calls done().
    auto* timer = new QTimer(socket);
    timer->setInterval(milliseconds);
    auto rest = std::make_shared<QByteArray>(std::move(bytes));
    connect(timer, &QTimer::timeout, this, [this, socket, timer, rest, piece, keepAlive] {
        socket->write(rest->left(piece));
        rest->remove(0, piece);
        if (rest->isEmpty()) {
            timer->deleteLater();
            done(socket, keepAlive);
        }
    });
    timer->start();
}

void FeedFarm::done(QTcpSocket* socket, bool keepAlive)
{
    // The flag makes the decrement happen once per request: the disconnect handler checks the same
    // flag, so a close after done() does not count the request again.
    if (socket->property(BusyProperty).toBool()) {
        socket->setProperty(BusyProperty, false);
        --m_counts.inFlight;
    }
    // A connection that is not kept is closed and nothing more is read from it. Otherwise the next
    // read goes through the event loop, so the current answer() returns and emits answered()
    // before the next request on this connection is parsed.
    if (!keepAlive) {
        socket->disconnectFromHost();
        return;
    }
    // A request that came while this answer went out is answered next.
    if (!socket->property(BufferProperty).toByteArray().isEmpty() || socket->bytesAvailable() > 0)
        QTimer::singleShot(0, socket, [this, socket] { readFrom(socket); });
}
