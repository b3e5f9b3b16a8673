// The saved-feed list of the window with the item store: unread counts beside the names, a mark
// on a feed that cannot be read, the setting that hides the counts, saving and deleting, and a
// damaged store said once.

#include "library/view/FeedLibraryView.h"
#include "reader/view/FeedReaderView.h"
#include "store/ItemStore.h"
#include "support/WindowHarness.h"

#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

QByteArray rss(const QString& title, int items)
{
    QByteArray xml = "<rss version='2.0'><channel><title>" + title.toUtf8() + "</title>";
    for (int i = 0; i < items; ++i)
        xml += "<item><title>Item " + QByteArray::number(i) + "</title><link>http://example.org/" +
               QByteArray::number(i) + "</link></item>";
    return xml + "</channel></rss>";
}

// Two saved feeds on the harness's server: Harbour News with three items, Quay with two.
void prepare(WindowHarness& h)
{
    h.server.answer(QStringLiteral("/harbour.xml"), rss(QStringLiteral("Harbour"), 3));
    h.server.answer(QStringLiteral("/quay.xml"), rss(QStringLiteral("Quay"), 2));
    h.root.write(QStringLiteral("RSS/Harbour News"),
                 (h.server.url(QStringLiteral("/harbour.xml")) + QStringLiteral("\r\n")).toUtf8());
    h.root.write(QStringLiteral("RSS/Quay"),
                 (h.server.url(QStringLiteral("/quay.xml")) + QStringLiteral("\r\n")).toUtf8());
}

QList<int> counts(const QListWidget* list)
{
    QList<int> out;
    for (int row = 0; row < list->count(); ++row)
        out.append(FeedLibraryView::shownCount(list, row));
    return out;
}

QList<bool> bold(const QListWidget* list)
{
    QList<bool> out;
    for (int row = 0; row < list->count(); ++row)
        out.append(list->item(row)->font().bold());
    return out;
}

} // namespace

class TestSavedFeedCounts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void countsBesideTheNames();
    void countsCanBeHidden();
    void aFeedThatCannotBeReadIsMarked();
    void savingAndDeletingKeepTheStoreInStep();
    void aDamagedStoreIsSaidOnce();
};

void TestSavedFeedCounts::countsBesideTheNames()
{
    WindowHarness h;
    prepare(h);
    h.startShown(); // opens Harbour News: its first item is shown, so read
    QListWidget* list = h.ui().savedFeedList;
    QCOMPARE(WindowHarness::entries(list), (QStringList{"Harbour News", "Quay"}));
    QCOMPARE(counts(list), (QList<int>{2, 0}));
    // The list's font is bold; a feed the store knows to be all read is not, one never read
    // stays as it was.
    QCOMPARE(bold(list), (QList<bool>{true, true}));
    QCOMPARE(list->item(0)->data(Qt::AccessibleDescriptionRole).toString(),
             QStringLiteral("2 unread"));
    QCOMPARE(h.window().windowTitle(),
             QStringLiteral("Harbour News - Tarnel RSS from Velmora Software. "
                            "(http://www.velmora.example/)"));

    h.clickEntry(list, 1);
    h.waitForFeed();
    QCOMPARE(counts(list), (QList<int>{2, 1}));
    QCOMPARE(list->currentRow(), 1);
    QVERIFY(h.window().windowTitle().startsWith(QLatin1StringView("Quay - ")));

    // Marks in the headline list count at once; the selection stays.
    QTest::keyClick(h.ui().headlineList, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(counts(list), (QList<int>{2, 0}));
    QCOMPARE(bold(list), (QList<bool>{true, false}));
    QCOMPARE(list->currentRow(), 1);
}

void TestSavedFeedCounts::countsCanBeHidden()
{
    WindowHarness h;
    prepare(h);
    h.root.write(QStringLiteral("tarnel-rss.conf"),
                 h.root.read(QStringLiteral("tarnel-rss.conf")) + "[view]\nunread-counts=false\n");
    h.startShown();
    QCOMPARE(counts(h.ui().savedFeedList), (QList<int>{0, 0}));
    h.clickEntry(h.ui().savedFeedList, 1);
    h.waitForFeed();
    QTest::keyClick(h.ui().headlineList, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(counts(h.ui().savedFeedList), (QList<int>{0, 0}));
    QCOMPARE(bold(h.ui().savedFeedList), (QList<bool>{true, false}));
}

void TestSavedFeedCounts::aFeedThatCannotBeReadIsMarked()
{
    WindowHarness h;
    prepare(h);
    h.start();
    QListWidget* list = h.ui().savedFeedList;
    QCOMPARE(list->item(0)->toolTip(), QString());
    QVERIFY(list->item(0)->icon().isNull());

    h.server.answer(QStringLiteral("/harbour.xml"), QByteArray("gone"), 404);
    h.clickEntry(list, 1);
    h.waitForFeed();
    h.clickEntry(list, 0);
    h.waitForFeed();
    // The stored items stay; the entry says why and since when.
    QCOMPARE(h.headlines(), (QStringList{"- Item 0", "- Item 1", "- Item 2"}));
    const QString since =
        QDateTime::fromMSecsSinceEpoch(
            ItemStore(h.root.root()).status(h.server.url("/harbour.xml")).failingSince)
            .toString(QStringLiteral("HH:mm"));
    const QString tip = list->item(0)->toolTip();
    QVERIFY2(tip.startsWith(QStringLiteral("Could not be read since ") + since + u':'),
             qPrintable(tip));
    QVERIFY2(tip.contains(QLatin1StringView("404")) && tip.endsWith(u'.'), qPrintable(tip));
    QVERIFY(!list->item(0)->icon().isNull());
    QCOMPARE(list->item(0)->text(), QStringLiteral("Harbour News"));

    // Readable again: the mark goes.
    h.server.answer(QStringLiteral("/harbour.xml"), rss(QStringLiteral("Harbour"), 3));
    h.clickEntry(list, 1);
    h.waitForFeed();
    h.clickEntry(list, 0);
    h.waitForFeed();
    QCOMPARE(list->item(0)->toolTip(), QString());
    QVERIFY(list->item(0)->icon().isNull());
}

void TestSavedFeedCounts::savingAndDeletingKeepTheStoreInStep()
{
    WindowHarness h;
    prepare(h);
    h.server.answer(QStringLiteral("/new.xml"), rss(QStringLiteral("New"), 4));
    h.start();
    const QString address = h.server.url(QStringLiteral("/new.xml"));

    // Typed, read, then saved: what was read goes into the store.
    h.messages.answers = {MessageBoxes::Answer::Yes};
    h.enterAddress(address);
    // A feed typed into the box is named by its own title.
    QVERIFY(h.window().windowTitle().startsWith(QLatin1StringView("New - Tarnel RSS")));
    QTRY_VERIFY(h.window().library().saveDialog());
    h.window().library().saveDialog()->nameBox()->setText(QStringLiteral("New"));
    QSignalSpy stored(&h.window().reader().reader(), &FeedReader::storeChanged);
    h.window().library().saveDialog()->actionButton()->click();
    QVERIFY(stored.wait());
    QCOMPARE(ItemStore(h.root.root()).items(address).size(), 4);
    QCOMPARE(WindowHarness::entries(h.ui().savedFeedList),
             (QStringList{"Harbour News", "New", "Quay"}));
    QCOMPARE(counts(h.ui().savedFeedList), (QList<int>{2, 4, 0}));

    // Deleted, its items go; a feed of the same address under another name would keep them.
    h.root.write(QStringLiteral("RSS/Other name"),
                 (h.server.url(QStringLiteral("/quay.xml")) + QStringLiteral("\r\n")).toUtf8());
    h.window().library().refresh();
    h.messages.answers = {MessageBoxes::Answer::Yes, MessageBoxes::Answer::Yes};
    h.ui().savedFeedList->setCurrentRow(1);
    h.waitForFeed();
    h.window().library().deleteSelectedFeed();
    QVERIFY(!ItemStore(h.root.root()).hasFeed(address));
    h.ui().savedFeedList->setCurrentRow(2);
    h.waitForFeed();
    QCOMPARE(h.window().library().selectedName(), QStringLiteral("Quay"));
    h.window().library().deleteSelectedFeed();
    QVERIFY(ItemStore(h.root.root()).hasFeed(h.server.url(QStringLiteral("/quay.xml"))));
}

void TestSavedFeedCounts::aDamagedStoreIsSaidOnce()
{
    WindowHarness h;
    prepare(h);
    h.root.write(QStringLiteral("items.sqlite"), QByteArray(8192, 'x'));
    h.start();
    QTRY_COMPARE(h.messages.shown.size(), 1);
    QVERIFY2(h.messages.shown.first().text.contains(QLatin1StringView("items.sqlite.damaged-")),
             qPrintable(h.messages.shown.first().text));
    QCOMPARE(WindowHarness::entries(h.ui().savedFeedList), (QStringList{"Harbour News", "Quay"}));
    QCOMPARE(counts(h.ui().savedFeedList), (QList<int>{2, 0}));

    // The next start finds a sound store and says nothing.
    h.start();
    QCoreApplication::processEvents();
    QCOMPARE(h.messages.shown.size(), 1);
}

QTEST_MAIN(TestSavedFeedCounts)
#include "tst_savedfeedcounts.moc"
