// Saved feeds through the reader and its list, with the item store: the last copy listed at
// once, a fetch merged in without losing one's place, a failed fetch, read marks, saving what
// was just read, and an abandoned merge.

#include "core/DocumentLoader.h"
#include "reader/FeedReader.h"
#include "reader/ItemPages.h"
#include "reader/view/FeedReaderView.h"
#include "store/ItemStore.h"
#include "support/FeedLoads.h"
#include "support/LoopbackHttpServer.h"
#include "support/RecordingSeams.h"
#include "support/TestSupport.h"
#include "ui/HtmlView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>
#include <QVBoxLayout>

namespace {

QByteArray rss(const QStringList& keys)
{
    QByteArray xml = "<rss version='2.0'><channel><title>Harbour News</title>";
    for (const QString& key : keys)
        xml += "<item><title>" + key.toUtf8() + "</title><link>http://example.org/" + key.toUtf8() +
               "</link><description>About " + key.toUtf8() + "</description></item>";
    return xml + "</channel></rss>";
}

QList<ItemRecord> records(const QStringList& keys)
{
    const Result<FeedDocument> feed = FeedDocument::read(rss(keys), QStringLiteral("http://x/"));
    return feed ? feed->records() : QList<ItemRecord>{};
}

QStringList keys(int from, int count)
{
    QStringList out;
    for (int i = from; i < from + count; ++i)
        out.append(QStringLiteral("item%1").arg(i, 3, 10, QLatin1Char('0')));
    return out;
}

QStringList entries(const QStringList& keys)
{
    QStringList out;
    for (const QString& key : keys)
        out.append(QStringLiteral("- ") + key);
    return out;
}

// The reader's controls in a window of their own, shown and active, on a store of their own.
struct StoredWindow {
    StoredWindow()
        : store(root.root())
        , box(new QLineEdit(&window))
        , button(new QPushButton(&window))
        , list(new QListWidget(&window))
        , view(new AddressOnlyHtmlView(&window))
        , reader(root.root(), loader)
        , readerView({box, button, list, view, &opener}, reader)
    {
        QDir().mkpath(root.path(QStringLiteral("HTML")));
        reader.setItemStore(&store);
        auto* layout = new QVBoxLayout(&window);
        for (QWidget* w : {static_cast<QWidget*>(box), static_cast<QWidget*>(button),
                           static_cast<QWidget*>(list), static_cast<QWidget*>(view)})
            layout->addWidget(w);
        list->setMinimumHeight(200);
        // As in the window: the list's own font is bold.
        QFont font = list->font();
        font.setBold(true);
        list->setFont(font);
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            qWarning("the window did not become active");
    }

    QString address() const { return server.url(QStringLiteral("/news.xml")); }
    void serve(const QStringList& keys, bool held = false)
    {
        LoopbackHttpServer::Answer answer;
        answer.body = rss(keys);
        answer.held = held;
        server.answer(QStringLiteral("/news.xml"), answer);
    }
    QStringList headlines() const
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out.append(list->item(i)->text());
        return out;
    }
    // The rows drawn in bold: a row without a font of its own is drawn in the list's.
    QStringList bold() const
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i) {
            const QVariant font = list->item(i)->data(Qt::FontRole);
            if (font.isValid() ? font.value<QFont>().bold() : list->font().bold())
                out.append(list->item(i)->text());
        }
        return out;
    }
    QAction* menuAction(int row, const QString& text)
    {
        QMenu* menu = readerView.headlineMenu(row);
        menu->deleteLater();
        for (QAction* action : menu->actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    }

    LoopbackHttpServer server;
    TestRoot root;
    ItemStore store;
    DocumentLoader loader;
    RecordingAddressOpener opener;
    QWidget window;
    QLineEdit* box;
    QPushButton* button;
    QListWidget* list;
    AddressOnlyHtmlView* view;
    FeedReader reader;
    FeedReaderView readerView;
};

} // namespace

class TestStoredFeeds : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theLastCopyFirstThenTheFetchMergedIn();
    void aFailedFetchKeepsTheStoredItems();
    void showingAnItemMarksItReadForGood();
    void marksFromTheMenuAndTheKeys();
    void savingStoresWhatWasJustRead();
    void anAbandonedMergeTouchesNothing();
};

void TestStoredFeeds::theLastCopyFirstThenTheFetchMergedIn()
{
    // Fifty stored items, the thirtieth selected and the twentieth at the top of the list;
    // the fetch brings five new ones on top: the same item stays selected, shown and at its
    // place on screen.
    StoredWindow w;
    w.store.merge(w.address(), QStringLiteral("Harbour News"), records(keys(0, 50)));
    w.store.setRead(w.address(), {QStringLiteral("http://example.org/item001")}, true);
    w.serve(keys(50, 5) + keys(0, 50), true);

    QSignalSpy requested(&w.server, &LoopbackHttpServer::requestReceived);
    w.readerView.openSavedFeed(w.address());
    QCOMPARE(w.headlines(), entries(keys(0, 50)));
    QCOMPARE(w.list->currentRow(), 0); // the first stored headline, shown at once
    QCOMPARE(w.reader.currentItem().description, QByteArray("About item000"));
    QVERIFY(w.reader.isLoading());
    QVERIFY(requested.wait());

    w.readerView.selectHeadline(30);
    w.list->scrollToItem(w.list->item(20), QAbstractItemView::PositionAtTop);
    const int topBefore = w.list->row(w.list->itemAt(QPoint(1, 1)));
    QCOMPARE(topBefore, 20);
    QSignalSpy merged(&w.reader, &FeedReader::itemsMerged);
    w.server.release(QStringLiteral("/news.xml"));
    QVERIFY(waitUntilLoaded(w.reader));
    QCOMPARE(merged.count(), 1);
    QCOMPARE(w.headlines(), entries(keys(50, 5) + keys(0, 50)));
    QCOMPARE(w.list->currentRow(), 35);
    QCOMPARE(w.list->selectedItems().size(), 1);
    QCOMPARE(w.list->row(w.list->itemAt(QPoint(1, 1))), 25);
    QCOMPARE(w.reader.currentItem().title, QStringLiteral("item030"));
    // Read: what was read before, and what was shown; the new ones are unread.
    QCOMPARE(w.bold().size(), 55 - 3);
    QVERIFY(!w.bold().contains(QStringLiteral("- item001")));
    QVERIFY(w.bold().contains(QStringLiteral("- item050")));
    QCOMPARE(w.store.unreadCount(w.address()), 52);
}

void TestStoredFeeds::aFailedFetchKeepsTheStoredItems()
{
    StoredWindow w;
    w.store.merge(w.address(), QStringLiteral("Harbour News"), records(keys(0, 3)));
    w.server.answer(QStringLiteral("/news.xml"), QByteArray("gone"), 404);
    QSignalSpy failed(&w.reader, &FeedReader::feedFailed);
    w.readerView.openSavedFeed(w.address());
    QVERIFY(waitUntilLoaded(w.reader));
    QCOMPARE(w.headlines(), entries(keys(0, 3)));
    QCOMPARE(failed.count(), 1);
    QVERIFY(failed.first().at(1).toString().contains(QLatin1StringView("404")));
    // The item stays on screen: no page of why over it.
    QCOMPARE(w.view->address(), w.root.root().itemPage());
    QCOMPARE(w.reader.currentItem().title, QStringLiteral("item000"));
    const ItemStore::FeedStatus status = w.store.status(w.address());
    QVERIFY(status.failingSince > 0);
    QVERIFY(status.lastError.contains(QLatin1StringView("404")));

    // A saved feed with nothing stored says why, as any feed does.
    StoredWindow empty;
    empty.server.answer(QStringLiteral("/news.xml"), QByteArray("gone"), 404);
    empty.readerView.openSavedFeed(empty.address());
    QVERIFY(waitUntilLoaded(empty.reader));
    QCOMPARE(empty.headlines(), QStringList{});
    QVERIFY(empty.root.read(QStringLiteral("HTML/OstraneFeeds.html")).contains("404"));
}

void TestStoredFeeds::showingAnItemMarksItReadForGood()
{
    StoredWindow w;
    w.serve(keys(0, 3));
    EndedLoads ended(w.reader);
    w.reader.loadSavedFeed(w.address());
    QVERIFY(waitUntilLoaded(w.reader));
    QCOMPARE(w.bold(), entries(keys(0, 3)));
    w.readerView.selectHeadline(1);
    QCOMPARE(w.bold(), entries({"item000", "item002"}));
    // The page comes from the stored record whole, as the document's page would be.
    QCOMPARE(w.root.read(QStringLiteral("HTML/OstraneFeeds.html")),
             ItemPages::itemPage(records(keys(0, 3))[1]));

    FeedReader again(w.root.root(), w.loader);
    ItemStore reopened(w.root.root());
    again.setItemStore(&reopened);
    w.server.answer(QStringLiteral("/news.xml"), QByteArray(), 500);
    again.loadSavedFeed(w.address());
    QVERIFY(waitUntilLoaded(again));
    QCOMPARE(again.records().size(), 3);
    QVERIFY(again.records()[1].read);
    QVERIFY(!again.records()[0].read);
}

void TestStoredFeeds::marksFromTheMenuAndTheKeys()
{
    StoredWindow w;
    w.serve(keys(0, 3));
    w.reader.loadSavedFeed(w.address());
    QVERIFY(waitUntilLoaded(w.reader));
    QSignalSpy changed(&w.reader, &FeedReader::storeChanged);

    // A right-click opens the menu of the entry under the pointer and selects nothing.
    const QPoint onThird = w.list->visualItemRect(w.list->item(2)).center();
    QTest::mousePress(w.list->viewport(), Qt::RightButton, {}, onThird);
    QContextMenuEvent menuAsked(QContextMenuEvent::Mouse, onThird,
                                w.list->viewport()->mapToGlobal(onThird));
    QCoreApplication::sendEvent(w.list->viewport(), &menuAsked);
    QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QCOMPARE(popup->actions().first()->text(), QStringLiteral("Mark as read"));
    popup->close();
    QVERIFY(w.list->selectedItems().isEmpty());
    QCOMPARE(w.bold(), entries(keys(0, 3)));

    // The menu of an unread entry, then of a read one.
    QAction* markRead = w.menuAction(2, QStringLiteral("Mark as read"));
    QVERIFY(markRead);
    QCOMPARE(w.menuAction(2, QStringLiteral("Mark as unread")), nullptr);
    markRead->trigger();
    QCOMPARE(w.bold(), entries(keys(0, 2)));
    QVERIFY(w.list->selectedItems().isEmpty());
    w.menuAction(2, QStringLiteral("Mark as unread"))->trigger();
    QCOMPARE(w.bold(), entries(keys(0, 3)));
    QVERIFY(changed.count() >= 2);

    w.menuAction(1, QStringLiteral("Open link in browser"))->trigger();
    QCOMPARE(w.opener.opened, QStringList{"http://example.org/item001"});
    w.menuAction(0, QStringLiteral("Copy link"))->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("http://example.org/item000"));

    // M toggles the selected item; Ctrl+R marks them all.
    w.readerView.selectHeadline(0);
    w.list->setFocus();
    QCOMPARE(w.bold(), entries({"item001", "item002"}));
    QTest::keyClick(w.list, Qt::Key_M);
    QCOMPARE(w.bold(), entries(keys(0, 3)));
    QTest::keyClick(w.list, Qt::Key_M);
    QCOMPARE(w.bold(), entries({"item001", "item002"}));
    QTest::keyClick(w.list, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(w.bold(), QStringList{});
    QCOMPARE(w.store.unreadCount(w.address()), 0);
}

void TestStoredFeeds::savingStoresWhatWasJustRead()
{
    // A feed typed into the box is kept nowhere and looks as it always did; saved, what was
    // read of it goes into the store, with what was shown meanwhile marked read.
    StoredWindow w;
    w.serve(keys(0, 3));
    w.box->setText(w.address());
    QTest::keyClick(w.box, Qt::Key_Return);
    QVERIFY(waitUntilLoaded(w.reader));
    QVERIFY(!w.reader.isStoredFeed());
    QCOMPARE(w.bold(), entries(keys(0, 3)));
    w.readerView.selectHeadline(2);
    QVERIFY(!w.store.hasFeed(w.address()));

    QSignalSpy changed(&w.reader, &FeedReader::storeChanged);
    w.reader.storeListedFeed(w.address());
    QVERIFY(changed.wait());
    QVERIFY(w.reader.isStoredFeed());
    QCOMPARE(w.store.items(w.address()).size(), 3);
    QCOMPARE(w.store.unreadCount(w.address()), 2);
    QCOMPARE(w.store.title(w.address()), QStringLiteral("Harbour News"));
    QCOMPARE(w.bold(), entries(keys(0, 2)));
    QCOMPARE(w.list->currentRow(), 2);
}

void TestStoredFeeds::anAbandonedMergeTouchesNothing()
{
    // A saved feed's merge still under way when another load starts: what the newer load
    // lists stays, whatever order the answers come in; the merge itself is kept.
    StoredWindow w;
    w.serve(keys(0, 400));
    w.server.answer(QStringLiteral("/other.xml"), rss(keys(900, 2)));
    for (int round = 0; round < 20; ++round) {
        w.readerView.openSavedFeed(w.address());
        // Overtaken at some moment of the fetch, the reading or the merge: after a number of
        // turns of the event loop.
        for (int turn = 0; turn < round * 3; ++turn)
            QCoreApplication::processEvents();
        w.readerView.openFeed(w.server.url(QStringLiteral("/other.xml")));
        QVERIFY(waitUntilLoaded(w.reader));
        QCOMPARE(w.headlines(), entries(keys(900, 2)));
        QVERIFY(!w.reader.isStoredFeed());
    }
    // Left to its end, the saved feed lists what the store holds of it.
    w.readerView.openSavedFeed(w.address());
    QVERIFY(waitUntilLoaded(w.reader));
    QCOMPARE(w.headlines(), entries(keys(0, 400)));
    QCOMPARE(w.store.items(w.address()).size(), 400);
}

QTEST_MAIN(TestStoredFeeds)
#include "tst_storedfeeds.moc"
