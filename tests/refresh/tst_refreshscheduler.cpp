// When saved feeds fall due and how many fetches run at once, against a clock the test moves.

#include "refresh/RefreshScheduler.h"

#include <QtTest>

#include <random>

using namespace std::chrono_literals;

namespace {

// Monday, 1 January 2024, 10:00 UTC.
const QDateTime Start(QDate(2024, 1, 1), QTime(10, 0), Qt::UTC);

// Drives RefreshScheduler through its life without real waiting. A FakeClock hands the scheduler a
// function that reads the FakeClock's own now, so a test moves time by setting or advancing that
// value. Feeds are added or set, takeDue() starts the ones whose time has come and counts them as
// running, and succeeded() or failed() ends each fetch and sets its next due time. state(),
// nextRefresh() and nextWakeUp() report those times. Every test that builds a scheduler uses
// exact() except spreadIsSmallAndSeeded, and per-server limits rest on serverOf(), which groups
// addresses by scheme, host and port.
struct FakeClock {
    QDateTime now = Start;
    void advance(std::chrono::seconds by) { now = now.addSecs(by.count()); }
    RefreshScheduler::Clock clock()
    {
        // Captures this, so the FakeClock must outlive any scheduler given this function; each
        // test declares the clock before the scheduler.
        return [this] { return now; };
    }
};

// Sets no random spread, so the wait after a read is exactly the computed one and can be compared
// to the minute.
RefreshScheduler::Settings exact(std::chrono::minutes interval = 60min)
{
    RefreshScheduler::Settings settings;
    settings.interval = interval;
    settings.spread = 0;
    return settings;
}

// Minutes from the clock's time to the feed's next due time.
qint64 minutesToDue(const RefreshScheduler& scheduler, const QString& address,
                    const QDateTime& now)
{
    // Assumes the feed is present. The seconds are divided by 60 with truncation, so 3599 s reads
    // as 59.
    return now.secsTo(scheduler.state(address)->nextDue) / 60;
}

QString feed(int server, int n)
{
    // Feeds with the same server number share a host and so count against the same per-server
    // limit.
    return QStringLiteral("http://host%1.test/feed%2.xml").arg(server).arg(n);
}

} // namespace

class TestRefreshScheduler : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void intervalSetting_data();
    void intervalSetting();
    void waitAfterSuccess_data();
    void waitAfterSuccess();
    void notModifiedKeepsTheFeedsHints();
    void spreadIsSmallAndSeeded();
    void skipHoursAndDays_data();
    void skipHoursAndDays();
    void backoffDoublesAndResets_data();
    void backoffDoublesAndResets();
    void retryAfterHoldsTheWholeServer_data();
    void retryAfterHoldsTheWholeServer();
    void neverMoreThanTheLimits();
    void dueInOrderAndWakeUp();
    void askedRefreshes();
    void backgroundOff();
    void removedWhileRunning();
    void serverOf_data();
    void serverOf();
};

void TestRefreshScheduler::intervalSetting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("minutes");
    // The text is trimmed. Empty, negative or non-numeric text gives the default of 60, 0 turns
    // background refresh off, and 2 is raised to the minimum of 5.
    QTest::newRow("unset") << "" << 60;
    QTest::newRow("90") << " 90 " << 90;
    QTest::newRow("off") << "0" << 0;
    QTest::newRow("below the minimum") << "2" << 5;
    QTest::newRow("negative") << "-10" << 60;
    QTest::newRow("no number") << "hourly" << 60;
}

void TestRefreshScheduler::intervalSetting()
{
    QFETCH(QString, text);
    QFETCH(int, minutes);
    QCOMPARE(RefreshScheduler::intervalFromSetting(text).count(), minutes);
}

void TestRefreshScheduler::waitAfterSuccess_data()
{
    QTest::addColumn<int>("interval");    // minutes
    QTest::addColumn<int>("feedHint");    // minutes (ttl, sy)
    QTest::addColumn<int>("maxAge");      // seconds, -1: no header
    QTest::addColumn<int>("expected");    // minutes
    // The wait is the larger of the interval and each hint, with hints capped at 1440 minutes but
    // the interval not. For example, a max-age of 7200 s is 120 min and beats 60, while a 3-day
    // ttl is cut to 1440.
    QTest::newRow("the interval") << 60 << 0 << -1 << 60;
    QTest::newRow("a shorter ttl does not shorten") << 60 << 15 << -1 << 60;
    QTest::newRow("a longer ttl lengthens") << 60 << 180 << -1 << 180;
    QTest::newRow("a shorter max-age does not shorten") << 60 << 0 << 600 << 60;
    QTest::newRow("a longer max-age lengthens") << 60 << 0 << 2 * 3600 << 120;
    QTest::newRow("the longer of both hints") << 60 << 90 << 3 * 3600 << 180;
    QTest::newRow("a hint is capped at a day") << 60 << 3 * 24 * 60 << -1 << 24 * 60;
    QTest::newRow("max-age too") << 60 << 0 << 10 * 24 * 3600 << 24 * 60;
    QTest::newRow("the user's own long interval stays") << 48 * 60 << 0 << -1 << 48 * 60;
    QTest::newRow("the shortest interval") << 5 << 0 << -1 << 5;
}

void TestRefreshScheduler::waitAfterSuccess()
{
    QFETCH(int, interval);
    QFETCH(int, feedHint);
    QFETCH(int, maxAge);
    QFETCH(int, expected);
    FakeClock time;
    RefreshScheduler scheduler(exact(std::chrono::minutes(interval)), time.clock());
    const QString address = feed(1, 1);
    scheduler.addFeed(address);
    // A newly added feed is due at once.
    QCOMPARE(scheduler.takeDue(), QStringList{address});
    FeedHints hints;
    hints.interval = std::chrono::minutes(feedHint);
    scheduler.succeeded(address, hints,
                        maxAge < 0 ? std::nullopt : std::optional(std::chrono::seconds(maxAge)));
    QCOMPARE(minutesToDue(scheduler, address, time.now), expected);

    // Not a moment before.
    time.advance(std::chrono::minutes(expected) - 1s);
    QVERIFY(scheduler.takeDue().isEmpty());
    time.advance(1s);
    QCOMPARE(scheduler.takeDue(), QStringList{address});
}

void TestRefreshScheduler::notModifiedKeepsTheFeedsHints()
{
    FakeClock time;
    RefreshScheduler scheduler(exact(), time.clock());
    const QString address = feed(1, 1);
    scheduler.addFeed(address);
    scheduler.takeDue();
    FeedHints hints;
    hints.interval = 120min;
    scheduler.succeeded(address, hints);
    time.advance(120min);
    QCOMPARE(scheduler.takeDue(), QStringList{address});
    // A 304 carries no document: the ttl read last time still counts.
    scheduler.succeeded(address);
    QCOMPARE(minutesToDue(scheduler, address, time.now), 120);
}

void TestRefreshScheduler::spreadIsSmallAndSeeded()
{
    const auto dueTimes = [](quint32 seed) {
        FakeClock time;
        RefreshScheduler::Settings settings;
        // The limits are raised so all 50 feeds start in the one takeDue() call and are read at
        // the same instant.
        settings.maxRunning = 100;
        settings.maxPerServer = 100;
        RefreshScheduler scheduler(settings, time.clock(), seed);
        QList<qint64> seconds;
        for (int i = 0; i < 50; ++i)
            scheduler.addFeed(feed(1, i));
        for (const QString& address : scheduler.takeDue()) {
            scheduler.succeeded(address);
            seconds.append(time.now.secsTo(scheduler.state(address)->nextDue));
        }
        return seconds;
    };
    const QList<qint64> first = dueTimes(7);
    QCOMPARE(first.size(), 50);
    for (qint64 s : first)
        QVERIFY2(s >= 60 * 60 && s <= 66 * 60, qPrintable(QString::number(s)));
    // More than 40 distinct times among 50 feeds means the spread really separates feeds read
    // together.
    QVERIFY2(QSet<qint64>(first.begin(), first.end()).size() > 40, "feeds read together stay together");
    // The same seed reproduces the same waits and another seed changes them, so the spread follows
    // the seed given to the constructor.
    QCOMPARE(dueTimes(7), first);
    QVERIFY(dueTimes(8) != first);
}

void TestRefreshScheduler::skipHoursAndDays_data()
{
    QTest::addColumn<QList<int>>("skipHours");
    QTest::addColumn<QList<int>>("skipDays");
    QTest::addColumn<QDateTime>("expected");
    const auto at = [](int day, int hour, int minute = 0) {
        return QDateTime(QDate(2024, 1, day), QTime(hour, minute), Qt::UTC);
    };
    // Read at Monday 10:00, interval 60 min: due at 11:00.
    QTest::newRow("none") << QList<int>{} << QList<int>{} << at(1, 11);
    QTest::newRow("other hours") << QList<int>{3, 4} << QList<int>{} << at(1, 11);
    // A due time in a skipped hour moves to the start of the next hour that is not skipped, so
    // 11:00 becomes 12:00.
    QTest::newRow("the hour skipped") << QList<int>{11} << QList<int>{} << at(1, 12);
    QTest::newRow("several hours") << QList<int>{11, 12, 13} << QList<int>{} << at(1, 14);
    // Skipping 11:00 through 01:00 carries the due time over midnight to Tuesday 02:00.
    QTest::newRow("over midnight") << QList<int>{11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 0, 1}
                                   << QList<int>{} << at(2, 2);
    // Skipping Monday, day 1, moves 11:00 to Tuesday 00:00.
    QTest::newRow("Monday skipped") << QList<int>{} << QList<int>{1} << at(2, 0);
    // Monday and Tuesday are skipped, then hours 0 and 1 on Wednesday, so the feed is due
    // Wednesday 02:00.
    QTest::newRow("Monday and Tuesday, first hours")
        << QList<int>{0, 1} << QList<int>{1, 2} << at(3, 2);
    QList<int> allHours;
    for (int h = 0; h < 24; ++h)
        allHours.append(h);
    // With all 24 hours skipped, the hours are ignored and the plain due time stands.
    QTest::newRow("every hour: read anyway") << allHours << QList<int>{} << at(1, 11);
}

void TestRefreshScheduler::skipHoursAndDays()
{
    QFETCH(QList<int>, skipHours);
    QFETCH(QList<int>, skipDays);
    QFETCH(QDateTime, expected);
    FakeClock time;
    RefreshScheduler scheduler(exact(), time.clock());
    const QString address = feed(1, 1);
    scheduler.addFeed(address);
    scheduler.takeDue();
    FeedHints hints;
    hints.skipHours = skipHours;
    hints.skipDays = skipDays;
    scheduler.succeeded(address, hints);
    QCOMPARE(scheduler.state(address)->nextDue, expected);
    // A failure's wait is pushed out of them too.
    time.now = expected;
    QCOMPARE(scheduler.takeDue(), QStringList{address});
    // The retry set after this failure must also avoid the skipped days, and the skipped hours
    // unless all 24 are skipped.
    scheduler.failed(address, 500);
    const QDateTime retry = scheduler.state(address)->nextDue;
    QVERIFY(!skipHours.contains(retry.time().hour()) || skipHours.size() == 24);
    QVERIFY(!skipDays.contains(retry.date().dayOfWeek()));
}

void TestRefreshScheduler::backoffDoublesAndResets_data()
{
    QTest::addColumn<int>("interval"); // minutes
    QTest::addColumn<int>("feedHint"); // minutes
    QTest::addColumn<QList<int>>("waits"); // minutes after each failure in a row
    // Each failure in a row doubles the wait from the base, which is the larger of the interval
    // and the feed hint, up to 1440 minutes. So 60 gives 120, 240, 480, 960, then 1440 from then
    // on.
    QTest::newRow("hourly") << 60 << 0 << QList<int>{120, 240, 480, 960, 1440, 1440, 1440};
    // The base is the 300-minute ttl, giving 600, 1200, then the cap of 1440.
    QTest::newRow("from the feed's longer ttl") << 60 << 300 << QList<int>{600, 1200, 1440};
    QTest::newRow("shortest interval") << 5 << 0 << QList<int>{10, 20, 40, 80, 160, 320, 640, 1280, 1440};
    // An interval of 2160 minutes is already above the cap, so the wait neither doubles nor drops
    // to 1440.
    QTest::newRow("an interval above a day") << 36 * 60 << 0 << QList<int>{36 * 60, 36 * 60};
}

void TestRefreshScheduler::backoffDoublesAndResets()
{
    QFETCH(int, interval);
    QFETCH(int, feedHint);
    QFETCH(QList<int>, waits);
    FakeClock time;
    RefreshScheduler scheduler(exact(std::chrono::minutes(interval)), time.clock());
    const QString address = feed(1, 1);
    scheduler.addFeed(address);
    scheduler.takeDue();
    FeedHints hints;
    hints.interval = std::chrono::minutes(feedHint);
    scheduler.succeeded(address, hints);

    // Moves to the due time set by the success, where the first failure of the loop happens.
    time.advance(std::chrono::seconds(time.now.secsTo(scheduler.state(address)->nextDue)));
    for (int wait : waits) {
        QCOMPARE(scheduler.takeDue(), QStringList{address});
        scheduler.failed(address, 0);
        // Measured from the moment of the failure, since the loop advances by each wait before the
        // next take.
        QCOMPARE(minutesToDue(scheduler, address, time.now), wait);
        time.advance(std::chrono::minutes(wait));
    }
    // Every failure in a row is counted, and none of them drops the feed.
    QCOMPARE(scheduler.state(address)->failures, waits.size());
    // Never given up, and one success resets the wait.
    QCOMPARE(scheduler.takeDue(), QStringList{address});
    scheduler.succeeded(address);
    QCOMPARE(scheduler.state(address)->failures, 0);
    // After the reset, the wait is again the larger of interval and hint; the hint is kept from
    // the first success.
    QCOMPARE(minutesToDue(scheduler, address, time.now), std::max(interval, feedHint));
}

void TestRefreshScheduler::retryAfterHoldsTheWholeServer_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("retryAfter");
    QTest::addColumn<int>("heldSeconds"); // 0: not held
    QTest::newRow("429, seconds") << 429 << "120" << 120;
    QTest::newRow("503, seconds") << 503 << "600" << 600;
    // 10:30 against the clock's 10:00 is 1800 s.
    QTest::newRow("429, a date") << 429 << "Mon, 01 Jan 2024 10:30:00 GMT" << 1800;
    // A date already past holds nothing.
    QTest::newRow("503, a date passed") << 503 << "Mon, 01 Jan 2024 09:00:00 GMT" << 0;
    // A delay of 9999999 s is cut to 24 hours.
    QTest::newRow("429, too long: a day") << 429 << "9999999" << 24 * 3600;
    QTest::newRow("429 without Retry-After") << 429 << "" << 0;
    QTest::newRow("429, unreadable") << 429 << "later" << 0;
    // Only 429 and 503 read Retry-After; these other statuses ignore it.
    QTest::newRow("404 with Retry-After") << 404 << "120" << 0;
    QTest::newRow("500 with Retry-After") << 500 << "120" << 0;
}

void TestRefreshScheduler::retryAfterHoldsTheWholeServer()
{
    QFETCH(int, status);
    QFETCH(QString, retryAfter);
    QFETCH(int, heldSeconds);
    FakeClock time;
    RefreshScheduler::Settings settings = exact();
    // With one fetch per server, a1 and a2 cannot run together.
    settings.maxPerServer = 1;
    RefreshScheduler scheduler(settings, time.clock());
    // Same server as a1: the host matches case-insensitively and 80 is the default port for http.
    const QString a1 = feed(1, 1), a2 = QStringLiteral("http://HOST1.test:80/other.xml"),
                  b1 = feed(2, 1);
    for (const QString& address : {a1, a2, b1})
        scheduler.addFeed(address);
    QStringList started = scheduler.takeDue();
    QCOMPARE(started.size(), 2); // one per server
    QVERIFY(started.contains(b1));
    // Which of a1 and a2 started first is not fixed, so the test works with whichever did.
    const QString first = started.contains(a1) ? a1 : a2;
    const QString second = first == a1 ? a2 : a1;
    scheduler.failed(first, status, retryAfter);
    // b1 becomes due again at Start + 60 min, the time that nextWakeUp is compared with below.
    scheduler.succeeded(b1);

    if (heldSeconds == 0) {
        QVERIFY(!scheduler.serverHeldUntil(second).isValid());
        // Not held: the failure freed the server's only slot, so the other feed starts at once.
        QCOMPARE(scheduler.takeDue(), QStringList{second});
        return;
    }
    const QDateTime until = time.now.addSecs(heldSeconds);
    // The feed that was refused waits out its own backoff as well.
    QCOMPARE(scheduler.state(first)->failures, 1);
    // The refused feed waits for the later of the hold's end and its first backoff, which is 2 ×
    // 60 min from Start.
    QCOMPARE(scheduler.nextRefresh(first), std::max(until, Start.addSecs(120 * 60)));
    QCOMPARE(scheduler.serverHeldUntil(second), until);
    QCOMPARE(scheduler.nextRefresh(second), until);
    // The earlier of the hold's end and b1's next read: a 600 s hold ends first, while a 24-hour
    // hold yields b1's Start + 60 min.
    QCOMPARE(scheduler.nextWakeUp().value_or(QDateTime()), std::min(until, Start.addSecs(3600)));
    // Not even when the user asks; the other server is not held.
    scheduler.refreshNow(second);
    scheduler.refreshNow(b1);
    QCOMPARE(scheduler.takeDue(), QStringList{b1});
    scheduler.succeeded(b1);
    // Only second is left, so the checks below see the hold alone.
    scheduler.removeFeed(b1);
    scheduler.removeFeed(first);
    time.now = until.addSecs(-1);
    QVERIFY(scheduler.takeDue().isEmpty());
    QCOMPARE(scheduler.nextWakeUp().value_or(QDateTime()), until);
    time.now = until;
    // The feed is due exactly when the hold ends, not a second before.
    QCOMPARE(scheduler.takeDue(), QStringList{second});
}

void TestRefreshScheduler::neverMoreThanTheLimits()
{
    FakeClock time;
    RefreshScheduler scheduler(exact(), time.clock(), 1);
    QStringList all;
    for (int server = 0; server < 5; ++server) {
        for (int n = 0; n < 12; ++n)
            all.append(feed(server, n));
    }
    // Local paths have no server, so only the total limit applies to them.
    for (int n = 0; n < 4; ++n)
        all.append(QStringLiteral("/srv/feeds/local%1.xml").arg(n));
    // 64 feeds in all, 5 servers with 12 each plus 4 local files, all due at once since the clock
    // never moves.
    scheduler.setFeeds(all);

    std::mt19937 random(3);
    QStringList running;
    QSet<QString> done;
    int maxAtOnce = 0;
    while (done.size() < all.size()) {
        running += scheduler.takeDue();
        QHash<QString, int> perServer;
        // At most 2 may run per server and 6 in all; these are the default limits, since exact()
        // leaves them unchanged.
        for (const QString& address : std::as_const(running)) {
            const QString server = RefreshScheduler::serverOf(address);
            if (!server.isEmpty())
                QVERIFY2(++perServer[server] <= 2, qPrintable(server));
        }
        QVERIFY(running.size() <= 6);
        QCOMPARE(scheduler.runningCount(), running.size());
        maxAtOnce = std::max(maxAtOnce, int(running.size()));
        QVERIFY2(!running.isEmpty(), "nothing runs while feeds are due");
        // Finish one of them, any of them.
        const QString finished = running.takeAt(int(random() % running.size()));
        if (random() % 3 == 0)
            scheduler.failed(finished, 500);
        else
            scheduler.succeeded(finished);
        // A finished feed, failed or not, is not due again while the clock stands still, so each
        // feed runs once and the loop ends.
        done.insert(finished);
    }
    // The total limit must actually be reached, not only respected.
    QCOMPARE(maxAtOnce, 6);
    QCOMPARE(scheduler.runningCount(), 0);
}

void TestRefreshScheduler::dueInOrderAndWakeUp()
{
    FakeClock time;
    RefreshScheduler scheduler(exact(), time.clock());
    RefreshScheduler::FeedState later;
    later.nextDue = Start.addSecs(600);
    RefreshScheduler::FeedState sooner;
    sooner.nextDue = Start.addSecs(300);
    // A given state sets the first due time instead of now.
    scheduler.addFeed(feed(1, 1), later);
    scheduler.addFeed(feed(2, 1), sooner);
    QVERIFY(scheduler.takeDue().isEmpty());
    QCOMPARE(scheduler.nextWakeUp().value_or(QDateTime()), Start.addSecs(300));
    time.advance(3600s);
    // Feeds are returned in order of due time, sooner first, not in the order they were added.
    QCOMPARE(scheduler.takeDue(), (QStringList{feed(2, 1), feed(1, 1)}));
    // With both feeds running, none waits for a time, so there is no wake-up.
    QVERIFY(!scheduler.nextWakeUp());

    // Full: a slot freed is what starts the next one, not a timer.
    RefreshScheduler::Settings one = exact();
    one.maxRunning = 1;
    RefreshScheduler single(one, time.clock());
    single.setFeeds({feed(1, 1), feed(2, 1)});
    QCOMPARE(single.takeDue().size(), 1);
    QVERIFY(!single.nextWakeUp());
}

void TestRefreshScheduler::askedRefreshes()
{
    FakeClock time;
    RefreshScheduler scheduler(exact(), time.clock());
    scheduler.setFeeds({feed(1, 1), feed(2, 1), feed(3, 1)});
    for (const QString& address : scheduler.takeDue())
        scheduler.succeeded(address);
    QVERIFY(scheduler.takeDue().isEmpty());

    scheduler.refreshNow(feed(2, 1));
    QCOMPARE(scheduler.takeDue(), QStringList{feed(2, 1)});
    // Asking again while it runs starts no second fetch afterwards.
    scheduler.refreshNow(feed(2, 1));
    scheduler.succeeded(feed(2, 1));
    QVERIFY(scheduler.takeDue().isEmpty());

    // Every feed becomes due at once, whatever its due time was.
    scheduler.refreshAllNow();
    QCOMPARE(scheduler.takeDue().size(), 3);
}

void TestRefreshScheduler::backgroundOff()
{
    FakeClock time;
    // An interval of 0 minutes turns background refresh off.
    RefreshScheduler scheduler(exact(0min), time.clock());
    QVERIFY(!scheduler.backgroundEnabled());
    scheduler.setFeeds({feed(1, 1), feed(2, 1)});
    // With background refresh off, even new feeds never fall due on their own and have no next
    // refresh time.
    QVERIFY(scheduler.takeDue().isEmpty());
    QVERIFY(!scheduler.nextWakeUp());
    QVERIFY(!scheduler.nextRefresh(feed(1, 1)).isValid());

    // A user's refresh still runs, but its failure schedules no retry, so 48 hours later nothing
    // is due.
    scheduler.refreshNow(feed(1, 1));
    QCOMPARE(scheduler.takeDue(), QStringList{feed(1, 1)});
    scheduler.failed(feed(1, 1), 500);
    time.advance(48h);
    QVERIFY(scheduler.takeDue().isEmpty());
    QVERIFY(!scheduler.nextWakeUp());
}

void TestRefreshScheduler::removedWhileRunning()
{
    FakeClock time;
    RefreshScheduler::Settings settings = exact();
    settings.maxRunning = 1;
    RefreshScheduler scheduler(settings, time.clock());
    scheduler.setFeeds({feed(1, 1), feed(2, 1)});
    const QStringList first = scheduler.takeDue();
    QCOMPARE(first.size(), 1);
    // Replacing the list drops the running feed from it.
    scheduler.setFeeds({feed(1, 1) == first[0] ? feed(2, 1) : feed(1, 1)});
    QVERIFY(!scheduler.contains(first[0]));
    QVERIFY(scheduler.takeDue().isEmpty()); // its fetch still holds the slot
    // Ending the removed feed's fetch frees the slot without adding the feed back.
    scheduler.succeeded(first[0]);
    QCOMPARE(scheduler.runningCount(), 0);
    QCOMPARE(scheduler.feeds().size(), 1);
    QCOMPARE(scheduler.takeDue().size(), 1);

    // Removed and added again while it ran: it stays, with its fetch's outcome.
    const QString other = scheduler.feeds().constFirst();
    scheduler.removeFeed(other);
    scheduler.addFeed(other);
    // The failure is counted on the re-added feed and frees the one running slot.
    scheduler.failed(other, 500);
    QCOMPARE(scheduler.state(other)->failures, 1);
    QCOMPARE(scheduler.runningCount(), 0);
}

void TestRefreshScheduler::serverOf_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("server");
    // The server is the scheme, the lowercased host and the port, with the default filled in: 80
    // for http and 443 for https.
    QTest::newRow("http") << "http://Example.org/a.xml" << "http://example.org:80";
    QTest::newRow("explicit default port") << "http://example.org:80/b" << "http://example.org:80";
    QTest::newRow("https") << "https://example.org/a.xml" << "https://example.org:443";
    QTest::newRow("another port") << "http://127.0.0.1:8080/a" << "http://127.0.0.1:8080";
    // Local paths and file URLs have no server, so no per-server limit applies to them.
    QTest::newRow("a local file") << "/srv/feed.xml" << "";
    QTest::newRow("file URL") << "file:///srv/feed.xml" << "";
}

void TestRefreshScheduler::serverOf()
{
    QFETCH(QString, address);
    QFETCH(QString, server);
    QCOMPARE(RefreshScheduler::serverOf(address), server);
}

QTEST_GUILESS_MAIN(TestRefreshScheduler)
#include "tst_refreshscheduler.moc"
