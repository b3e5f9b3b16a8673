// The on-screen web view: what a page may do, where links go, and the text size.

#include "core/Failure.h"
#include "core/WebAddress.h"
#include "support/LoopbackHttpServer.h"
#include "support/RecordingSeams.h"
#include "support/TestSupport.h"
#include "ui/WebHtmlView.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>
#include <QVBoxLayout>
#include <QWebEngineView>

// Each slot with a _data twin runs once for every row that twin adds and fetches that row's
// columns by name; the other slots run once.
class TestWebView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void linksOpenOutside_data();
    void linksOpenOutside();
    void openableAddresses_data();
    void openableAddresses();
    void textSizeLevels();
    void pagesRunNoScript();
    void tabReachesTheViewInItsPlace();
    void remotePicturesUnlessSwitchedOff_data();
    void remotePicturesUnlessSwitchedOff();
    void aRewrittenPageTakesThePlaceOfTheOneShown();
};

// Rows are navigation requests a page may get. Link clicks in the main frame are always refused,
// and the address goes to the opener only when it is openable. The program's own typed loads and
// frames inside the page are accepted. Redirects and form posts are refused and open nothing.
void TestWebView::linksOpenOutside_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("mainFrame");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("opened");
    using P = QWebEnginePage;
    QTest::newRow("link to a site")
        << "https://example.org/a?b=c" << int(P::NavigationTypeLinkClicked) << true << false
        << QStringList{"https://example.org/a?b=c"};
    QTest::newRow("mail link") << "mailto:someone@example.org" << int(P::NavigationTypeLinkClicked)
                               << true << false << QStringList{"mailto:someone@example.org"};
    // Of the mail fields only subject and body survive, in their order and with their percent
    // escapes as written; attach and cc are dropped.
    QTest::newRow("mail link keeps only subject and body")
        << "mailto:a@b.example?attach=/etc/passwd&subject=Hi%20there&cc=c@d.example&body=x%26y"
        << int(P::NavigationTypeLinkClicked) << true << false
        << QStringList{"mailto:a@b.example?subject=Hi%20there&body=x%26y"};
    // Field names are matched whatever their case: ATTACH and the percent-escaped name are
    // dropped, and Subject keeps the spelling it came with.
    QTest::newRow("mail field names in any case")
        << "mailto:a@b.example?ATTACH=%2Fetc%2Fpasswd&Subject=Hi&%61ttach=x"
        << int(P::NavigationTypeLinkClicked) << true << false
        << QStringList{"mailto:a@b.example?Subject=Hi"};
    // Both recipients stay. With the only field gone the '?' goes too, and so does the fragment.
    QTest::newRow("mail link with an attachment only")
        << "mailto:a@b.example,c@d.example?attach=/etc/passwd#x"
        << int(P::NavigationTypeLinkClicked) << true << false
        << QStringList{"mailto:a@b.example,c@d.example"};
    // Neither a local file nor a script address is handed to the opener, so a click on them does
    // nothing at all.
    QTest::newRow("link to a local file")
        << "file:///etc/passwd" << int(P::NavigationTypeLinkClicked) << true << false
        << QStringList{};
    QTest::newRow("script link") << "javascript:alert(1)" << int(P::NavigationTypeLinkClicked)
                                 << true << false << QStringList{};
    // Typed is how the view's own navigate() arrives, so it is the one main-frame kind that loads
    // in place.
    QTest::newRow("the program's own navigation")
        << "file:///tmp/page.html" << int(P::NavigationTypeTyped) << true << true << QStringList{};
    QTest::newRow("a page moving itself elsewhere")
        << "https://example.org/" << int(P::NavigationTypeRedirect) << true << false
        << QStringList{};
    QTest::newRow("a form") << "https://example.org/" << int(P::NavigationTypeFormSubmitted) << true
                            << false << QStringList{};
    // mainFrame is false here: a frame's own load is accepted and is never sent outside.
    QTest::newRow("a frame inside the page")
        << "https://example.org/frame" << int(P::NavigationTypeOther) << false << true
        << QStringList{};
}

// acceptNavigationRequest is called directly rather than through a loaded page, so the result
// depends only on the address, the kind and the frame. The opener records every address it is
// handed, and an empty list means nothing left the program.
void TestWebView::linksOpenOutside()
{
    QFETCH(QString, url);
    QFETCH(int, type);
    QFETCH(bool, mainFrame);
    QFETCH(bool, accepted);
    QFETCH(QStringList, opened);
    RecordingAddressOpener opener;
    ReaderPage page(opener, true);
    QCOMPARE(
        page.acceptNavigationRequest(QUrl(url), QWebEnginePage::NavigationType(type), mainFrame),
        accepted);
    QCOMPARE(opener.opened, opened);
}

// Only http and https with a host, and mailto, can be handed to the system. Everything else is
// refused, including an empty text.
void TestWebView::openableAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("openable");
    QTest::newRow("http") << "http://www.velmora.example/" << true;
    QTest::newRow("https") << "https://example.org/x" << true;
    QTest::newRow("mailto") << "mailto:a@example.org" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("no scheme") << "/usr/bin/xterm" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    // Three slashes leave the host empty, so the scheme alone is not enough.
    QTest::newRow("http without host") << "http:///path" << false;
    QTest::newRow("empty") << "" << false;
}

void TestWebView::openableAddresses()
{
    QFETCH(QString, address);
    QFETCH(bool, openable);
    QCOMPARE(WebAddress::isOpenable(address), openable);
}

// Levels map to zoom factors: 0 gives 0.75 and 2 gives 1.0. A level out of range throws
// OperationFailed and leaves the level that was set, here still 2.
void TestWebView::textSizeLevels()
{
    RecordingAddressOpener opener;
    WebHtmlView view(opener);
    view.setTextSize(0);
    QCOMPARE(view.zoomFactor(), 0.75);
    view.setTextSize(2);
    QCOMPARE(view.zoomFactor(), 1.0);
    QCOMPARE(view.textSize(), 2);
    QVERIFY_THROWS_EXCEPTION(OperationFailed, view.setTextSize(5));
    QCOMPARE(view.textSize(), 2);
}

// The inline script would overwrite the title. The title staying "quiet" after a successful load
// (loadFinished's argument true) shows that it never ran.
void TestWebView::pagesRunNoScript()
{
    TestRoot root;
    root.write(QStringLiteral("page.html"),
               "<html><head><title>quiet</title></head><body>"
               "<script>document.title = 'script ran';</script><p>Hello</p></body></html>");
    RecordingAddressOpener opener;
    WebHtmlView view(opener);
    QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
    view.navigate(root.path(QStringLiteral("page.html")));
    // Twenty seconds leave room for the web engine's first start in a test process.
    QVERIFY(loaded.wait(20000));
    QVERIFY(loaded.first().first().toBool());
    QCOMPARE(view.title(), QStringLiteral("quiet"));
    // address() gives back the path handed to navigate(), not a file URL.
    QCOMPARE(view.address(), root.path(QStringLiteral("page.html")));
}

void TestWebView::tabReachesTheViewInItsPlace()
{
    // The engine puts the widget that takes the page's focus inside the view only once a page
    // shows; Tab must still reach it between the controls it stands between.
    TestRoot root;
    // A page is loaded before Tab is pressed, because the focus widget inside the view exists only
    // once a page shows.
    root.write(QStringLiteral("page.html"), "<html><body><p>Hello</p></body></html>");
    RecordingAddressOpener opener;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    auto* view = new WebHtmlView(opener, true, &window);
    auto* after = new QLineEdit(&window);
    for (QWidget* w :
         {static_cast<QWidget*>(before), static_cast<QWidget*>(view), static_cast<QWidget*>(after)})
        layout->addWidget(w);
    // The chain before → view → after is what Tab must follow once the engine has put its own
    // widget inside the view.
    QWidget::setTabOrder(before, view);
    QWidget::setTabOrder(view, after);
    window.show();
    window.activateWindow();
    // Key clicks only move focus in an active window, so the test waits for activation before
    // loading.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    view->navigate(root.path(QStringLiteral("page.html")));
    QVERIFY(loaded.wait(20000));

    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    // Focus moves through the event loop, so QTRY polls. It may land on the view itself or on a
    // child the engine created.
    QTRY_VERIFY(view->isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == view);
    // The second Tab is sent to whatever holds focus inside the view, so it must leave the view
    // for the next control in the chain.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), after);
}

void TestWebView::remotePicturesUnlessSwitchedOff_data()
{
    QTest::addColumn<bool>("remoteContent");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
}

// The server counts the requests for each path. With remote content on, the picture and the style
// sheet are each fetched once; switched off, neither is asked for even though the page names both.
void TestWebView::remotePicturesUnlessSwitchedOff()
{
    QFETCH(bool, remoteContent);
    LoopbackHttpServer server;
    LoopbackHttpServer::Answer picture;
    picture.contentType = "image/svg+xml";
    picture.body = "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>";
    server.answer(QStringLiteral("/pixel.svg"), picture);
    server.answer(QStringLiteral("/style.css"), QByteArray("p { color: red; }"));
    TestRoot root;
    root.write(QStringLiteral("page.html"), "<html><head><link rel=\"stylesheet\" href=\"" +
                                                server.url(QStringLiteral("/style.css")).toUtf8() +
                                                "\"></head><body><img src=\"" +
                                                server.url(QStringLiteral("/pixel.svg")).toUtf8() +
                                                "\"><p>x</p></body></html>");
    RecordingAddressOpener opener;
    WebHtmlView view(opener, remoteContent);
    // The view is sized and shown so that the page lays out and its picture is actually placed.
    view.resize(200, 200);
    view.show();
    QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
    view.navigate(root.path(QStringLiteral("page.html")));
    // The page has finished loading only once its picture and its style sheet have.
    QVERIFY(loaded.wait(20000));
    const int expected = remoteContent ? 1 : 0;
    QCOMPARE(server.count(QStringLiteral("/pixel.svg")), expected);
    QCOMPARE(server.count(QStringLiteral("/style.css")), expected);
}

// A page is loaded at the largest text size; then the same file is rewritten on disk and handed to
// showRewritten with its bytes.
void TestWebView::aRewrittenPageTakesThePlaceOfTheOneShown()
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Answer picture;
    picture.contentType = "image/svg+xml";
    picture.body = "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>";
    server.answer(QStringLiteral("/pixel.svg"), picture);
    TestRoot root;
    const QString path = root.path(QStringLiteral("page.html"));
    root.write(QStringLiteral("page.html"), "<html><head><title>old</title></head><body><p>Old "
                                            "text</p></body></html>");
    RecordingAddressOpener opener;
    WebHtmlView view(opener);
    view.resize(300, 300);
    view.show();
    view.setTextSize(HtmlView::LargestTextSize);
    QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
    view.navigate(path);
    QVERIFY(loaded.wait(20000));
    // Cleared so that any later loadFinished can only come from the rewrite.
    loaded.clear();

    // Written as page files are, in the local encoding; whatever would run in it never does.
    const QByteArray page =
        QStringLiteral("<html><head><title>Caf\u00e9 news</title></head><body>"
                       "<script>document.title = 'script ran';</script>"
                       "<img src=\"nothing.png\" onerror=\"document.title = 'handler ran'\">"
                       "<img src=\"%1\"><p>New text, na\u00efve</p></body></html>")
            .arg(server.url(QStringLiteral("/pixel.svg")))
            .toLocal8Bit();
    // The file on disk is given the same bytes that showRewritten receives.
    root.write(QStringLiteral("page.html"), page);
    QSignalSpy shown(&view, &WebHtmlView::pageShown);
    view.showRewritten(path, page);
    QVERIFY(shown.wait(20000));
    // showRewritten on the path shown emits pageShown without a new loadFinished.
    QCOMPARE(loaded.count(), 0); // put in place, not loaded again
    QTRY_COMPARE(view.title(), QStringLiteral("Caf\u00e9 news"));
    QString html;
    // toHtml answers through its callback later, so the test polls until the text has arrived.
    view.page()->toHtml([&](const QString& text) { html = text; });
    QTRY_VERIFY(!html.isEmpty());
    QVERIFY(html.contains(QStringLiteral("New text, na\u00efve")));
    QVERIFY(!html.contains(QLatin1StringView("Old text")));
    // The view's rules hold for the new document: its remote picture loads, its text keeps
    // the size chosen, and no script ran.
    QTRY_COMPARE(server.count(QStringLiteral("/pixel.svg")), 1);
    // The zoom of LargestTextSize carries over to the replaced document.
    QCOMPARE(view.zoomFactor(), 1.5);
    QCOMPARE(view.title(), QStringLiteral("Caf\u00e9 news"));

    // Another file than the one shown is loaded as any page is.
    const QString other = root.path(QStringLiteral("other.html"));
    root.write(QStringLiteral("other.html"), "<html><head><title>other</title></head></html>");
    // For a path other than the one shown, showRewritten loads it like navigate() does, so
    // loadFinished fires and address() changes.
    view.showRewritten(other, "<html><head><title>other</title></head></html>");
    QVERIFY(loaded.wait(20000));
    QCOMPARE(view.address(), other);
    QCOMPARE(view.title(), QStringLiteral("other"));
}

QTEST_MAIN(TestWebView)
#include "tst_webhtmlview.moc"
