// The feed reader's model: loading a feed into headlines, and showing an item as its page.

#include "core/DocumentLoader.h"
#include "core/Failure.h"
#include "reader/FeedReader.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QSignalSpy>
#include <QtTest>

#include <chrono>

using namespace std::chrono_literals;

namespace {

QByteArray feed(const QString& name)
{
    return fixture(QStringLiteral("feeds/") + name);
}

QString line(const QByteArray& page, int number)
{
    return QString::fromUtf8(page.split('\n').value(number - 1)).chopped(1);
}

// A data root with its page folder, as start-up leaves it.
struct ReaderRoot : TestRoot {
    ReaderRoot() { QDir().mkpath(path(QStringLiteral("HTML"))); }
};

QStringList addresses(const QSignalSpy& spy)
{
    QStringList out;
    for (const QList<QVariant>& signal : spy)
        out.append(signal.first().toString());
    return out;
}

} // namespace

class TestFeedReader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loadListsHeadlines_data();
    void loadListsHeadlines();
    void loadingTwiceListsOnce();
    void showItemWritesAndShowsItsPage_data();
    void showItemWritesAndShowsItsPage();
    void itemPageMatchesLayout();
    void unwritablePageLeavesTheView();
    void newestLoadWins();
    void listsMoreItemsThanSixteenBitsCount();
    void corpusFeedsLoadAndShow();
};

void TestFeedReader::loadListsHeadlines_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("three items in document order")
        << "/three-items.xml"
        << QStringList{"- First headline", "- Second headline", "- Third headline"};
    QTest::newRow("items of several channels")
        << "/two-channels.xml" << QStringList{"- A one", "- A two", "- B one"};
    QTest::newRow("amp, first of two titles, untitled and empty titles go on")
        << "/item-cases.xml"
        << QStringList{"- Rain & Snow", "- Dated twice", "- No date", "- Empty date", "- ", "- ",
                       "- Last"};
    QTest::newRow("RDF lists nothing") << "/rdf.xml" << QStringList{};
    QTest::newRow("Atom lists nothing") << "/atom.xml" << QStringList{};
    QTest::newRow("not well-formed") << "/not-well-formed.xml" << QStringList{};
    QTest::newRow("HTTP 404") << "/missing.xml" << QStringList{};
    QTest::newRow("redirect followed")
        << "/moved" << QStringList{"- First headline", "- Second headline", "- Third headline"};
    QTest::newRow("no answer within the time limit") << "/never.xml" << QStringList{};
    QTest::newRow("unreachable address") << "http://127.0.0.1:1/feed.xml" << QStringList{};
    QTest::newRow("empty address") << "" << QStringList{};
    QTest::newRow("the hint text") << "Type or paste RSS feed address here" << QStringList{};
}

void TestFeedReader::loadListsHeadlines()
{
    QFETCH(QString, path);
    QFETCH(QStringList, expected);
    LoopbackHttpServer server;
    for (const QString& name :
         {QStringLiteral("three-items.xml"), QStringLiteral("two-channels.xml"),
          QStringLiteral("item-cases.xml"), QStringLiteral("rdf.xml"), QStringLiteral("atom.xml"),
          QStringLiteral("not-well-formed.xml")})
        server.answer(u'/' + name, feed(name));
    server.redirect(QStringLiteral("/moved"), server.url(QStringLiteral("/three-items.xml")));
    LoopbackHttpServer::Answer never;
    never.held = true;
    server.answer(QStringLiteral("/never.xml"), never);
    ReaderRoot root;
    DocumentLoader loader({.timeout = 300ms});
    FeedReader reader(root.root(), loader);
    QSignalSpy pages(&reader, &FeedReader::pageChanged);

    const QString address = path.startsWith(u'/') ? server.url(path) : path;
    QCOMPARE(reader.loadFeed(address), FeedReader::LoadOutcome::Completed);

    QCOMPARE(reader.headlines(), expected);
    QCOMPARE(reader.itemNodes().size(), expected.size() + 1);
    QVERIFY(reader.itemNodes().last().isNull());
    QCOMPARE(reader.currentItem(), ItemFields{});
    QCOMPARE(addresses(pages), QStringList{"about:blank"});
}

void TestFeedReader::loadingTwiceListsOnce()
{
    LoopbackHttpServer server;
    server.answer(QStringLiteral("/f.xml"), feed(QStringLiteral("two-channels.xml")));
    ReaderRoot root;
    DocumentLoader loader;
    FeedReader reader(root.root(), loader);
    QSignalSpy changed(&reader, &FeedReader::headlinesChanged);
    reader.loadFeed(server.url(QStringLiteral("/f.xml")));
    reader.loadFeed(server.url(QStringLiteral("/f.xml")));
    QCOMPARE(reader.headlines(), (QStringList{"- A one", "- A two", "- B one"}));
    QCOMPARE(server.count(QStringLiteral("/f.xml")), 2);
    QCOMPARE(changed.count(), 4); // emptied and filled, twice
}

void TestFeedReader::showItemWritesAndShowsItsPage_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("titleLine");
    QTest::addColumn<QString>("dateLine");
    QTest::addColumn<QString>("descriptionLine");
    const QString date = QStringLiteral(
        "<td><span class=\"style2\"><strong>Published Date:</strong> %1</span></td>");
    QTest::newRow("first of two titles, amp resolved")
        << 0 << "<title>Rain & Snow</title>" << date.arg("No Information") << "<td>d</td>";
    QTest::newRow("dc:date before a later pubDate")
        << 1 << "<title>Dated twice</title>" << date.arg("2026-12-01T10:00:00Z") << "<td>d</td>";
    QTest::newRow("no date") << 2 << "<title>No date</title>" << date.arg("No Information")
                             << "<td>d</td>";
    QTest::newRow("empty pubDate")
        << 3 << "<title>Empty date</title>" << date.arg("") << "<td>d</td>";
    QTest::newRow("no title") << 4 << "<title></title>" << date.arg("No Information")
                              << "<td>Only a description</td>";
    QTest::newRow("no link, no description")
        << 6 << "<title>Last</title>" << date.arg("No Information") << "<td></td>";
}

void TestFeedReader::showItemWritesAndShowsItsPage()
{
    QFETCH(int, row);
    QFETCH(QString, titleLine);
    QFETCH(QString, dateLine);
    QFETCH(QString, descriptionLine);
    ReaderRoot root;
    root.write(QStringLiteral("f.xml"), feed(QStringLiteral("item-cases.xml")));
    DocumentLoader loader;
    FeedReader reader(root.root(), loader);
    reader.loadFeed(root.path(QStringLiteral("f.xml")));
    QSignalSpy pages(&reader, &FeedReader::pageChanged);

    reader.showItem(row);
    const QByteArray page = root.read(QStringLiteral("HTML/OstraneFeeds.html"));
    QCOMPARE(line(page, 3), titleLine);
    QCOMPARE(line(page, 22), dateLine);
    QCOMPARE(line(page, 26), descriptionLine);
    QCOMPARE(addresses(pages), QStringList{root.root().itemPage()});

    // Showing it again shows it again; there is nothing past the last item.
    reader.showItem(row);
    reader.showItem(7);
    reader.showItem(-1);
    QCOMPARE(pages.count(), 2);
}

void TestFeedReader::itemPageMatchesLayout()
{
    ReaderRoot root;
    root.write(QStringLiteral("f.xml"), feed(QStringLiteral("three-items.xml")));
    DocumentLoader loader;
    FeedReader reader(root.root(), loader);
    reader.loadFeed(root.path(QStringLiteral("f.xml")));
    reader.showItem(0);
    QCOMPARE(root.read(QStringLiteral("HTML/OstraneFeeds.html")),
             fixture(QStringLiteral("pages/first-item-page.html")));
}

void TestFeedReader::unwritablePageLeavesTheView()
{
    TestRoot root; // no page folder
    root.write(QStringLiteral("f.xml"), feed(QStringLiteral("three-items.xml")));
    DocumentLoader loader;
    FeedReader reader(root.root(), loader);
    reader.loadFeed(root.path(QStringLiteral("f.xml")));
    QSignalSpy pages(&reader, &FeedReader::pageChanged);
    QVERIFY_THROWS_EXCEPTION(OperationFailed, reader.showItem(0));
    QCOMPARE(pages.count(), 0);
}

void TestFeedReader::newestLoadWins()
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Answer slow;
    slow.body = feed(QStringLiteral("three-items.xml"));
    slow.held = true;
    server.answer(QStringLiteral("/slow.xml"), slow);
    server.answer(QStringLiteral("/fast.xml"), feed(QStringLiteral("two-channels.xml")));
    ReaderRoot root;
    DocumentLoader loader;
    FeedReader reader(root.root(), loader);

    // While the slow load waits for its answer, a second load starts and finishes; only then
    // does the slow answer arrive.
    FeedReader::LoadOutcome inner{};
    connect(&server, &LoopbackHttpServer::requestReceived, this, [&](const QString& target) {
        if (target != QLatin1StringView("/slow.xml"))
            return;
        inner = reader.loadFeed(server.url(QStringLiteral("/fast.xml")));
        reader.showItem(1);
        server.release(QStringLiteral("/slow.xml"));
    });
    QCOMPARE(reader.loadFeed(server.url(QStringLiteral("/slow.xml"))),
             FeedReader::LoadOutcome::Superseded);

    QCOMPARE(inner, FeedReader::LoadOutcome::Completed);
    QCOMPARE(reader.headlines(), (QStringList{"- A one", "- A two", "- B one"}));
    QCOMPARE(reader.currentItem().title, QStringLiteral("A two"));
}

void TestFeedReader::listsMoreItemsThanSixteenBitsCount()
{
    constexpr int Items = 40000;
    QByteArray xml = "<rss><channel>";
    for (int i = 0; i < Items; ++i)
        xml += "<item><title>t" + QByteArray::number(i) + "</title><link>l</link></item>";
    xml += "</channel></rss>";
    ReaderRoot root;
    root.write(QStringLiteral("big.xml"), xml);
    DocumentLoader loader;
    FeedReader reader(root.root(), loader);
    reader.loadFeed(root.path(QStringLiteral("big.xml")));
    QCOMPARE(reader.headlines().size(), Items);
    reader.showItem(Items - 1);
    QCOMPARE(reader.currentItem().title, QStringLiteral("t39999"));
}

void TestFeedReader::corpusFeedsLoadAndShow()
{
    // Real-world feeds of every kind, well-formed or not: each loads, and its first item shows.
    TARNEL_SKIP_WITHOUT_CORPUS();
    ReaderRoot root;
    DocumentLoader loader;
    FeedReader reader(root.root(), loader);
    QSignalSpy pages(&reader, &FeedReader::pageChanged);
    int shown = 0;
    QDirIterator files(corpusDir() + QStringLiteral("/feeds"), QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QCOMPARE(reader.loadFeed(files.next()), FeedReader::LoadOutcome::Completed);
        if (!reader.headlines().isEmpty()) {
            reader.showItem(0);
            QCOMPARE(pages.last().first().toString(), root.root().itemPage());
            ++shown;
        }
    }
    QVERIFY(shown > 0);
}

QTEST_GUILESS_MAIN(TestFeedReader)
#include "tst_feedreader.moc"
