/*
 * Keeps each feed's saved state, server key and running, asked and removed flags in a hash by
 * address, with running counts overall and per server and the per-server pauses that Retry-After
 * sets. takeDue() marks the due feeds running and counts them. succeeded() or failed() must follow
 * for each, and both go through finish(), which gives the slot back and drops a feed removed
 * meanwhile. New due times come from baseWait() through schedule(), which adds random spread and
 * then moves the time out of skipped hours and days.
 */
#include "refresh/RefreshScheduler.h"

#include <QUrl>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// An invalid time counts as absent, so the other one wins, and two invalid ones give invalid;
// readyAt() relies on this so that a server with no pause leaves the feed's due time as it is.
QDateTime later(const QDateTime& a, const QDateTime& b)
{
    if (!a.isValid())
        return b;
    if (!b.isValid())
        return a;
    return std::max(a, b);
}

} // namespace

// For example " 90 " gives 90 minutes, "3" is raised to MinimumInterval (5), "0" turns background
// refreshing off, and "-1" or "abc" give the default of 60.
std::chrono::minutes RefreshScheduler::intervalFromSetting(const QString& text)
{
    const Settings defaults;
    bool ok = false;
    const int minutes = text.trimmed().toInt(&ok);
    if (!ok || minutes < 0)
        return defaults.interval;
    if (minutes == 0)
        return 0min;
    return std::max(std::chrono::minutes(minutes), MinimumInterval);
}

namespace {

QString numbers(const QList<int>& values)
{
    QStringList texts;
    for (int v : values)
        texts.append(QString::number(v));
    return texts.join(u',');
}

// Keeps the first occurrence of each in-range value, in order, skipping empty parts and
// non-numbers: "3,,25,3,7" with 0 to 23 gives 3,7.
QList<int> numbersOf(QStringView text, int lowest, int highest)
{
    QList<int> values;
    for (QStringView part : text.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int v = part.toInt(&ok);
        if (ok && v >= lowest && v <= highest && !values.contains(v))
            values.append(v);
    }
    return values;
}

} // namespace

// Only fields that differ from their defaults are written, so a default state gives empty text;
// nextDue is never written here.
QString RefreshScheduler::notesOf(const FeedState& state)
{
    QStringList words;
    if (state.hints.interval.count() > 0)
        words.append(QStringLiteral("interval=%1").arg(state.hints.interval.count()));
    if (state.maxAge.count() > 0)
        words.append(QStringLiteral("max-age=%1").arg(state.maxAge.count()));
    if (state.failures > 0)
        words.append(QStringLiteral("failures=%1").arg(state.failures));
    if (!state.hints.skipHours.isEmpty())
        words.append(QStringLiteral("skip-hours=") + numbers(state.hints.skipHours));
    if (!state.hints.skipDays.isEmpty())
        words.append(QStringLiteral("skip-days=") + numbers(state.hints.skipDays));
    return words.join(u' ');
}

// A word without '=' or starting with it is skipped. Non-numbers and values of zero or less leave
// the defaults. failures is capped at 30, as failed() caps it. An empty skip list parses to an
// empty list.
RefreshScheduler::FeedState RefreshScheduler::fromNotes(const QString& notes)
{
    FeedState state;
    for (QStringView word : QStringView(notes).split(u' ', Qt::SkipEmptyParts)) {
        const qsizetype equals = word.indexOf(u'=');
        if (equals <= 0)
            continue;
        const QStringView name = word.left(equals);
        const QStringView value = word.mid(equals + 1);
        bool ok = false;
        const qint64 number = value.toLongLong(&ok);
        if (name == u"interval" && ok && number > 0)
            state.hints.interval = std::chrono::seconds(number);
        else if (name == u"max-age" && ok && number > 0)
            state.maxAge = std::chrono::seconds(number);
        else if (name == u"failures" && ok && number > 0)
            state.failures = int(std::min<qint64>(number, 30));
        else if (name == u"skip-hours")
            state.hints.skipHours = numbersOf(value, 0, 23);
        else if (name == u"skip-days")
            state.hints.skipDays = numbersOf(value, 1, 7);
    }
    return state;
}

// A fixed seed makes the random spread repeat from run to run, as tests need; without one the
// engine is seeded from std::random_device.
RefreshScheduler::RefreshScheduler(Settings settings, Clock clock, std::optional<quint32> seed)
    : m_settings(settings)
    , m_clock(std::move(clock))
    , m_random(seed ? *seed : std::random_device{}())
{
}

QString RefreshScheduler::serverOf(const QString& address)
{
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return {};
    const int port = url.port(scheme == u"https" ? 443 : 80);
    return scheme + QStringLiteral("://") + url.host().toLower() + u':' + QString::number(port);
}

bool RefreshScheduler::contains(const QString& address) const
{
    const auto it = m_feeds.constFind(address);
    return it != m_feeds.cend() && !it->removed;
}

QStringList RefreshScheduler::feeds() const
{
    QStringList addresses;
    for (auto it = m_feeds.cbegin(); it != m_feeds.cend(); ++it) {
        if (!it->removed)
            addresses.append(it.key());
    }
    return addresses;
}

// Re-adding a feed whose fetch is still running with its removed flag set clears the flag, so
// finish() keeps it; the given state is ignored then.
void RefreshScheduler::addFeed(const QString& address, const FeedState& state)
{
    if (const auto it = m_feeds.find(address); it != m_feeds.end()) {
        it->removed = false;
        return;
    }
    Feed feed;
    feed.state = state;
    feed.server = serverOf(address);
    m_feeds.insert(address, feed);
}

void RefreshScheduler::removeFeed(const QString& address)
{
    const auto it = m_feeds.find(address);
    if (it == m_feeds.end())
        return;
    // A fetch under way keeps its slot until its outcome arrives.
    if (it->running)
        it->removed = true;
    else
        m_feeds.erase(it);
}

// Works from a snapshot of feeds(), since removeFeed() erases entries; feeds() leaves out entries
// already marked removed, so they are not removed twice.
void RefreshScheduler::setFeeds(const QStringList& addresses)
{
    const QStringList known = feeds();
    for (const QString& address : known) {
        if (!addresses.contains(address))
            removeFeed(address);
    }
    for (const QString& address : addresses)
        addFeed(address);
}

void RefreshScheduler::refreshNow(const QString& address)
{
    const auto it = m_feeds.find(address);
    // A running feed is not marked, because takeDue() clears the mark when it starts a fetch; a
    // request made during a fetch is dropped.
    if (it != m_feeds.end() && !it->running && !it->removed)
        it->asked = true;
}

void RefreshScheduler::refreshAllNow()
{
    for (Feed& feed : m_feeds) {
        if (!feed.running)
            feed.asked = true;
    }
}

// An asked feed, or one with no due time yet, is given the epoch so it is due at once. With
// background refreshing off, an unasked feed is never due. The server's pause can still push
// either later.
QDateTime RefreshScheduler::readyAt(const Feed& feed) const
{
    QDateTime due;
    if (feed.asked)
        due = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    else if (!backgroundEnabled())
        return {};
    else if (feed.state.nextDue.isValid())
        due = feed.state.nextDue;
    else
        due = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    return later(due, m_heldUntil.value(feed.server));
}

// Ties in due time fall back to address order through the pair comparison. A feed whose server is
// full is skipped, but later feeds of other servers may still start; the overall limit ends the
// pass.
QStringList RefreshScheduler::takeDue()
{
    const QDateTime now = m_clock();
    QList<std::pair<QDateTime, QString>> ready;
    for (auto it = m_feeds.cbegin(); it != m_feeds.cend(); ++it) {
        if (it->running)
            continue;
        const QDateTime at = readyAt(*it);
        if (at.isValid() && at <= now)
            ready.append({at, it.key()});
    }
    std::sort(ready.begin(), ready.end());

    QStringList started;
    for (const auto& [at, address] : std::as_const(ready)) {
        if (m_running >= m_settings.maxRunning)
            break;
        Feed& feed = m_feeds[address];
        if (!feed.server.isEmpty() && m_runningPerServer.value(feed.server) >= m_settings.maxPerServer)
            continue;
        feed.running = true;
        feed.asked = false;
        ++m_running;
        if (!feed.server.isEmpty())
            ++m_runningPerServer[feed.server];
        started.append(address);
    }
    return started;
}

// Only pauses still in the future count. Clearing the mark makes the feed fall back to its
// schedule, which readyAt() still holds until the pause ends.
QStringList RefreshScheduler::takeHeldAsked()
{
    const QDateTime now = m_clock();
    QStringList held;
    for (auto it = m_feeds.begin(); it != m_feeds.end(); ++it) {
        if (!it->asked || it->running)
            continue;
        const QDateTime until = m_heldUntil.value(it->server);
        if (until.isValid() && until > now) {
            it->asked = false;
            held.append(it.key());
        }
    }
    std::sort(held.begin(), held.end());
    return held;
}

std::optional<QDateTime> RefreshScheduler::nextWakeUp() const
{
    // A feed that waits only for a free slot is started when a running fetch ends, which the
    // owner hears of anyway.
    if (m_running >= m_settings.maxRunning)
        return std::nullopt;
    // Feeds whose server is full are left out for the same reason as the slot limit. The earliest
    // time may already be past, meaning takeDue() has work now.
    std::optional<QDateTime> earliest;
    for (const Feed& feed : m_feeds) {
        if (feed.running)
            continue;
        if (!feed.server.isEmpty() && m_runningPerServer.value(feed.server) >= m_settings.maxPerServer)
            continue;
        const QDateTime at = readyAt(feed);
        if (at.isValid() && (!earliest || at < *earliest))
            earliest = at;
    }
    return earliest;
}

bool RefreshScheduler::isRunning(const QString& address) const
{
    const auto it = m_feeds.constFind(address);
    return it != m_feeds.cend() && it->running;
}

std::optional<RefreshScheduler::FeedState> RefreshScheduler::state(const QString& address) const
{
    const auto it = m_feeds.constFind(address);
    if (it == m_feeds.cend())
        return std::nullopt;
    return it->state;
}

QDateTime RefreshScheduler::nextRefresh(const QString& address) const
{
    const auto it = m_feeds.constFind(address);
    if (it == m_feeds.cend())
        return {};
    const QDateTime at = readyAt(*it);
    // A due time already past is shown as now.
    return at.isValid() ? std::max(at, m_clock()) : at;
}

QDateTime RefreshScheduler::serverHeldUntil(const QString& address) const
{
    const QDateTime until = m_heldUntil.value(serverOf(address));
    return until.isValid() && until > m_clock() ? until : QDateTime();
}

// The longer of the feed's interval and max-age, capped at Cap, and never below the user's
// interval. With a 60-minute interval, a 7200 s ttl and max-age=600, the wait is 7200 s.
std::chrono::seconds RefreshScheduler::baseWait(const Feed& feed) const
{
    const std::chrono::seconds hint =
        std::min<std::chrono::seconds>(std::max(feed.state.hints.interval, feed.state.maxAge), Cap);
    return std::max<std::chrono::seconds>(m_settings.interval, hint);
}

// The spread is a random share of the wait, drawn from 0 up to spread. The total never goes past
// the larger of the wait and the ceiling, so a wait already at a day gets no spread. For example,
// a 3600 s wait with a draw of 0.05 adds 180 s.
QDateTime RefreshScheduler::schedule(const Feed& feed, std::chrono::seconds wait) const
{
    std::uniform_real_distribution<double> share(0.0, std::max(0.0, m_settings.spread));
    const auto spread = std::chrono::seconds(qint64(double(wait.count()) * share(m_random)));
    const std::chrono::seconds ceiling = std::max<std::chrono::seconds>(Cap, baseWait(feed));
    const std::chrono::seconds total = std::min(wait + spread, std::max(wait, ceiling));
    return outsideSkipped(m_clock().addSecs(total.count()), feed.state.hints);
}

// Steps to the start of each next hour until neither the hour nor the weekday is skipped. With
// skipHours 0 to 5, 02:30 UTC becomes 06:00. After 192 hours with nothing free, the first time is
// kept.
QDateTime RefreshScheduler::outsideSkipped(QDateTime when, const FeedHints& hints) const
{
    if (hints.skipHours.isEmpty() && hints.skipDays.isEmpty())
        return when;
    when = when.toUTC();
    const QDateTime asked = when;
    // A week of hours covers every combination; a feed that skips them all is read anyway.
    for (int hour = 0; hour < 24 * 8; ++hour) {
        if (!hints.skipHours.contains(when.time().hour())
            && !hints.skipDays.contains(when.date().dayOfWeek()))
            return when;
        when = QDateTime(when.date(), QTime(when.time().hour(), 0), Qt::UTC).addSecs(3600);
    }
    return asked;
}

// Called for feeds that were not running, this returns false and changes no counts; a server whose
// count drops to zero loses its entry so the hash does not grow.
bool RefreshScheduler::finish(const QString& address)
{
    const auto it = m_feeds.find(address);
    if (it == m_feeds.end() || !it->running)
        return false;
    it->running = false;
    --m_running;
    if (!it->server.isEmpty() && --m_runningPerServer[it->server] <= 0)
        m_runningPerServer.remove(it->server);
    if (it->removed) {
        m_feeds.erase(it);
        return false;
    }
    return true;
}

// Without hints (304) the previous ones stay, but a missing max-age resets it to zero. With
// background refreshing off, nextDue becomes invalid, so only a request starts the feed again.
void RefreshScheduler::succeeded(const QString& address, const std::optional<FeedHints>& document,
                                 std::optional<std::chrono::seconds> maxAge)
{
    if (!finish(address))
        return;
    Feed& feed = m_feeds[address];
    feed.state.failures = 0;
    if (document)
        feed.state.hints = *document;
    feed.state.maxAge = maxAge.value_or(0s);
    feed.state.nextDue = backgroundEnabled() ? schedule(feed, baseWait(feed)) : QDateTime();
}

// The pause is recorded before finish(), so it holds the server even when the feed was removed
// meanwhile. It is capped at a day from now, and later() keeps the longer of an old and a new
// pause.
void RefreshScheduler::failed(const QString& address, int status, QStringView retryAfter)
{
    const QDateTime now = m_clock();
    const QString server = serverOf(address);
    if ((status == 429 || status == 503) && !server.isEmpty()) {
        if (std::optional<QDateTime> until = HttpHints::retryAfter(retryAfter, now)) {
            // A server may ask for a pause, not for the feed to be given up.
            *until = std::min(*until, now.addSecs(std::chrono::seconds(Cap).count()));
            if (*until > now)
                m_heldUntil[server] = later(m_heldUntil.value(server), *until);
        }
    }

    if (!finish(address))
        return;
    Feed& feed = m_feeds[address];
    feed.state.failures = std::min(feed.state.failures + 1, 30);
    if (!backgroundEnabled()) {
        feed.state.nextDue = QDateTime();
        return;
    }
    const std::chrono::seconds base = baseWait(feed);
    const std::chrono::seconds ceiling = std::max<std::chrono::seconds>(Cap, base);
    std::chrono::seconds wait = base;
    // The base wait is doubled once per failure in a row until it reaches the ceiling. A 1-hour
    // base after 3 failures waits 8 hours. After 5 failures it would be 32 hours, so the day
    // ceiling applies.
    for (int i = 0; i < feed.state.failures && wait < ceiling; ++i)
        wait *= 2;
    feed.state.nextDue = schedule(feed, std::min(wait, ceiling));
}
