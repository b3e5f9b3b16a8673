// tarnel-feed --article, run as a separate program (with its helper) against a saved feed whose
// feed and pages a loopback server serves.

#include "store/ItemStore.h"
#include "support/LoopbackHttpServer.h"
#include "support/ProgramRun.h"
#include "support/TestSupport.h"

#include <QtTest>

// A QtTest class: each private slot runs as one test, and failuresSayWhy takes its rows from
// failuresSayWhy_data.
class TestArticleCommand : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void printsTheArticlePage();
    void aStoredFeedIsTakenFromTheStore();
    void failuresSayWhy_data();
    void failuresSayWhy();
};

namespace {

// A data root with the saved feed "Gazette", whose two items link to a story and to a page
// that is gone.
struct SavedGazette {
    // Answers only the feed and the story page. The "a page that is gone" row expects item 1's
    // link, /gone.html, to fail with HTTP 404.
    LoopbackHttpServer server;
    TestRoot root;

    SavedGazette()
    {
        // The item links are absolute addresses on this server, built with arg so that the port
        // chosen at run time is in the feed. Item 0 is the story and item 1 is the missing page.
        server.answer("/feed.xml",
                      QStringLiteral("<rss version=\"2.0\"><channel><title>Gazette</title>"
                                     "<item><title>Harbour reopens</title><link>%1</link>"
                                     "<description>Short text.</description>"
                                     "<pubDate>Mon, 07 Dec 2026 08:00:00 GMT</pubDate></item>"
                                     "<item><title>Gone</title><link>%2</link></item>"
                                     "</channel></rss>")
                          .arg(server.url("/news/story.html"), server.url("/gone.html"))
                          .toUtf8());
        // The story page is a fixture file, served with an explicit text/html UTF-8 content type.
        LoopbackHttpServer::Answer story;
        story.body = fixture("article/news-page.html");
        story.contentType = "text/html; charset=utf-8";
        server.answer("/news/story.html", story);
        // A saved feed is a file under RSS named after the feed. Its first line, ended by CRLF, is
        // the feed's address.
        root.write("RSS/Gazette", server.url("/feed.xml").toUtf8() + "\r\n");
    }

    // Puts --root and this folder before the given arguments, so each run reads and writes only
    // this test's data root.
    ProgramRun article(const QStringList& args)
    {
        return runProgram(TARNEL_FEED, QStringList{"--root", root.path("")} + args);
    }
};

} // namespace

// Fetches item 0 through the program and checks the page it prints. The title and published date
// come from the feed item. The body text and the image come from the fixture page. Page parts that
// are not the article, and script, must be dropped.
void TestArticleCommand::printsTheArticlePage()
{
    SavedGazette saved;
    // The name is typed in lower case while the file is RSS/Gazette, so the lookup by name must
    // ignore case.
    const ProgramRun r = saved.article({"--article", "gazette", "0"});
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.startsWith("<html>\r\n<head>\r\n<title>Harbour reopens</title>"));
    QVERIFY(r.out.contains("<strong>Published Date:</strong> Mon, 07 Dec 2026 08:00:00 GMT"));
    QVERIFY(r.out.contains("opened again on Monday morning"));
    // The image must appear as an absolute address on this server.
    QVERIFY(r.out.contains(saved.server.url("/news/pics/harbour.jpg").toUtf8()));
    // QVERIFY2 uses each string as its own failure message, so a failure names the part that
    // stayed.
    for (const char* absent : {"Most read", "First comment", "onerror", "javascript:"})
        QVERIFY2(!r.out.contains(absent), absent);
}

void TestArticleCommand::aStoredFeedIsTakenFromTheStore()
{
    // The store lists what the window lists: here an item the served feed no longer has, and
    // one whose article was kept.
    SavedGazette saved;
    // The store files items under the feed address. This must equal the address saved in
    // RSS/Gazette for the program to find these items.
    const QString address = saved.server.url("/feed.xml");
    // Builds one stored item. contentHash is computed last, after the fields are set.
    const auto record = [&](const QString& key, const QString& title, const QString& path) {
        ItemRecord r;
        r.key = key;
        r.title = r.headline = title;
        r.link = saved.server.url(path);
        r.description = "Kept text.";
        r.published = QStringLiteral("Tue, 08 Dec 2026 09:00:00 GMT");
        r.base = address;
        r.contentHash = r.computeContentHash();
        return r;
    };
    {
        // Opened in its own scope so that the store is closed before the program uses the same
        // data root.
        ItemStore store(saved.root.root());
        // Stores two items under the feed. k2 links to /nowhere.html, which the server never
        // answers.
        store.merge(address, QStringLiteral("Gazette"),
                    {record(QStringLiteral("k1"), QStringLiteral("Kept story"),
                            QStringLiteral("/news/story.html")),
                     record(QStringLiteral("k2"), QStringLiteral("Read offline"),
                            QStringLiteral("/nowhere.html"))});
        QVERIFY(store.keepArticle(address, QStringLiteral("k2"),
                                  {"Read offline", "", "<p>The article as it was kept.</p>",
                                   saved.server.url("/nowhere.html")}));
    }
    // Headline 0 is the stored "Kept story", not the served "Harbour reopens". Its link is still
    // the story page, so the fetched article text appears.
    ProgramRun r = saved.article({"--article", "Gazette", "0"});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.contains("<strong>Kept story</strong>"));
    QVERIFY(r.out.contains("opened again on Monday morning"));
    // No request for /feed.xml shows that the headlines came from the store, not from a new fetch.
    QVERIFY(!saved.server.requests().contains(QStringLiteral("/feed.xml")));

    r = saved.article({"--article", "Gazette", "1"});
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.contains("<strong>Read offline</strong>"));
    QVERIFY(r.out.contains("<p>The article as it was kept.</p>"));
    // The kept article was printed without a request to its link.
    QVERIFY(!saved.server.requests().contains(QStringLiteral("/nowhere.html")));

    // With two stored items, index 2 is one past the end. The result is exit 1, with the headline
    // count in the message.
    r = saved.article({"--article", "Gazette", "2"});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("the feed has 2 headlines"), r.err.constData());
}

// Each row gives the arguments, the exit code, and text that must appear in the single stderr
// line. Exit 2 is a failed fetch, 3 an unknown feed, and 1 a bad argument list.
void TestArticleCommand::failuresSayWhy_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a page that is gone")
        << QStringList{"--article", "Gazette", "1"} << 2 << "the server answered HTTP 404";
    QTest::newRow("no such feed") << QStringList{"--article", "Other", "0"} << 3
                                  << "no saved feed is named Other";
    QTest::newRow("no such item") << QStringList{"--article", "Gazette", "2"} << 1
                                  << "the feed has 2 headlines; there is no headline 2";
    QTest::newRow("no index") << QStringList{"--article", "Gazette"} << 1 << "give --article";
}

// Each row gets a fresh SavedGazette. A failure must print nothing on stdout and exactly one line
// on stderr.
void TestArticleCommand::failuresSayWhy()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, reason);
    SavedGazette saved;
    const ProgramRun r = saved.article(args);
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.out, QByteArray());
    QVERIFY2(r.err.contains(reason.toUtf8()), r.err.constData());
    QCOMPARE(r.err.count('\n'), 1);
}

QTEST_GUILESS_MAIN(TestArticleCommand)
#include "tst_articlecommand.moc"
