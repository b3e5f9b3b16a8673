// The window's side of refreshing: every saved feed once after start-up, notices of news and a
// click on one, the health mark of a failing feed, a moved feed's question, F5 and Shift+F5.

#include "reader/view/FeedReaderView.h"
#include "refresh/BackgroundRefresh.h"
#include "support/FeedFarm.h"
#include "support/WindowHarness.h"

#include <QAction>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The file is written in the same form the window reads: the address followed by CRLF, under RSS/
// with the feed's name.
void save(const TestRoot& root, const QString& name, const QString& address)
{
    root.write(QStringLiteral("RSS/") + name, address.toUtf8() + "\r\n");
}

QAction* action(QWidget* window, const QString& name)
{
    // The action is found by objectName among the window's children. The call returns null if no
    // action has that name.
    return window->findChild<QAction*>(name);
}

// Waits until the window has heard of `count` more refreshes.
bool waitForRefreshes(QSignalSpy& spy, qsizetype count)
{
    // The target counts from the signals already received, so refreshes heard before the call do
    // not count toward count. The wait gives up after 20 seconds and then returns false.
    const qsizetype target = spy.size() + count;
    return QTest::qWaitFor([&] { return spy.size() >= target; }, 20000);
}

} // namespace

// Each slot uses a FeedFarm as the feeds' server and the harness's notifier and message boxes,
// which record what they were asked to show.
class TestRefreshWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void refreshesAfterStartUpAndTellsWhatIsNew();
    void failingFeedIsMarked();
    void movedFeedIsSavedWithYes_data();
    void movedFeedIsSavedWithYes();
    void f5RefreshesTheFeedShown();
    void noticesCanBeTurnedOff();
};

void TestRefreshWindow::refreshesAfterStartUpAndTellsWhatIsNew()
{
    WindowHarness harness;
    // Background refresh must be switched on before create(), because the first round runs right
    // after start-up.
    harness.refreshInBackground = true;
    FeedFarm farm(3, 5);
    save(harness.root, QStringLiteral("Harbour News"), farm.url(0));
    save(harness.root, QStringLiteral("Market"), farm.url(1));
    save(harness.root, QStringLiteral("Weather"), farm.url(2));
    MainWindow& window = harness.create();
    QSignalSpy refreshed(&window.backgroundRefresh(), &BackgroundRefresh::feedRefreshed);
    QSignalSpy rounds(&window.backgroundRefresh(), &BackgroundRefresh::roundFinished);
    QVERIFY(!window.backgroundRefresh().isStarted()); // not before the window is up
    QVERIFY(waitForRefreshes(refreshed, 3));
    QTRY_COMPARE(rounds.size(), 1);
    // A feed's first reading fills the store: no news to tell.
    QVERIFY(harness.notifier.shown.isEmpty());

    farm.addItems(0, 4);
    action(&window, QStringLiteral("refreshAllFeeds"))->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(rounds.size(), 2, 20000);
    QCOMPARE(harness.notifier.shown.size(), 1);
    const Notifier::Notice notice = harness.notifier.shown.first();
    QCOMPARE(notice.summary, "Harbour News: 4 new items");
    // Each feed starts with five items. Four more take it to eight through the newest, and the
    // body names only the newest three, from 8 down to 6.
    QCOMPARE(notice.body, QStringList({FeedFarm::itemTitle(0, 8), FeedFarm::itemTitle(0, 7),
                                       FeedFarm::itemTitle(0, 6)})
                              .join(u'\n'));

    // News in two feeds: one summary.
    farm.addItems(1, 1);
    farm.addItems(2, 2);
    action(&window, QStringLiteral("refreshAllFeeds"))->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(rounds.size(), 3, 20000);
    QCOMPARE(harness.notifier.shown.size(), 2);
    // One item in Market plus two in Weather gives 3 new items in 2 feeds, and this one summary is
    // the only notice added.
    QCOMPARE(harness.notifier.shown.last().summary, "3 new items in 2 feeds");

    // A click shows the feed of the notice.
    harness.notifier.click(farm.url(1));
    QCOMPARE(harness.ui().savedFeedList->currentItem()->text(), "Market");
    harness.waitForFeed();
    QCOMPARE(window.reader().address(), farm.url(1));
}

void TestRefreshWindow::failingFeedIsMarked()
{
    WindowHarness harness;
    harness.refreshInBackground = true;
    FeedFarm farm(2, 3);
    save(harness.root, QStringLiteral("Good"), farm.url(0));
    save(harness.root, QStringLiteral("Broken"), farm.url(1));
    farm.setMode(1, FeedFarm::Mode::NotFound);
    MainWindow& window = harness.create();
    QSignalSpy rounds(&window.backgroundRefresh(), &BackgroundRefresh::roundFinished);
    QTRY_COMPARE_WITH_TIMEOUT(rounds.size(), 1, 20000);

    const QListWidget* list = harness.ui().savedFeedList;
    // The list shows Broken above Good.
    QCOMPARE(list->item(0)->text(), "Broken");
    QVERIFY(!list->item(0)->icon().isNull());
    const QString tip = list->item(0)->toolTip();
    // The tooltip gives since when the feed has failed, the 404 status and, because it never
    // succeeded, "Never read yet.".
    QVERIFY2(tip.startsWith("Could not be read since ") && tip.contains("404") &&
                 tip.endsWith("Never read yet."),
             qPrintable(tip));
    // A feed that reads without trouble has neither a mark nor a tooltip.
    QVERIFY(list->item(1)->icon().isNull());
    QVERIFY(list->item(1)->toolTip().isEmpty());

    // Read again: the mark goes.
    farm.setMode(1, FeedFarm::Mode::Normal);
    action(&window, QStringLiteral("refreshAllFeeds"))->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(rounds.size(), 2, 20000);
    QVERIFY(list->item(0)->icon().isNull());
    QVERIFY(list->item(0)->toolTip().isEmpty());
}

void TestRefreshWindow::movedFeedIsSavedWithYes_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

void TestRefreshWindow::movedFeedIsSavedWithYes()
{
    QFETCH(bool, yes);
    WindowHarness harness;
    harness.refreshInBackground = true;
    FeedFarm farm(2, 3);
    FeedFarm::Behaviour moved;
    moved.mode = FeedFarm::Mode::Moved;
    moved.movedTo = farm.path(1);
    farm.setBehaviour(0, moved);
    save(harness.root, QStringLiteral("Old Place"), farm.url(0));
    // The answer is queued before create(), because the question comes during the first round
    // after start-up.
    harness.messages.answers = {yes ? MessageBoxes::Answer::Yes : MessageBoxes::Answer::No};
    MainWindow& window = harness.create();
    QSignalSpy rounds(&window.backgroundRefresh(), &BackgroundRefresh::roundFinished);
    QTRY_COMPARE_WITH_TIMEOUT(harness.messages.shown.size(), 1, 20000);
    QCOMPARE(harness.messages.shown[0].text,
             QStringLiteral("The feed \"Old Place\" has moved to %1\n\nSave the new address?")
                 .arg(farm.url(1)));
    QCOMPARE(harness.messages.shown[0].buttons, MessageBoxes::Buttons::YesNo);

    const QByteArray file = harness.root.read(QStringLiteral("RSS/Old Place"));
    // Yes replaces the saved address with the new one. No leaves the old one in the file.
    QCOMPARE(file, (yes ? farm.url(1) : farm.url(0)).toUtf8() + "\r\n");
    const QListWidgetItem* item = harness.ui().savedFeedList->item(0);
    if (yes) {
        QVERIFY(item->toolTip().isEmpty());
        // The feed is refreshed at its new address from then on, without the redirect.
        const int before = farm.requestsFor(0);
        action(&window, QStringLiteral("refreshAllFeeds"))->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(farm.requestsFor(1) >= 2, 20000);
        // The old address's request count is unchanged after another round, so refreshes go
        // straight to the new address.
        QCOMPARE(farm.requestsFor(0), before);
    } else {
        QCOMPARE(item->toolTip(), "Moved to " + farm.url(1));
        // Asked once a run.
        action(&window, QStringLiteral("refreshAllFeeds"))->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(rounds.size(), 2, 20000);
        // Answering no is remembered for the run: a second round does not ask again.
        QCOMPARE(harness.messages.shown.size(), 1);
    }
}

void TestRefreshWindow::f5RefreshesTheFeedShown()
{
    WindowHarness harness;
    FeedFarm farm(2, 3);
    save(harness.root, QStringLiteral("A"), farm.url(0));
    save(harness.root, QStringLiteral("B"), farm.url(1));
    // Without background refresh, start() loads only the first saved feed.
    MainWindow& window = harness.start(); // no background refresh: only what the user asks
    QCOMPARE(window.reader().address(), farm.url(0));
    QCOMPARE(harness.headlines().size(), 3);

    farm.addItems(0, 2);
    // The counts are cleared after start-up, so the check below sees only the requests caused by
    // reload.
    farm.resetCounts();
    window.keyAction(QStringLiteral("reload"))->trigger();
    // Three items plus the two just added give five headlines.
    QTRY_COMPARE_WITH_TIMEOUT(harness.headlines().size(), 5, 20000);
    // No request went to feed B, so reload fetched only the feed on screen.
    QCOMPARE(farm.requestsFor(1), 0);
}

void TestRefreshWindow::noticesCanBeTurnedOff()
{
    WindowHarness harness;
    harness.refreshInBackground = true;
    harness.root.write(QStringLiteral("tarnel-rss.conf"), "[notify]\nnew-items=false\n");
    FeedFarm farm(1, 2);
    save(harness.root, QStringLiteral("A"), farm.url(0));
    MainWindow& window = harness.create();
    QSignalSpy rounds(&window.backgroundRefresh(), &BackgroundRefresh::roundFinished);
    QTRY_COMPARE_WITH_TIMEOUT(rounds.size(), 1, 20000);
    farm.addItems(0, 1);
    action(&window, QStringLiteral("refreshAllFeeds"))->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(rounds.size(), 2, 20000);
    // The round still reports one feed with news, so turning notices off hides them without
    // stopping the news from being found.
    QCOMPARE(rounds.last().at(0).value<QList<FeedNews>>().size(), 1);
    QVERIFY(harness.notifier.shown.isEmpty());
}

QTEST_MAIN(TestRefreshWindow)
#include "tst_refreshwindow.moc"
