// Saved feeds refreshed into a real item store from a farm of loopback feeds that counts what
// it is asked: conditional requests, 304s that read nothing, failures and recovery, Retry-After
// for a whole server, the limits at once, moved feeds, hints kept between runs.

#include "refresh/RefreshEngine.h"
#include "store/ItemStore.h"
#include "support/FeedFarm.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;
using Kind = RefreshOutcome::Kind;

namespace {

// The engine of a data root, and every outcome it reported, by address.
class Refresher {
public:
    // The spy is connected at construction, so it holds every feedRefreshed the engine emits,
    // across all later calls.
    explicit Refresher(const DataRoot& root, RefreshScheduler::Settings settings = {})
        : engine(root, settings)
        , spy(&engine, &RefreshEngine::feedRefreshed)
    {
    }

    // Refreshes the feeds at once and waits until each has its outcome.
    QHash<QString, RefreshOutcome> refresh(const QStringList& addresses)
    {
        // Outcomes from earlier rounds come before index before and are skipped.
        const qsizetype before = spy.size();
        engine.refreshOnce(addresses);
        return waitFor(before, addresses.size());
    }

    // Waits up to 20 seconds for count outcomes after before; on timeout the hash is empty, so the
    // tests' value() lookups get default outcomes and their comparisons fail. Outcomes are keyed
    // by address, a later one replacing an earlier one for the same feed, and any that came beyond
    // count are included too.
    QHash<QString, RefreshOutcome> waitFor(qsizetype before, qsizetype count)
    {
        const bool arrived = QTest::qWaitFor([&] { return spy.size() >= before + count; }, 20000);
        QHash<QString, RefreshOutcome> outcomes;
        if (!arrived)
            return outcomes;
        for (qsizetype i = before; i < spy.size(); ++i) {
            const auto outcome = spy.at(i).at(0).value<RefreshOutcome>();
            outcomes.insert(outcome.address, outcome);
        }
        return outcomes;
    }

    RefreshEngine engine;
    QSignalSpy spy;
};

// The farm's addresses in index order.
QStringList urls(const FeedFarm& farm)
{
    QStringList list;
    for (int n = 0; n < farm.feedCount(); ++n)
        list.append(farm.url(n));
    return list;
}

} // namespace

class TestRefreshEngine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void conditionalRequestsAndNotModified();
    void failureBacksOffAndSuccessResets();
    void retryAfterHoldsTheWholeServer();
    void neverMoreThanTheLimitsAtOnce();
    void movedFeed_data();
    void movedFeed();
    void hintsHoldAcrossRuns();
};

void TestRefreshEngine::conditionalRequestsAndNotModified()
{
    TestRoot root;
    // Three feeds of thirty items each, as the outcomes below check.
    FeedFarm farm(3, 30);
    Refresher refresher(root.root());

    QHash<QString, RefreshOutcome> first = refresher.refresh(urls(farm));
    QCOMPARE(first.size(), 3);
    for (int n = 0; n < 3; ++n) {
        const RefreshOutcome outcome = first.value(farm.url(n));
        QCOMPARE(outcome.kind, Kind::Read);
        QCOMPARE(outcome.added, 30);
        QVERIFY(outcome.firstRead);
        QCOMPARE(outcome.addedHeadlines.size(), 30);
        // The highest-numbered item comes first among the added headlines.
        QCOMPARE(outcome.addedHeadlines.first(), FeedFarm::itemTitle(n, 29));
    }
    // Nothing stored yet, so the first round has no validators to send.
    QCOMPARE(farm.counts().conditional, 0);

    // Unchanged: every request carries the validators, every answer is a 304, nothing is read.
    ItemStore store(root.root());
    const QList<ItemRecord> before = store.items(farm.url(1));
    QCOMPARE(before.size(), 30);
    farm.resetCounts();
    QHash<QString, RefreshOutcome> second = refresher.refresh(urls(farm));
    for (const RefreshOutcome& outcome : std::as_const(second)) {
        QCOMPARE(outcome.kind, Kind::NotModified);
        QCOMPARE(outcome.added, 0);
    }
    QCOMPARE(farm.counts().requests, 3);
    QCOMPARE(farm.counts().conditional, 3);
    QCOMPARE(farm.counts().notModified, 3);
    QCOMPARE(farm.counts().full, 0);
    const auto headers = farm.lastRequestHeaders(1);
    // Both validators from the earlier answer are sent back: the entity tag unchanged, and a
    // modification date.
    QCOMPARE(headers.value("if-none-match"), QByteArray("\"f1-v1\""));
    QVERIFY(!headers.value("if-modified-since").isEmpty());
    QCOMPARE(store.items(farm.url(1)), before);
    QVERIFY(store.status(farm.url(1)).lastSuccess > 0);

    // News in one feed: read, merged, and only its new items are new; its new validators are
    // the ones sent next time.
    farm.addItems(2, 2);
    QHash<QString, RefreshOutcome> third = refresher.refresh(urls(farm));
    QCOMPARE(third.value(farm.url(2)).kind, Kind::Read);
    QCOMPARE(third.value(farm.url(2)).added, 2);
    QVERIFY(!third.value(farm.url(2)).firstRead);
    QCOMPARE(third.value(farm.url(2)).addedHeadlines,
             (QStringList{FeedFarm::itemTitle(2, 31), FeedFarm::itemTitle(2, 30)}));
    QCOMPARE(third.value(farm.url(0)).kind, Kind::NotModified);
    QCOMPARE(store.items(farm.url(2)).size(), 32);
    QCOMPARE(store.unreadCount(farm.url(2)), 32);
    farm.resetCounts();
    // Feed 2's entity tag changed with its new items, so this request carries the new one and is
    // answered with a 304.
    refresher.refresh({farm.url(2)});
    QCOMPARE(farm.lastRequestHeaders(2).value("if-none-match"), QByteArray("\"f2-v2\""));
    QCOMPARE(farm.counts().notModified, 1);
}

void TestRefreshEngine::failureBacksOffAndSuccessResets()
{
    TestRoot root;
    FeedFarm farm(1, 5);
    farm.setMode(0, FeedFarm::Mode::NotFound);
    RefreshScheduler::Settings settings;
    // No random spread, so the next refresh time can be checked exactly: one failure puts it 120
    // minutes away, within a minute of slack.
    settings.spread = 0;
    Refresher refresher(root.root(), settings);
    const QString address = farm.url(0);

    RefreshOutcome failed = refresher.refresh({address}).value(address);
    QCOMPARE(failed.kind, Kind::Failed);
    QCOMPARE(failed.status, 404);
    QVERIFY2(failed.reason.contains(QStringLiteral("404")), qPrintable(failed.reason));
    QCOMPARE(refresher.engine.scheduler().state(address)->failures, 1);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const qint64 wait = now.secsTo(refresher.engine.scheduler().nextRefresh(address));
    QVERIFY2(qAbs(wait - 120 * 60) < 60, qPrintable(QString::number(wait)));
    ItemStore store(root.root());
    QCOMPARE(store.status(address).lastError, failed.reason);
    QVERIFY(store.status(address).failingSince > 0);
    // Zero: the feed has never been read.
    QCOMPARE(store.status(address).lastSuccess, 0);

    refresher.refresh({address});
    QCOMPARE(refresher.engine.scheduler().state(address)->failures, 2);

    farm.setMode(0, FeedFarm::Mode::Normal);
    // One success resets the failure count to 0 and clears the stored error.
    QCOMPARE(refresher.refresh({address}).value(address).kind, Kind::Read);
    QCOMPARE(refresher.engine.scheduler().state(address)->failures, 0);
    QVERIFY(store.status(address).lastError.isEmpty());
    QCOMPARE(store.items(address).size(), 5);
}

void TestRefreshEngine::retryAfterHoldsTheWholeServer()
{
    TestRoot root;
    FeedFarm busy(3, 2), other(1, 2);
    // The busy server's first feed answers too-many-requests with a Retry-After of one second.
    FeedFarm::Behaviour tooMany;
    tooMany.mode = FeedFarm::Mode::TooMany;
    tooMany.retryAfter = "1";
    busy.setBehaviour(0, tooMany);
    RefreshScheduler::Settings settings;
    settings.maxPerServer = 1; // feed 0 of the busy server is asked first, alone
    Refresher refresher(root.root(), settings);

    const QStringList addresses = urls(busy) + urls(other);
    QHash<QString, RefreshOutcome> outcomes = refresher.refresh(addresses);
    QCOMPARE(outcomes.value(busy.url(0)).status, 429);
    // The server's other feeds were not asked; the other server's was.
    for (int n : {1, 2}) {
        QCOMPARE(outcomes.value(busy.url(n)).kind, Kind::Failed);
        QVERIFY2(outcomes.value(busy.url(n)).reason.contains(QStringLiteral("asked to wait")),
                 qPrintable(outcomes.value(busy.url(n)).reason));
        QCOMPARE(busy.requestsFor(n), 0);
    }
    QCOMPARE(outcomes.value(other.url(0)).kind, Kind::Read);

    // Once the pause is over, the feeds never read are read without being asked again.
    const qsizetype before = refresher.spy.size();
    QHash<QString, RefreshOutcome> later = refresher.waitFor(before, 2);
    QCOMPARE(later.value(busy.url(1)).kind, Kind::Read);
    QCOMPARE(later.value(busy.url(2)).kind, Kind::Read);
    QCOMPARE(busy.requestsFor(0), 1); // its own backoff is longer than the pause
}

void TestRefreshEngine::neverMoreThanTheLimitsAtOnce()
{
    TestRoot root;
    std::vector<std::unique_ptr<FeedFarm>> farms;
    QStringList addresses;
    // Four servers of five feeds each, all holding their answers, so requests stay in flight until
    // released: 20 feeds in all.
    for (int s = 0; s < 4; ++s) {
        farms.push_back(std::make_unique<FeedFarm>(5, 3));
        for (int n = 0; n < 5; ++n)
            farms.back()->setMode(n, FeedFarm::Mode::Never);
        addresses += urls(*farms.back());
    }
    int atOnce = 0;
    // Sums the requests in flight over every server and keeps the highest sum seen in atOnce; run
    // on each request a farm receives and on each QTRY check.
    const auto inFlight = [&] {
        int sum = 0;
        for (const auto& farm : farms)
            sum += farm->counts().inFlight;
        atOnce = std::max(atOnce, sum);
        return sum;
    };
    for (const auto& farm : farms)
        connect(farm.get(), &FeedFarm::requestReceived, this, [&] { inFlight(); });

    Refresher refresher(root.root());
    refresher.engine.refreshOnce(addresses);
    // With default settings the count reaches six; atOnce, compared to 6 at the end, shows that it
    // never went higher.
    QTRY_COMPARE(inFlight(), 6);
    // Let every held answer go, one server after another, and count what runs at once.
    for (const auto& farm : farms) {
        for (int n = 0; n < 5; ++n)
            farm->release(n);
    }
    // All 20 feeds report once their answers are let go.
    QTRY_COMPARE_WITH_TIMEOUT(refresher.spy.size(), 20, 20000);
    QCOMPARE(atOnce, 6);
    int full = 0;
    for (const auto& farm : farms) {
        // No server ever had more than two requests at once, at least three of the four reached
        // two, and each feed was asked exactly once.
        QVERIFY(farm->counts().maxInFlight <= 2);
        full += farm->counts().maxInFlight == 2 ? 1 : 0;
        QCOMPARE(farm->counts().requests, 5);
    }
    QVERIFY(full >= 3);
}

void TestRefreshEngine::movedFeed_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("moved");
    // Only the permanent redirects, 301 and 308, report the new address; 302 and 307 are followed
    // all the same, but movedTo stays empty.
    QTest::newRow("301") << 301 << true;
    QTest::newRow("308") << 308 << true;
    QTest::newRow("302") << 302 << false;
    QTest::newRow("307") << 307 << false;
}

void TestRefreshEngine::movedFeed()
{
    QFETCH(int, status);
    QFETCH(bool, moved);
    TestRoot root;
    FeedFarm farm(2, 4);
    FeedFarm::Behaviour redirect;
    redirect.mode = FeedFarm::Mode::Moved;
    redirect.movedStatus = status;
    // Feed 0 redirects to feed 1's path, so its read yields feed 1's four items.
    redirect.movedTo = farm.path(1);
    farm.setBehaviour(0, redirect);
    Refresher refresher(root.root());

    const RefreshOutcome outcome = refresher.refresh({farm.url(0)}).value(farm.url(0));
    QCOMPARE(outcome.kind, Kind::Read);
    QCOMPARE(outcome.added, 4);
    QCOMPARE(outcome.movedTo, moved ? farm.url(1) : QString());
    // The items stay with the saved address until the user agrees to the new one.
    QCOMPARE(ItemStore(root.root()).items(farm.url(0)).size(), 4);
}

void TestRefreshEngine::hintsHoldAcrossRuns()
{
    TestRoot root;
    FeedFarm farm(1, 2);
    // A ttl of 180 minutes in the channel; with no spread, the next refresh is 180 minutes out,
    // within a minute.
    farm.setChannelExtra(0, "<ttl>180</ttl>");
    RefreshScheduler::Settings settings;
    settings.spread = 0;
    const QString address = farm.url(0);
    const auto minutesToNext = [&](const RefreshEngine& engine) {
        return QDateTime::currentDateTimeUtc().secsTo(engine.scheduler().nextRefresh(address)) / 60;
    };
    {
        // This engine ends with the block; the next one on the same root starts from what was
        // stored.
        Refresher refresher(root.root(), settings);
        QCOMPARE(refresher.refresh({address}).value(address).kind, Kind::Read);
        QVERIFY(qAbs(minutesToNext(refresher.engine) - 180) <= 1);
    }
    // Another run: the feed answers 304, so its ttl is not read again, and still holds.
    Refresher again(root.root(), settings);
    QCOMPARE(again.refresh({address}).value(address).kind, Kind::NotModified);
    QVERIFY(qAbs(minutesToNext(again.engine) - 180) <= 1);
    // The stored due time, in milliseconds since the epoch, equals the scheduler's next refresh.
    const qint64 due = ItemStore(root.root()).refreshState(address).nextDue;
    QCOMPARE(due, again.engine.scheduler().nextRefresh(address).toMSecsSinceEpoch());
}

QTEST_GUILESS_MAIN(TestRefreshEngine)
#include "tst_refreshengine.moc"
