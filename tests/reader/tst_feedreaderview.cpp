// The address box, load button, headline list and item view around the feed reader.

#include "core/DocumentLoader.h"
#include "reader/FeedReader.h"
#include "reader/view/FeedReaderView.h"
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
    void addressBoxEmptiesWhenFocused();
    void selectingHeadlineShowsItsItem();
    void onlyTheNewestLoadAsksToSave();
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
    QCOMPARE(w.headlines(), Three);
    QCOMPARE(w.list->currentRow(), -1);
    QCOMPARE(w.view->address(), QStringLiteral("about:blank"));
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked.first().first().toString(), address);

    // A load that fails still asks: it ran to its end. The view says why.
    w.box->setText(w.server.url(QStringLiteral("/missing.xml")));
    QTest::mouseClick(w.button, Qt::LeftButton);
    QCOMPARE(w.headlines(), QStringList{});
    QCOMPARE(w.view->address(), w.root.root().itemPage());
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
    QCOMPARE(w.readerView.loadFeed(address), FeedReader::LoadOutcome::Completed);
    QCOMPARE(w.box->text(), address);
    QCOMPARE(w.headlines(), Three);
    QCOMPARE(asked.count(), 0); // only the box's own loads ask
}

void TestFeedReaderView::addressBoxEmptiesWhenFocused()
{
    ReaderWindow w;
    w.readerView.loadFeed(w.server.url(QStringLiteral("/f.xml")));
    w.readerView.selectHeadline(0);
    w.list->setFocus();

    // The click gives the box the focus, which empties it, and then loads the empty address.
    QTest::mouseClick(w.box, Qt::LeftButton);
    QCOMPARE(w.box->text(), QString());
    QCOMPARE(w.headlines(), QStringList{});
    QCOMPARE(w.view->address(), QStringLiteral("about:blank"));

    // Coming back to the window does not empty it.
    w.box->setText(QStringLiteral("kept"));
    w.box->clearFocus();
    w.box->setFocus(Qt::ActiveWindowFocusReason);
    QCOMPARE(w.box->text(), QStringLiteral("kept"));
}

void TestFeedReaderView::selectingHeadlineShowsItsItem()
{
    ReaderWindow w;
    w.readerView.loadFeed(w.server.url(QStringLiteral("/f.xml")));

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

void TestFeedReaderView::onlyTheNewestLoadAsksToSave()
{
    ReaderWindow w;
    LoopbackHttpServer::Answer slow;
    slow.body = fixture(QStringLiteral("feeds/two-channels.xml"));
    slow.held = true;
    w.server.answer(QStringLiteral("/slow.xml"), slow);
    QSignalSpy asked(&w.readerView, &FeedReaderView::saveQuestionDue);

    // The button's load is overtaken by a newer one while it waits, and asks nothing.
    connect(&w.server, &LoopbackHttpServer::requestReceived, this, [&](const QString& target) {
        if (target != QLatin1StringView("/slow.xml"))
            return;
        w.box->setText(w.server.url(QStringLiteral("/f.xml")));
        QTest::mouseClick(w.button, Qt::LeftButton);
        w.server.release(QStringLiteral("/slow.xml"));
    });
    w.box->setText(w.server.url(QStringLiteral("/slow.xml")));
    QTest::mouseClick(w.button, Qt::LeftButton);

    QCOMPARE(w.headlines(), Three);
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked.first().first().toString(), w.server.url(QStringLiteral("/f.xml")));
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
    QCOMPARE(w.box->text(), FeedReaderView::Hint);
    QCOMPARE(w.box->palette().color(QPalette::Text), QColor(0xC0, 0xC0, 0xC0));
    w.box->setFocus(Qt::TabFocusReason); // empties the box
    QTest::keyClicks(w.box, QStringLiteral("http://a.example/feed"));
    QCOMPARE(w.box->palette().color(QPalette::Text), normal);
    w.readerView.loadFeed(w.server.url(QStringLiteral("/f.xml")));
    QCOMPARE(w.box->palette().color(QPalette::Text), normal);
}

QTEST_MAIN(TestFeedReaderView)
#include "tst_feedreaderview.moc"
