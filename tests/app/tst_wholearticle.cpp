// The whole article in the window: W and the headline menu, the feed's "always" switch kept in
// the store, articles kept for offline reading, a late article that never shows, and the
// articles of new items fetched after a refresh, two at a time and at most fifty.

#include "article/ArticlePage.h"
#include "article/ArticleQueue.h"
#include "library/FeedLibrary.h"
#include "library/view/FeedLibraryView.h"
#include "reader/FeedReader.h"
#include "reader/view/FeedReaderView.h"
#include "reader/view/WholeArticleView.h"
#include "refresh/BackgroundRefresh.h"
#include "store/ItemStore.h"
#include "support/WindowHarness.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

LoopbackHttpServer::Answer html(const QByteArray& body, bool held = false)
{
    LoopbackHttpServer::Answer a;
    a.body = body;
    a.contentType = "text/html; charset=utf-8";
    a.held = held;
    return a;
}

// A small page with an article Readability finds.
QByteArray storyPage(int n)
{
    QByteArray page = "<!DOCTYPE html><html><head><title>Story " + QByteArray::number(n) +
                      "</title></head><body><nav><a href=\"/\">Front page</a></nav><article>"
                      "<h1>Story " +
                      QByteArray::number(n) + "</h1>";
    for (int i = 0; i < 4; ++i)
        page += "<p>Story " + QByteArray::number(n) +
                " tells of the harbour of Eastwick, which opened again on Monday morning after "
                "the storm had torn two of its floating piers loose and kept the fleet in the "
                "bay for three long days and nights.</p>";
    return page + "</article></body></html>";
}

// A feed of `count` items; item n links to `link(n)`, newest first.
QByteArray feed(int count, const std::function<QString(int)>& link)
{
    QByteArray xml = "<rss version=\"2.0\"><channel><title>Gazette</title>";
    for (int n = 0; n < count; ++n)
        xml += QStringLiteral("<item><title>Item %1</title><link>%2</link><guid>item-%1</guid>"
                              "<description>The feed's short text of item %1.</description>"
                              "<pubDate>Mon, 07 Dec 2026 08:00:00 GMT</pubDate></item>")
                   .arg(n)
                   .arg(link(n))
                   .toUtf8();
    return xml + "</channel></rss>";
}

void save(const TestRoot& root, const QString& name, const QString& address)
{
    root.write(QStringLiteral("RSS/") + name, address.toUtf8() + "\r\n");
}

QString shownPage(const WindowHarness& h)
{
    return QString::fromUtf8(h.root.read(QStringLiteral("HTML/OstraneFeeds.html")));
}

bool waitForArticle(MainWindow& window)
{
    QSignalSpy shown(&window.wholeArticle(), &WholeArticleView::articleShown);
    return shown.wait(30000);
}

} // namespace

class TestWholeArticle : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void wShowsTheArticleAndWAgainTheFeedsText();
    void aLateArticleNeverShows();
    void keptArticlesAndTheSwitchOutliveARestartARenameAndTheNetwork();
    void newItemsGetTheirArticlesTwoAtATimeAtMostFifty();
};

void TestWholeArticle::wShowsTheArticleAndWAgainTheFeedsText()
{
    WindowHarness h;
    h.server.answer("/feed.xml", feed(2, [&](int n) {
                        return h.server.url(QStringLiteral("/story/%1.html").arg(n));
                    }));
    h.server.answer("/story/0.html", html(storyPage(0)));
    h.server.answer("/story/1.html", html(storyPage(1)));
    save(h.root, QStringLiteral("Gazette"), h.server.url("/feed.xml"));
    MainWindow& window = h.startShown();
    QTRY_VERIFY(shownPage(h).contains(QLatin1StringView("short text of item 0")));

    h.ui().headlineList->setFocus();
    QTest::keyClick(h.ui().headlineList, Qt::Key_W);
    QVERIFY(window.wholeArticle().showsWhole());
    // Calmly, at once: the feed's text waits under a line that says what goes on.
    QVERIFY(shownPage(h).contains(QString::fromUtf16(ArticlePage::Fetching)));
    QVERIFY(shownPage(h).contains(QLatin1StringView("short text of item 0")));
    QVERIFY(waitForArticle(window));
    QString page = shownPage(h);
    QVERIFY(page.contains(QLatin1StringView("tells of the harbour of Eastwick")));
    QVERIFY(page.contains(QLatin1StringView(">Item 0</strong></a>")));
    QVERIFY(!page.contains(QLatin1StringView("Front page")));
    QCOMPARE(h.news().address(), h.root.root().itemPage());

    // W on the item view goes back, as W on the list does.
    h.ui().itemView->widget()->setFocus();
    QTest::keyClick(h.ui().itemView->widget(), Qt::Key_W);
    QVERIFY(!window.wholeArticle().showsWhole());
    page = shownPage(h);
    QVERIFY(page.contains(QLatin1StringView("short text of item 0")));
    QVERIFY(!page.contains(QLatin1StringView("tells of the harbour")));

    // The headline menu offers it for another item: that item is shown, then its article.
    QMenu* menu = window.reader().headlineMenu(1);
    QAction* whole = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == QLatin1StringView("Show whole article"))
            whole = a;
    QVERIFY(whole);
    QCOMPARE(whole->shortcut(), QKeySequence(Qt::Key_W));
    QVERIFY(!whole->isChecked());
    whole->trigger();
    delete menu;
    QVERIFY(waitForArticle(window));
    QVERIFY(shownPage(h).contains(QLatin1StringView("Story 1 tells of the harbour")));

    // W typed into the address bar is a letter.
    h.ui().addressBox->setFocus();
    h.ui().addressBox->clear();
    QTest::keyClick(h.ui().addressBox, Qt::Key_W);
    QCOMPARE(h.ui().addressBox->text(), QStringLiteral("w"));
    QVERIFY(window.wholeArticle().showsWhole());
}

void TestWholeArticle::aLateArticleNeverShows()
{
    WindowHarness h;
    h.server.answer("/feed.xml", feed(2, [&](int n) {
                        return h.server.url(QStringLiteral("/story/%1.html").arg(n));
                    }));
    h.server.answer("/story/0.html", html(storyPage(0), true));
    h.server.answer("/story/1.html", html(storyPage(1)));
    save(h.root, QStringLiteral("Gazette"), h.server.url("/feed.xml"));
    MainWindow& window = h.start();
    window.wholeArticle().toggleAction()->trigger();
    QTRY_VERIFY(h.server.requests().contains(QStringLiteral("/story/0.html")));

    // Another item is chosen while the page is held; then the page comes.
    window.reader().selectHeadline(1);
    QVERIFY(!window.wholeArticle().isFetching());
    QVERIFY(shownPage(h).contains(QLatin1StringView("short text of item 1")));
    h.server.release(QStringLiteral("/story/0.html"));
    window.wholeArticle().toggleAction()->trigger();
    QVERIFY(waitForArticle(window));
    QVERIFY(shownPage(h).contains(QLatin1StringView("Story 1 tells of")));
    QVERIFY(!shownPage(h).contains(QLatin1StringView("Story 0")));
    // And it was not kept either: only what was shown is.
    ItemStore store(h.root.root());
    QVERIFY(!store.article(h.server.url("/feed.xml"), QStringLiteral("item-0")));
    QVERIFY(store.article(h.server.url("/feed.xml"), QStringLiteral("item-1")));

    // Held again, and the window closed meanwhile: the fetch is called off.
    h.server.answer("/story/0.html", html(storyPage(0), true));
    window.reader().selectHeadline(0);
    window.wholeArticle().toggleAction()->trigger();
    QTRY_COMPARE(h.server.count(QStringLiteral("/story/0.html")), 2);
    window.close();
    QVERIFY(!window.wholeArticle().isFetching());
    h.server.release(QStringLiteral("/story/0.html"));
}

void TestWholeArticle::keptArticlesAndTheSwitchOutliveARestartARenameAndTheNetwork()
{
    WindowHarness h;
    auto pages = std::make_unique<LoopbackHttpServer>();
    pages->answer("/story/0.html", html(storyPage(0)));
    pages->answer("/story/1.html", html(storyPage(1)));
    const QString address = h.server.url("/feed.xml");
    h.server.answer("/feed.xml", feed(2, [&](int n) {
                        return pages->url(QStringLiteral("/story/%1.html").arg(n));
                    }));
    save(h.root, QStringLiteral("Gazette"), address);
    MainWindow* window = &h.start();

    // The switch in the saved feed's menu, opened on its entry.
    FeedLibraryView& library = window->library();
    library.menuOpensOn(0);
    QAction* always = library.wholeArticleAction();
    QVERIFY(always->isEnabled());
    QVERIFY(!always->isChecked());
    always->trigger();
    // The item on screen follows at once.
    QVERIFY(window->wholeArticle().showsWhole());
    QVERIFY(waitForArticle(*window));
    QVERIFY(shownPage(h).contains(QLatin1StringView("Story 0 tells of")));
    // Every item shown of that feed shows its article.
    window->reader().selectHeadline(1);
    QVERIFY(window->wholeArticle().showsWhole());
    QVERIFY(waitForArticle(*window));
    QVERIFY(shownPage(h).contains(QLatin1StringView("Story 1 tells of")));

    // Closed, renamed, and started again with no server for the pages: the switch holds and
    // the articles show at once from the store.
    window->close();
    pages.reset();
    FeedLibrary(h.root.root())
        .renameFeed(FeedStore::Entry::named(QStringLiteral("Gazette")),
                    QStringLiteral("Coastal Gazette"));
    window = &h.start();
    QCOMPARE(window->library().selectedName(), QStringLiteral("Coastal Gazette"));
    window->library().menuOpensOn(-1);
    QVERIFY(window->library().wholeArticleAction()->isChecked());
    QVERIFY(window->wholeArticle().showsWhole());
    QVERIFY(!window->wholeArticle().isFetching());
    QVERIFY(shownPage(h).contains(QLatin1StringView("Story 0 tells of")));
    window->reader().selectHeadline(1);
    QVERIFY(!window->wholeArticle().isFetching());
    QVERIFY(shownPage(h).contains(QLatin1StringView("Story 1 tells of")));

    // Off again: the feed's text, and the store forgets the switch.
    window->library().menuOpensOn(0);
    window->library().wholeArticleAction()->trigger();
    window->reader().selectHeadline(0);
    QVERIFY(!window->wholeArticle().showsWhole());
    QVERIFY(shownPage(h).contains(QLatin1StringView("short text of item 0")));
    QVERIFY(!ItemStore(h.root.root()).wholeArticle(address));
}

void TestWholeArticle::newItemsGetTheirArticlesTwoAtATimeAtMostFifty()
{
    WindowHarness h;
    h.refreshInBackground = true;
    constexpr int Items = 60;
    // "A Quiet" is opened at start-up and shows no articles; "B Busy" brings 60 new items and
    // has its switch on.
    h.server.answer("/quiet.xml", feed(1, [&](int) { return h.server.url("/quiet.html"); }));
    h.server.answer("/busy.xml", feed(Items, [&](int n) {
                        return h.server.url(QStringLiteral("/a/%1.html").arg(n));
                    }));
    for (int n = 0; n < Items; ++n)
        h.server.answer(QStringLiteral("/a/%1.html").arg(n), html(storyPage(n), true));
    save(h.root, QStringLiteral("A Quiet"), h.server.url("/quiet.xml"));
    save(h.root, QStringLiteral("B Busy"), h.server.url("/busy.xml"));
    ItemStore(h.root.root()).setWholeArticle(h.server.url("/busy.xml"), true);

    QStringList waiting; // article requests not answered yet
    int mostAtOnce = 0;
    int asked = 0;
    connect(&h.server, &LoopbackHttpServer::requestReceived, this, [&](const QString& target) {
        if (!target.startsWith(QLatin1StringView("/a/")))
            return;
        ++asked;
        waiting.append(target);
        mostAtOnce = qMax(mostAtOnce, int(waiting.size()));
    });
    MainWindow& window = h.start();
    QTRY_VERIFY_WITH_TIMEOUT(window.articleQueue()->running() == ArticleQueue::AtOnce, 20000);
    QCOMPARE(window.articleQueue()->waiting(), ArticleQueue::MostPerRefresh - ArticleQueue::AtOnce);
    QSignalSpy idle(window.articleQueue(), &ArticleQueue::idle);
    // Each answer is let go only once the queue has asked for all it may: a third at once
    // would have arrived by then.
    int answered = 0;
    while (answered < ArticleQueue::MostPerRefresh) {
        const int expected = qMin(ArticleQueue::AtOnce, ArticleQueue::MostPerRefresh - answered);
        QTRY_COMPARE_WITH_TIMEOUT(int(waiting.size()), expected, 20000);
        h.server.release(waiting.takeFirst());
        ++answered;
    }
    QTRY_VERIFY_WITH_TIMEOUT(!idle.isEmpty(), 30000);
    QCOMPARE(mostAtOnce, ArticleQueue::AtOnce);
    QCOMPARE(asked, ArticleQueue::MostPerRefresh);
    ItemStore store(h.root.root());
    const QString busy = h.server.url("/busy.xml");
    QVERIFY(store.article(busy, QStringLiteral("item-0")));
    QVERIFY(store.article(busy, QStringLiteral("item-49")));
    QVERIFY(!store.article(busy, QStringLiteral("item-50")));
    // The feed opened at start-up, whose switch is off, had none fetched.
    QVERIFY(!h.server.requests().contains(QStringLiteral("/quiet.html")));
}

QTEST_MAIN(TestWholeArticle)
#include "tst_wholearticle.moc"
