// The whole article read from an item's page served on loopback: what comes out, what never
// runs or leaves, and the feed's own text with the reason when there is no article.

#include "article/ArticlePage.h"
#include "article/ArticleReader.h"
#include "core/DocumentLoader.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QtTest>
#include <QWebEnginePage>

#include <memory>

namespace {

// Serves `body` as UTF-8 HTML; the status stays 200 unless a caller passes another, as the HTTP
// 404 row does.
LoopbackHttpServer::Answer htmlAnswer(const QByteArray& body, int status = 200)
{
    LoopbackHttpServer::Answer a;
    a.status = status;
    a.body = body;
    a.contentType = "text/html; charset=utf-8";
    return a;
}

// Every test reads this same item, so its title, link and date can be looked for in the page that
// comes out, and its feed text must show only when no article is found.
ItemFields itemFor(const QString& link)
{
    return {"Harbour reopens", link, "<p>The feed's own short text.</p>",
            "Mon, 07 Dec 2026 08:00:00 GMT"};
}

} // namespace

// init and cleanup give each test its own server, loader and reader, so answers, recorded requests
// and kept pages never carry over from one test to the next.
class TestArticleReader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void readsTheArticleAndNothingElse();
    void showsWhatIsSafeWithAddressesAbsolute();
    void addressesResolveAgainstTheFinalAddress();
    void pageIsReadAsServed();
    void largeScriptsDoNotStopTheReading();
    void noArticleGivesTheFeedsTextAndWhy_data();
    void noArticleGivesTheFeedsTextAndWhy();
    void calledOffJobsTouchNothing();
    void aPageReadAgainReadsOnlyItsNewDocument();

private:
    // Reads the article of `item` to its end.
    ArticleJob* read(const ItemFields& item);

    // The reader is built on the loader by reference, so the loader must outlive it; cleanup
    // therefore drops them in the reverse order of init.
    std::unique_ptr<LoopbackHttpServer> m_server;
    std::unique_ptr<DocumentLoader> m_loader;
    std::unique_ptr<ArticleReader> m_reader;
};

void TestArticleReader::init()
{
    m_server = std::make_unique<LoopbackHttpServer>();
    m_server->answer("/news/story.html", htmlAnswer(fixture("article/news-page.html")));
    m_loader = std::make_unique<DocumentLoader>();
    m_reader = std::make_unique<ArticleReader>(*m_loader);
}

void TestArticleReader::cleanup()
{
    m_reader.reset();
    m_loader.reset();
    m_server.reset();
}

// A read that never finishes aborts the whole run with the link in the message. QCOMPARE returns
// from the function it sits in, which a function returning a pointer cannot do, so it runs inside
// a lambda; a failure is still recorded and the job is still returned.
ArticleJob* TestArticleReader::read(const ItemFields& item)
{
    ArticleJob* job = m_reader->start(item);
    QSignalSpy finished(job, &ArticleJob::finished);
    if (!finished.wait(60000))
        qFatal("the article of %s was not read within a minute", qPrintable(item.link));
    [&] { QCOMPARE(finished.size(), 1); }();
    return job;
}

// The article must keep the story's paragraphs and lose the page's sections, comments, side lists
// and footer, then be laid out like an item page with the article in place of the feed's text.
void TestArticleReader::readsTheArticleAndNothingElse()
{
    const QString link = m_server->url("/news/story.html");
    ArticleJob* job = read(itemFor(link));
    QVERIFY2(job->result().ok(), qPrintable(job->result().error()));
    const Article& article = job->result().value();
    QCOMPARE(article.address, link);
    QCOMPARE(article.byline, "By Mara Lindqvist");
    for (const char* text : {"opened again on Monday morning", "rebuilt before the summer season",
                             "no boat was lost", "stronger breakwaters"})
        QVERIFY2(article.content.contains(text), text);
    for (const char* text : {"Sports section", "Subscribe today", "First comment", "Second comment",
                             "Most read", "Lighthouse keeper", "Copyright"})
        QVERIFY2(!article.content.contains(text), text);

    // Shown in the item page's layout: the item's title as a link, its date, the article.
    const QString page = QString::fromUtf8(job->page());
    // The item page starts with its head in CRLF lines, so a difference in line ends fails here.
    QVERIFY(page.startsWith("<html>\r\n<head>\r\n<title>Harbour reopens</title>"));
    QVERIFY(page.contains("<a href=\"" + link +
                          "\" target=\"_blank\"><strong>Harbour reopens</strong></a>"));
    QVERIFY(page.contains("<strong>Published Date:</strong> Mon, 07 Dec 2026 08:00:00 GMT"));
    QVERIFY(page.contains(article.content));
    QVERIFY(!page.contains("The feed's own short text."));

    // Reading fetched the page and nothing it names: no picture, no style sheet.
    QCOMPARE(m_server->requests(), QStringList{"/news/story.html"});
}

// Relative addresses in the article come out absolute against the page's own address; e.g. the
// picture resolves under /news/ because the page is /news/story.html.
void TestArticleReader::showsWhatIsSafeWithAddressesAbsolute()
{
    ArticleJob* job = read(itemFor(m_server->url("/news/story.html")));
    QVERIFY2(job->result().ok(), qPrintable(job->result().error()));
    const QString content = job->result()->content;
    QVERIFY2(content.contains("src=\"" + m_server->url("/news/pics/harbour.jpg") + '"'),
             qPrintable(content));
    QVERIFY(content.contains("href=\"" + m_server->url("/maps/harbour.html") + '"'));
    QVERIFY(content.contains("href=\"" + m_server->url("/news/earlier-storm.html") + '"'));
    // Each of these strings from the fixture's hostile markup must be gone in any letter case, so
    // "<SCRIPT" or "JavaScript:" would fail too.
    for (const char* payload : {"onerror", "pwned", "javascript:", "gotcha", "<script"})
        QVERIFY2(!content.contains(payload, Qt::CaseInsensitive), payload);
    // The link whose address went keeps its words.
    QVERIFY(content.contains("statement"));
}

// The item links to /go/42, which redirects. Both the article's address and its relative picture
// follow the final address: the picture that resolved under /news/ above now resolves under
// /2026/12/, not under /go/.
void TestArticleReader::addressesResolveAgainstTheFinalAddress()
{
    m_server->redirect("/go/42", "/2026/12/story.html");
    m_server->answer("/2026/12/story.html", htmlAnswer(fixture("article/news-page.html")));
    ArticleJob* job = read(itemFor(m_server->url("/go/42")));
    QVERIFY2(job->result().ok(), qPrintable(job->result().error()));
    QCOMPARE(job->result()->address, m_server->url("/2026/12/story.html"));
    QVERIFY(job->result()->content.contains(m_server->url("/2026/12/pics/harbour.jpg")));
}

// /elsewhere.html is answered so that, were the page's refresh followed, its text would show up;
// neither it nor text written by the page's scripts may reach the article.
void TestArticleReader::pageIsReadAsServed()
{
    m_server->answer("/council.html", htmlAnswer(fixture("article/scripted-page.html")));
    m_server->answer("/elsewhere.html", htmlAnswer("<p>Somewhere else entirely.</p>"));
    ArticleJob* job = read(itemFor(m_server->url("/council.html")));
    QVERIFY2(job->result().ok(), qPrintable(job->result().error()));
    const QString content = job->result()->content;
    QVERIFY(content.contains("passed its budget for the coming year"));
    QVERIFY(!content.contains("Rewritten by"));
    QVERIFY(!content.contains("Written in by a script"));
    QVERIFY(!content.contains("Somewhere else"));
    // Neither the refresh tag nor the picture reached the server.
    QCOMPARE(m_server->requests(), QStringList{"/council.html"});
}

// The bundle adds 3 * 1024 * 1024 = 3,145,728 bytes of script plus an empty structured-data block;
// the article must still come out because scripts are dropped before reading.
void TestArticleReader::largeScriptsDoNotStopTheReading()
{
    // Far more script than the page could take as it is: what never runs is left out first.
    QByteArray page = fixture("article/news-page.html");
    const QByteArray bundle = "<script>var state = \"" + QByteArray(3 * 1024 * 1024, ';') +
                              "\";</script><script type=\"application/ld+json\">{}</script>";
    page.replace("</head>", bundle + "</head>");
    m_server->answer("/big.html", htmlAnswer(page));
    ArticleJob* job = read(itemFor(m_server->url("/big.html")));
    QVERIFY2(job->result().ok(), qPrintable(job->result().error()));
    QVERIFY(job->result()->content.contains("stronger breakwaters"));

    // Markup that is too large even so is refused with its reason.
    m_server->answer("/huge.html", htmlAnswer("<p>" + QByteArray(3 * 1024 * 1024, '<') + "</p>"));
    ArticleJob* huge = read(itemFor(m_server->url("/huge.html")));
    QVERIFY(!huge->result());
    QVERIFY2(huge->result().error().startsWith("the page is too large to read here"),
             qPrintable(huge->result().error()));
}

// Each row gives a path served by the test server or a link used as it stands, and the start of
// the reason the job must fail with.
void TestArticleReader::noArticleGivesTheFeedsTextAndWhy_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("reason");
    QTest::newRow("HTTP 404") << "/gone.html"
                              << "the server answered HTTP 404";
    QTest::newRow("not a web page") << "/data.json"
                                    << "the answer is no web page but application/json";
    QTest::newRow("no type, no markup") << "/raw"
                                        << "the answer is no web page";
    QTest::newRow("a page with no text") << "/empty.html"
                                         << "Readability found no article";
    QTest::newRow("a local file") << "file:///etc/passwd"
                                  << "the item's link is no web address";
    QTest::newRow("no link") << ""
                             << "the item links to no page";
}

// Every answer is set up in every row; only the one the row's link names is fetched.
void TestArticleReader::noArticleGivesTheFeedsTextAndWhy()
{
    QFETCH(QString, link);
    QFETCH(QString, reason);
    m_server->answer("/gone.html", htmlAnswer("<p>Not here</p>", 404));
    LoopbackHttpServer::Answer json;
    json.body = "{\"story\": \"text\"}";
    json.contentType = "application/json";
    m_server->answer("/data.json", json);
    LoopbackHttpServer::Answer raw;
    // No content type and a body that does not begin with markup, so the page cannot be taken as
    // HTML.
    raw.body = "%PDF-1.4 a document of another kind";
    raw.contentType = "";
    m_server->answer("/raw", raw);
    m_server->answer("/empty.html", htmlAnswer("<html><body>  </body></html>"));

    // Only links starting with '/' become server addresses; the file link and the empty link go to
    // the reader as they are.
    ArticleJob* job = read(itemFor(link.startsWith('/') ? m_server->url(link) : link));
    QVERIFY(!job->result());
    QVERIFY2(job->result().error().startsWith(reason), qPrintable(job->result().error()));
    const QString page = QString::fromUtf8(job->page());
    QVERIFY(page.contains("<strong>Harbour reopens</strong>"));
    QVERIFY(page.contains(QString::fromUtf16(ArticlePage::NotExtracted)));
    // The reason shows in the page with its first letter raised, e.g. "the server answered HTTP
    // 404" becomes "The server answered HTTP 404". Every row's reason is non-empty, so front() has
    // a letter to take.
    QVERIFY(page.contains(reason.front().toUpper() + reason.mid(1)));
    QVERIFY(page.contains("<p>The feed's own short text.</p>"));
}

// Alternating first, second, first, second checks both a repeat of the same page and a change of
// page; each job is deleted at the end of its pass through the unique_ptr.
void TestArticleReader::aPageReadAgainReadsOnlyItsNewDocument()
{
    // The reader keeps a page whose reading ended well for the next job; each job still gets
    // the article of its own page, and never one of the page before.
    QByteArray other = fixture("article/news-page.html");
    other.replace("opened again on Monday morning", "closed once more on Friday evening");
    m_server->answer("/news/other.html", htmlAnswer(other));
    const QString first = m_server->url("/news/story.html");
    const QString second = m_server->url("/news/other.html");
    for (const QString& link : {first, second, first, second}) {
        std::unique_ptr<ArticleJob> job(read(itemFor(link)));
        QVERIFY2(job->result().ok(), qPrintable(job->result().error()));
        const QString& content = job->result().value().content;
        QCOMPARE(content.contains("opened again on Monday morning"), link == first);
        QCOMPARE(content.contains("closed once more on Friday evening"), link == second);
        QCOMPARE(job->result().value().address, link);
    }
}

// Three ways of calling off are tried in turn: deleting a job while its page is still being
// fetched, deleting one once reading has begun, and destroying the reader during a reading.
void TestArticleReader::calledOffJobsTouchNothing()
{
    // Called off while the page is fetched...
    LoopbackHttpServer::Answer held = htmlAnswer(fixture("article/news-page.html"));
    held.held = true;
    m_server->answer("/held.html", held);
    ArticleJob* fetching = m_reader->start(itemFor(m_server->url("/held.html")));
    QSignalSpy fetchingDone(fetching, &ArticleJob::finished);
    QSignalSpy asked(m_server.get(), &LoopbackHttpServer::requestReceived);
    // The answer is held, so once the server has the request the fetch is surely still open when
    // the job is deleted.
    QVERIFY(asked.wait(10000));
    delete fetching;
    // The page is let go only after the job is gone, so its answer arrives with no job to take it.
    m_server->release("/held.html");

    // ... while it is read ...
    ArticleJob* reading = m_reader->start(itemFor(m_server->url("/news/story.html")));
    QSignalSpy readingDone(reading, &ArticleJob::finished);
    // A QWebEnginePage under the job marks that fetching is over and reading has begun.
    QTRY_VERIFY_WITH_TIMEOUT(reading->findChild<QWebEnginePage*>(), 20000);
    delete reading;

    // ... and with the reader gone while a page is still being read.
    ArticleJob* orphan = m_reader->start(itemFor(m_server->url("/news/story.html")));
    QTRY_VERIFY_WITH_TIMEOUT(orphan->findChild<QWebEnginePage*>(), 20000);
    m_reader.reset();

    // A later reading still works, and nothing of the others ever arrived.
    m_reader = std::make_unique<ArticleReader>(*m_loader);
    ArticleJob* later = read(itemFor(m_server->url("/news/story.html")));
    QVERIFY(later->result().ok());
    QCOMPARE(fetchingDone.size(), 0);
    QCOMPARE(readingDone.size(), 0);
}

QTEST_MAIN(TestArticleReader)
#include "tst_articlereader.moc"
