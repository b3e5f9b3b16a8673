// The address box, load button, headline list and item view around the feed reader.

#include "core/DocumentLoader.h"
#include "reader/FeedReader.h"
#include "reader/view/FeedReaderView.h"
#include "support/FeedLoads.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestSupport.h"
#include "ui/HtmlView.h"

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <QVBoxLayout>

namespace {

// The reader's controls in a window of their own, shown and active.
struct ReaderWindow {
    ReaderWindow()
        : box(new QLineEdit(&window))
        , button(new QPushButton(&window))
        , list(new QListWidget(&window))
        , view(new AddressOnlyHtmlView(&window))
        , reader(root.root(), loader)
        , readerView({box, button, list, view}, reader)
    {
        QDir().mkpath(root.path(QStringLiteral("HTML")));
        server.answer(QStringLiteral("/f.xml"), fixture(QStringLiteral("feeds/three-items.xml")));
        auto* layout = new QVBoxLayout(&window);
        for (QWidget* w : {static_cast<QWidget*>(box), static_cast<QWidget*>(button),
                           static_cast<QWidget*>(list), static_cast<QWidget*>(view)})
            layout->addWidget(w);
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            qWarning("the window did not become active");
    }

    QStringList headlines() const
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out.append(list->item(i)->text());
        return out;
    }

    LoopbackHttpServer server;
    TestRoot root;
    DocumentLoader loader;
    QWidget window;
    QLineEdit* box;
    QPushButton* button;
    QListWidget* list;
    AddressOnlyHtmlView* view;
    FeedReader reader;
    FeedReaderView readerView;
};

const QStringList Three{"- First headline", "- Second headline", "- Third headline"};

} // namespace

class TestFeedReaderView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void buttonAndEnterLoadAndAskToSave_data();
    void buttonAndEnterLoadAndAskToSave();
    void loadFeedShowsItsAddress();
    void webPageGivesWayToItsFeed();
    void addressBoxSelectsAllWhenFocused();
    void reloadKeepsThePageAndTheChosenHeadline();
    void selectingHeadlineShowsItsItem();
    void saveQuestionBelongsToItsLoad();
    void busyWhileLoadingAndEscapeCancels();
    void startupZoom();
    void onlyTheHintIsGrey();
};

void TestFeedReaderView::buttonAndEnterLoadAndAskToSave_data()
{
    QTest::addColumn<bool>("byEnter");
    QTest::newRow("button") << false;
    QTest::newRow("Enter") << true;
}

void TestFeedReaderView::buttonAndEnterLoadAndAskToSave()
{
    QFETCH(bool, byEnter);
    ReaderWindow w;
    QSignalSpy asked(&w.readerView, &FeedReaderView::saveQuestionDue);
    const QString address = w.server.url(QStringLiteral("/f.xml"));
    w.box->setText(address);
    if (byEnter)
        QTest::keyClick(w.box, Qt::Key_Return);
    else
        QTest::mouseClick(w.button, Qt::LeftButton);
    QVERIFY(waitUntilLoaded(w.reader));
    QCOMPARE(w.headlines(), Three);
    QCOMPARE(w.list->currentRow(), -1);
    QCOMPARE(w.view->address(), QStringLiteral("about:blank"));
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked.first().first().toString(), address);

    // The feed's own name comes with the question, for the name box.
    QCOMPARE(asked.first().at(1).toString(), QStringLiteral("Three items"));

    // After a load that read no feed there is nothing to save, and nothing is asked; the view
    // says why.
    for (const QString& failing :
         {w.server.url(QStringLiteral("/missing.xml")), QStringLiteral("http://127.0.0.1:1/x"),
          w.root.path(QStringLiteral("no-such-file.xml"))}) {
        w.box->setText(failing);
        if (byEnter)
            QTest::keyClick(w.box, Qt::Key_Return);
        else
            QTest::mouseClick(w.button, Qt::LeftButton);
        QVERIFY(waitUntilLoaded(w.reader));
        QCOMPARE(w.headlines(), QStringList{});
        QCOMPARE(w.view->address(), w.root.root().itemPage());
    }
    QCOMPARE(asked.count(), 1);

    // An empty box, or blanks, load nothing at all.
    const int requests = w.server.requests().size();
    for (const QString& blank : {QString(), QStringLiteral("   ")}) {
        w.box->setText(blank);
        if (byEnter)
            QTest::keyClick(w.box, Qt::Key_Return);
        else
            QTest::mouseClick(w.button, Qt::LeftButton);
        QVERIFY(!w.reader.isLoading());
    }
    QCOMPARE(w.server.requests().size(), requests);
    QCOMPARE(asked.count(), 1);

    // A feed without items is a feed all the same: it may be saved.
    w.server.answer(QStringLiteral("/empty.xml"),
                    fixture(QStringLiteral("feeds/empty-channel.xml")));
    w.box->setText(w.server.url(QStringLiteral("/empty.xml")));
    QTest::keyClick(w.box, Qt::Key_Return);
    QVERIFY(waitUntilLoaded(w.reader));
    QCOMPARE(asked.count(), 2);
}

void TestFeedReaderView::webPageGivesWayToItsFeed()
{
    // The box shows the feed's address once a page led to it, and saving keeps the feed.
    ReaderWindow w;
    w.server.answer(QStringLiteral("/site/news/index.html"),
                    fixture(QStringLiteral("pages/feed-link.xhtml")));
    w.server.answer(QStringLiteral("/three-items.xml"),
                    fixture(QStringLiteral("feeds/three-items.xml")));
    QSignalSpy asked(&w.readerView, &FeedReaderView::saveQuestionDue);
    w.box->setText(w.server.url(QStringLiteral("/site/news/index.html")));
    QTest::keyClick(w.box, Qt::Key_Return);
    QVERIFY(waitUntilLoaded(w.reader));
    QCOMPARE(w.headlines(), Three);
    QCOMPARE(w.box->text(), w.server.url(QStringLiteral("/three-items.xml")));
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked.first().first().toString(), w.server.url(QStringLiteral("/three-items.xml")));
}

void TestFeedReaderView::loadFeedShowsItsAddress()
{
    ReaderWindow w;
    QSignalSpy asked(&w.readerView, &FeedReaderView::saveQuestionDue);
    const QString address = w.server.url(QStringLiteral("/f.xml"));
    w.readerView.loadFeed(address);
    QCOMPARE(w.box->text(), address);
    QVERIFY(waitUntilLoaded(w.reader));
    QCOMPARE(w.headlines(), Three);
    QCOMPARE(w.list->currentRow(), -1);

    // Opening a feed also selects its first headline once it is listed.
    w.readerView.openFeed(address);
    QVERIFY(waitUntilLoaded(w.reader));
    QCOMPARE(w.list->currentRow(), 0);
    QCOMPARE(w.reader.currentItem().title, QStringLiteral("First headline"));
    QCOMPARE(asked.count(), 0); // only the box's own loads ask
}

void TestFeedReaderView::addressBoxSelectsAllWhenFocused()
{
    ReaderWindow w;
    const QString address = w.server.url(QStringLiteral("/f.xml"));
    w.readerView.loadFeed(address);
    QVERIFY(waitUntilLoaded(w.reader));
    w.readerView.selectHeadline(0);
    const int requests = w.server.requests().size();
    const QString page = w.view->address();

    // A click that brings the focus selects the whole address and loads nothing: typing
    // replaces it.
    w.list->setFocus();
    QTest::mouseClick(w.box, Qt::LeftButton, {}, QPoint(10, w.box->height() / 2));
    QCOMPARE(QApplication::focusWidget(), w.box);
    QCOMPARE(w.box->selectedText(), address);
    QVERIFY(!w.reader.isLoading());
    QCOMPARE(w.headlines(), Three);
    QCOMPARE(w.view->address(), page);
    QTest::keyClicks(w.box, QStringLiteral("http://typed.example/"));
    QCOMPARE(w.box->text(), QStringLiteral("http://typed.example/"));

    // A second click in the box places the cursor, as in any text box, and still loads nothing.
    QTest::mouseClick(w.box, Qt::LeftButton, {}, QPoint(20, w.box->height() / 2));
    QVERIFY(!w.box->hasSelectedText());
    QCOMPARE(w.box->text(), QStringLiteral("http://typed.example/"));
    QCOMPARE(w.server.requests().size(), requests);

    // Tab and Ctrl+L select everything too; coming back to the window leaves it as it was.
    w.box->setText(address);
    w.list->setFocus();
    w.box->setFocus(Qt::TabFocusReason);
    QCOMPARE(w.box->selectedText(), address);
    w.list->setFocus();
    w.readerView.focusAddressBox();
    QCOMPARE(QApplication::focusWidget(), w.box);
    QCOMPARE(w.box->selectedText(), address);
    w.box->setCursorPosition(3);
    w.box->clearFocus();
    w.box->setFocus(Qt::ActiveWindowFocusReason);
    QVERIFY(!w.box->hasSelectedText());
    QCOMPARE(w.box->cursorPosition(), 3);
    QCOMPARE(w.server.requests().size(), requests);
}

void TestFeedReaderView::reloadKeepsThePageAndTheChosenHeadline()
{
    ReaderWindow w;
    const QString address = w.server.url(QStringLiteral("/f.xml"));
    // Nothing read yet: nothing to load again.
    w.readerView.reload();
    QVERIFY(!w.reader.isLoading());

    w.readerView.loadFeed(address);
    QVERIFY(waitUntilLoaded(w.reader));
    w.readerView.selectHeadline(2);
    w.box->setText(QStringLiteral("typed, not loaded"));
    const int shown = w.view->history().size();
    QSignalSpy asked(&w.readerView, &FeedReaderView::saveQuestionDue);
    w.readerView.reload();
    QVERIFY(w.reader.isLoading());
    QCOMPARE(w.view->history().size(), shown); // the page stays while the feed loads
    QCOMPARE(w.box->text(), address);
    QVERIFY(waitUntilLoaded(w.reader));
    QCOMPARE(w.server.count(QStringLiteral("/f.xml")), 2);
    QCOMPARE(w.list->currentRow(), 2);
    QCOMPARE(w.reader.currentItem().title, QStringLiteral("Third headline"));
    QCOMPARE(asked.count(), 0);

    // A headline that is gone is not chosen; the others are listed.
    w.server.answer(QStringLiteral("/f.xml"), fixture(QStringLiteral("feeds/two-channels.xml")));
    w.readerView.reload();
    QVERIFY(waitUntilLoaded(w.reader));
    QCOMPARE(w.headlines(), (QStringList{"- A one", "- A two", "- B one"}));
    QCOMPARE(w.list->currentRow(), -1);

    // A load called off is the one to try again.
    LoopbackHttpServer::Answer held;
    held.body = fixture(QStringLiteral("feeds/three-items.xml"));
    held.held = true;
    w.server.answer(QStringLiteral("/slow.xml"), held);
    QSignalSpy requested(&w.server, &LoopbackHttpServer::requestReceived);
    w.readerView.loadFeed(w.server.url(QStringLiteral("/slow.xml")));
    QVERIFY(requested.wait());
    QVERIFY(w.readerView.cancelLoad());
    QVERIFY(!w.readerView.cancelLoad());
    w.server.release(QStringLiteral("/slow.xml"));
    w.readerView.reload();
    QVERIFY(waitUntilLoaded(w.reader));
    QCOMPARE(w.server.count(QStringLiteral("/slow.xml")), 2);
    QCOMPARE(w.headlines(), Three);
}

void TestFeedReaderView::selectingHeadlineShowsItsItem()
{
    ReaderWindow w;
    w.readerView.loadFeed(w.server.url(QStringLiteral("/f.xml")));
    QVERIFY(waitUntilLoaded(w.reader));

    // Tabbing into the list with nothing selected shows no item.
    const int shown = w.view->history().size();
    w.list->setFocus(Qt::TabFocusReason);
    QCOMPARE(w.view->history().size(), shown);
    QVERIFY(w.list->selectedItems().isEmpty());

    const QRect r = w.list->visualItemRect(w.list->item(1));
    QTest::mouseClick(w.list->viewport(), Qt::LeftButton, {}, r.center());
    QCOMPARE(w.reader.currentItem().title, QStringLiteral("Second headline"));
    QCOMPARE(w.view->address(), w.root.root().itemPage());
    QCOMPARE(w.view->history().size(), shown + 1);

    // Selecting by code shows the item again, also when it is the one already shown.
    w.readerView.selectHeadline(1);
    QCOMPARE(w.view->history().size(), shown + 2);
}

void TestFeedReaderView::saveQuestionBelongsToItsLoad()
{
    ReaderWindow w;
    LoopbackHttpServer::Answer slow;
    slow.body = fixture(QStringLiteral("feeds/two-channels.xml"));
    slow.held = true;
    w.server.answer(QStringLiteral("/slow.xml"), slow);
    w.server.answer(QStringLiteral("/slower.xml"), slow);
    QSignalSpy asked(&w.readerView, &FeedReaderView::saveQuestionDue);
    QSignalSpy requested(&w.server, &LoopbackHttpServer::requestReceived);

    // Typing while a load runs: the question, when it comes, names the address that loaded.
    w.box->setText(w.server.url(QStringLiteral("/slow.xml")));
    QTest::keyClick(w.box, Qt::Key_Return);
    QVERIFY(requested.wait());
    w.box->setText(QStringLiteral("http://typed.example/meanwhile"));
    w.server.release(QStringLiteral("/slow.xml"));
    QVERIFY(waitUntilLoaded(w.reader));
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked.first().first().toString(), w.server.url(QStringLiteral("/slow.xml")));

    // A saved feed opened while the box's load runs overtakes it: nothing is asked, then or
    // when the overtaken answer arrives, and the saved feed shows its first item.
    w.box->setText(w.server.url(QStringLiteral("/slower.xml")));
    QTest::mouseClick(w.button, Qt::LeftButton);
    QVERIFY(requested.wait());
    w.readerView.openFeed(w.server.url(QStringLiteral("/f.xml")));
    QVERIFY(waitUntilLoaded(w.reader));
    w.server.release(QStringLiteral("/slower.xml"));
    QTest::qWait(100);
    QCOMPARE(asked.count(), 1);
    QCOMPARE(w.headlines(), Three);
    QCOMPARE(w.list->currentRow(), 0);
    QCOMPARE(w.box->text(), w.server.url(QStringLiteral("/f.xml")));
}

void TestFeedReaderView::busyWhileLoadingAndEscapeCancels()
{
    ReaderWindow w;
    LoopbackHttpServer::Answer held;
    held.body = fixture(QStringLiteral("feeds/two-channels.xml"));
    held.held = true;
    w.server.answer(QStringLiteral("/held.xml"), held);
    QSignalSpy asked(&w.readerView, &FeedReaderView::saveQuestionDue);
    QSignalSpy requested(&w.server, &LoopbackHttpServer::requestReceived);
    const auto cursors = [&] {
        return QList<Qt::CursorShape>{w.list->viewport()->cursor().shape(),
                                      w.view->cursor().shape(), w.box->cursor().shape()};
    };
    const QList<Qt::CursorShape> idle = cursors();

    w.box->setText(w.server.url(QStringLiteral("/held.xml")));
    QTest::keyClick(w.box, Qt::Key_Return);
    QVERIFY(requested.wait());
    QCOMPARE(cursors(), (QList<Qt::CursorShape>{Qt::BusyCursor, Qt::BusyCursor, idle[2]}));
    // A part of the view made meanwhile, or one that sets its own pointer (as a web view's
    // page does under the mouse), shows the busy one all the same.
    auto* part = new QWidget(w.view);
    part->show();
    QCOMPARE(part->cursor().shape(), Qt::BusyCursor);
    part->setCursor(Qt::PointingHandCursor);
    QCOMPARE(part->cursor().shape(), Qt::BusyCursor);

    // Escape with nothing loading leaves the box alone; while a load runs it calls it off.
    QTest::keyClick(w.box, Qt::Key_Escape);
    QVERIFY(!w.reader.isLoading());
    QCOMPARE(cursors(), idle);
    QCOMPARE(part->cursor().shape(), Qt::ArrowCursor);
    w.server.release(QStringLiteral("/held.xml"));
    QTest::qWait(100);
    QCOMPARE(w.headlines(), QStringList{});
    QCOMPARE(asked.count(), 0);
    QCOMPARE(w.box->text(), w.server.url(QStringLiteral("/held.xml")));
}

void TestFeedReaderView::startupZoom()
{
    ReaderWindow w;
    w.readerView.applyStartupZoom();
    QCOMPARE(w.view->textSize(), HtmlView::SmallestTextSize);
}

void TestFeedReaderView::onlyTheHintIsGrey()
{
    ReaderWindow w;
    const QColor normal = w.window.palette().color(QPalette::Text);
    // The hint is the empty box's grey placeholder, never its text.
    QCOMPARE(w.box->text(), QString());
    QCOMPARE(w.box->placeholderText(), FeedReaderView::Hint);
    QCOMPARE(w.box->palette().color(QPalette::PlaceholderText), QColor(0xC0, 0xC0, 0xC0));
    QCOMPARE(w.box->palette().color(QPalette::Text), normal);
    w.box->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(w.box, QStringLiteral("http://a.example/feed"));
    QCOMPARE(w.box->palette().color(QPalette::Text), normal);
    w.readerView.loadFeed(w.server.url(QStringLiteral("/f.xml")));
    QVERIFY(waitUntilLoaded(w.reader));
    QCOMPARE(w.box->palette().color(QPalette::Text), normal);

    // Controls in no window yet (a benchmark's, a view built before its layout) take the
    // application's colours.
    QLineEdit box;
    QPushButton button;
    QListWidget list;
    AddressOnlyHtmlView view;
    FeedReaderView alone({&box, &button, &list, &view}, w.reader);
    box.setText(QStringLiteral("typed"));
    QCOMPARE(box.palette().color(QPalette::Text),
             QApplication::palette(&box).color(QPalette::Text));
}

QTEST_MAIN(TestFeedReaderView)
#include "tst_feedreaderview.moc"
