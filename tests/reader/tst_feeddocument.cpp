// What fetched bytes are to the reader, as a function of the bytes and their address alone: the
// part of a load that may run on any thread.

#include "reader/FeedDocument.h"
#include "reader/FeedItems.h"
#include "support/TestSupport.h"

#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <vector>

using Format = FeedDocument::Format;
using Discovery = FeedDocument::Discovery;

class TestFeedDocument : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void read_data();
    void read();
    void readsOnManyThreadsAtOnce();
    void title_data();
    void title();
    void itemsReadAsTheParseGoes_data();
    void itemsReadAsTheParseGoes();
    void aFeedOfTooManyItemsIsRefused();
};

// Each row pairs the input bytes, the address they are read against and whether a page may lead on
// to a feed with what read must yield. A row with Format::None and no discovered address is a
// refusal, and read checks it only by its error text.
void TestFeedDocument::read_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("address");
    QTest::addColumn<Discovery>("discovery");
    QTest::addColumn<Format>("format");
    QTest::addColumn<int>("items");
    QTest::addColumn<QString>("discovered");
    QTest::addColumn<QString>("reason"); // why it failed; or, for a feed, why it was repaired
    // One page serves three rows, so only the address it is read against and the discovery mode
    // change the outcome.
    const QByteArray page = fixture(QStringLiteral("pages/link-to-page.html"));
    QTest::newRow("RSS") << fixture(QStringLiteral("feeds/three-items.xml"))
                         << "http://example.org/f.xml" << Discovery::Allowed << Format::Rss << 3
                         << ""
                         << "";
    QTest::newRow("RSS 1.0") << fixture(QStringLiteral("feeds/rdf.xml")) << "/srv/rdf.xml"
                             << Discovery::Allowed << Format::Rdf << 2 << ""
                             << "";
    QTest::newRow("Atom") << fixture(QStringLiteral("feeds/atom03.xml")) << "/srv/atom.xml"
                          << Discovery::Allowed << Format::Atom << 2 << ""
                          << "";
    // A repaired feed still succeeds. Its reason column holds the first error of the strict parse,
    // which read compares with repairReason() rather than with an error.
    QTest::newRow("repaired, with the strict reading's first error")
        << fixture(QStringLiteral("feeds/not-well-formed.xml")) << "/srv/f.xml"
        << Discovery::Allowed << Format::Rss << 1 << ""
        << "not well-formed XML (line 2): Entity 'nbsp' not defined";
    // The page's relative link resolves against a local path as a file URL. Against a web address
    // the query and the last path segment are dropped, as the next row shows.
    QTest::newRow("a page's link, relative to a local path")
        << page << "/srv/site/index.html" << Discovery::Allowed << Format::None << 0
        << "file:///srv/site/other.html"
        << "";
    QTest::newRow("a page's link, relative to a web address")
        << page << "https://example.org/site/?page=1" << Discovery::Allowed << Format::None << 0
        << "https://example.org/site/other.html"
        << "";
    // Of the two alternate links, the file URL is passed over because the page came from the web.
    // The protocol-relative link takes the page's scheme, so the https form is expected.
    QTest::newRow("a page from the web never leads to a local file")
        << QByteArray("<html><head>"
                      "<link rel=alternate type=application/rss+xml href='file:///etc/feed.xml'>"
                      "<link rel=alternate type=application/rss+xml href='//example.org/f.rss'>")
        << "https://example.org/" << Discovery::Allowed << Format::None << 0
        << "https://example.org/f.rss"
        << "";
    // With discovery not allowed, the same page that yields a link above is refused as an HTML
    // page, which keeps discovery to a single hop.
    QTest::newRow("a page found by a page's link is no feed")
        << page << "https://example.org/site/other.html" << Discovery::NotAllowed << Format::None
        << 0 << ""
        << "not a feed: an HTML page";
    // Empty input and input without markup are refused with reasons that name what the bytes look
    // like instead of a parse error.
    QTest::newRow("empty") << QByteArray() << "/srv/f.xml" << Discovery::Allowed << Format::None
                           << 0 << ""
                           << "the document is empty";
    QTest::newRow("text") << QByteArray("Service unavailable") << "/srv/f.xml" << Discovery::Allowed
                          << Format::None << 0 << ""
                          << "not a feed: text without any markup";
    QTest::newRow("PDF") << QByteArray("%PDF-1.7\n<< /Type /Catalog >>") << "/srv/f.xml"
                         << Discovery::Allowed << Format::None << 0 << ""
                         << "not a feed: a PDF document";
    // An item's field holds no more text in one run than a text node may: past 10 MB the
    // document is refused, as when its tree holds it; a comment ends one run and starts another.
    const QByteArray sixMB(6'000'000, 'x');
    // Wraps one description in the smallest RSS document that still holds a titled item.
    const auto item = [](const QByteArray& description) {
        return "<rss><channel><item><title>t</title><description>" + description +
               "</description></item></channel></rss>";
    };
    // The escaped ampersand joins the two halves into one run of 6,000,000 + 1 + 6,000,000 =
    // 12,000,001 characters, which is past 10 MB, so the whole document is refused.
    QTest::newRow("a text longer than 10 MB in an item")
        << item(sixMB + "&amp;" + sixMB) << "/srv/f.xml" << Discovery::Allowed << Format::None << 0
        << ""
        << "the document holds a text longer than 10 MB";
    // The comment splits the text into two runs of 6,000,000 characters each. Both are under the
    // limit, so the item is read.
    QTest::newRow("two texts of 6 MB in an item")
        << item(sixMB + "<!-- -->" + sixMB) << "/srv/f.xml" << Discovery::Allowed << Format::Rss
        << 1 << ""
        << "";
}

void TestFeedDocument::read()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, address);
    QFETCH(Discovery, discovery);
    QFETCH(Format, format);
    QFETCH(int, items);
    QFETCH(QString, discovered);
    QFETCH(QString, reason);
    // The discovery mode is passed explicitly here; the two-argument calls elsewhere show it may
    // be left out.
    const Result<FeedDocument> feed = FeedDocument::read(bytes, address, discovery);
    // A discovery result also has Format::None but carries a link, so only a refusal takes this
    // early return. A page that led somewhere falls through to the checks below.
    if (format == Format::None && discovered.isEmpty()) {
        QCOMPARE(feed.error(), reason);
        return;
    }
    // QVERIFY2 prints the error text, so an unexpected refusal names its own reason in the test
    // log.
    QVERIFY2(feed, qPrintable(feed.error()));
    QCOMPARE(feed->format(), format);
    QCOMPARE(feed->records().size(), items);
    QCOMPARE(feed->discoveredAddress(), discovered);
    // isDiscovery must agree with whether a link was found: a feed never reports discovery, and a
    // page that yields a link always does.
    QCOMPARE(feed->isDiscovery(), !discovered.isEmpty());
    QCOMPARE(feed->address(), address);
    QCOMPARE(feed->repairReason(), reason);
}

// Six threads each read one of three documents 30 times, chosen by t % 3. Threads 0 and 3 read the
// Atom feed, 1 and 4 the damaged one, and 2 and 5 the page.
void TestFeedDocument::readsOnManyThreadsAtOnce()
{
    // Each thread reads its own bytes, the damaged ones too, as a window's worker threads would.
    const QList<QByteArray> documents{fixture(QStringLiteral("feeds/atom.xml")),
                                      fixture(QStringLiteral("feeds/damaged-latin1.xml")),
                                      fixture(QStringLiteral("pages/feed-link.html"))};
    // Workers count wrong results in an atomic rather than asserting, and the count is checked
    // once after every thread has been waited for.
    std::atomic<int> wrong{0};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < 6; ++t) {
        // t is captured by value so each thread keeps its own index. documents and wrong are
        // shared by reference across all threads.
        threads.emplace_back(QThread::create([&, t] {
            for (int round = 0; round < 30; ++round) {
                const Result<FeedDocument> feed =
                    FeedDocument::read(documents[t % 3], QStringLiteral("http://example.org/x/"));
                // For the page, right means its link resolved against the base address. For a feed
                // it means the record count (3 for Atom, 2 for the damaged one) and a first
                // headline with its characters decoded.
                const bool right =
                    t % 3 == 2
                        ? feed && feed->discoveredAddress() ==
                                      QLatin1StringView("http://example.org/feeds/atom.xml")
                        : feed && feed->records().size() == (t % 3 == 0 ? 3 : 2) &&
                              feed->records().first().headlineEntry() ==
                                  (t % 3 == 0 ? QStringLiteral("- Rain & Snow \u00e9t\u00e9")
                                              : QStringLiteral(
                                                    "- Caf\u00e9 cr\u00e8me \u201cquoted\u201d"));
                wrong += right ? 0 : 1;
            }
        }));
        threads.back()->start();
    }
    // wait returns false if a thread is still running after 60 s, which fails the test.
    for (const auto& thread : threads)
        QVERIFY(thread->wait(60000));
    QCOMPARE(wrong.load(), 0);
}

// Titles across every format, plus inline cases: white space and markup inside a title, a missing
// title, and a title that belongs only to an item.
void TestFeedDocument::title_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("title");
    QTest::newRow("RSS") << fixture(QStringLiteral("feeds/three-items.xml")) << "Three items";
    QTest::newRow("RSS with a prefix")
        << fixture(QStringLiteral("feeds/rss-prefixed.xml")) << "Prefixed";
    QTest::newRow("RSS 1.0") << fixture(QStringLiteral("feeds/rdf.xml")) << "RDF";
    QTest::newRow("RSS 0.90") << fixture(QStringLiteral("feeds/rss090.xml")) << "RSS 0.90";
    QTest::newRow("Atom 1.0") << fixture(QStringLiteral("feeds/atom.xml")) << "Atom";
    QTest::newRow("Atom 0.3") << fixture(QStringLiteral("feeds/atom03.xml")) << "Atom 0.3";
    // The newlines and indentation collapse to single spaces and the b tags are dropped, giving
    // "Two lines".
    QTest::newRow("on one line, markup left out")
        << QByteArray("<rss><channel><title>\n  Two\n  <b>lines</b> </title></channel></rss>")
        << "Two lines";
    QTest::newRow("none") << QByteArray("<rss><channel><link>x</link></channel></rss>") << "";
    // Only the channel's own title counts. With just an item title, title() is empty and the read
    // still succeeds.
    QTest::newRow("an item's title is not the feed's")
        << QByteArray("<rss><channel><item><title>Item</title></item></channel></rss>") << "";
}

void TestFeedDocument::title()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, title);
    // Every row must read successfully, including the ones whose title is empty.
    const Result<FeedDocument> feed = FeedDocument::read(bytes, QStringLiteral("/srv/f.xml"));
    QVERIFY(feed);
    QCOMPARE(feed->title(), title);
}

void TestFeedDocument::itemsReadAsTheParseGoes_data()
{
    // The records are made while the document is read and each item's elements freed then;
    // what is and is not an item, and the order, are the whole document's.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("headlines");
    QTest::addColumn<QString>("description"); // of the first item
    // The entity expands to an item at each reference, so B appears where each reference stands:
    // A, B, C, B.
    QTest::newRow("items from an entity used twice, between others")
        << QByteArray("<!DOCTYPE rss [<!ENTITY more '<item><title>B</title></item>'>]>"
                      "<rss><channel><item><title>A</title></item>&more;"
                      "<item><title>C</title></item>&more;</channel></rss>")
        << QStringList{"- A", "- B", "- C", "- B"} << "";
    // The nested item is only text within the description, so there is one headline and the
    // description is "xin".
    QTest::newRow("an item in a description stays part of it")
        << QByteArray("<rss><channel><item><title>A</title><description>x<item>in</item>"
                      "</description></item></channel></rss>")
        << QStringList{"- A"} << "xin";
    // An item placed directly under rss, outside the channel, yields no record.
    QTest::newRow("an item beside the channel is none")
        << QByteArray("<rss><item><title>X</title></item><channel><item><title>A</title>"
                      "</item></channel></rss>")
        << QStringList{"- A"} << "";
    // In Atom, only entries directly under feed count; an entry inside a foreign channel element
    // is not one.
    QTest::newRow("an Atom feed's entries, not its channel's")
        << QByteArray("<feed xmlns='http://www.w3.org/2005/Atom'><channel><entry><title>X</title>"
                      "</entry></channel><entry><title>A</title></entry></feed>")
        << QStringList{"- A"} << "";
    // RSS 1.0 items count both inside the channel and as siblings of it under the root, in
    // document order.
    QTest::newRow("RSS 1.0 items in the channel and beside it")
        << QByteArray("<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' "
                      "xmlns='http://purl.org/rss/1.0/'><channel><item><title>A</title></item>"
                      "</channel><item><title>B</title></item></rdf:RDF>")
        << QStringList{"- A", "- B"} << "";
    // The &nbsp; in the third item breaks the strict parse after A and B were already read. Each
    // item still appears once, all taken from the repaired reading.
    QTest::newRow("damaged late: each item once, from the repaired reading")
        << QByteArray("<rss><channel><item><title>A</title><description>a</description></item>"
                      "<item><title>B</title></item><item><title>C</title><description>&nbsp;"
                      "</description></item></channel></rss>")
        << QStringList{"- A", "- B", "- C"} << "a";
}

void TestFeedDocument::itemsReadAsTheParseGoes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, headlines);
    QFETCH(QString, description);
    const Result<FeedDocument> feed = FeedDocument::read(bytes, QStringLiteral("/srv/f.xml"));
    QVERIFY2(feed, qPrintable(feed.error()));
    QStringList read;
    for (const ItemRecord& record : feed->records())
        read.append(record.headlineEntry());
    QCOMPARE(read, headlines);
    // first() needs a record, and every row lists at least one headline. description is bytes, so
    // it is decoded as UTF-8 before the comparison.
    QCOMPARE(QString::fromUtf8(feed->records().first().description), description);
}

void TestFeedDocument::aFeedOfTooManyItemsIsRefused()
{
    // A feed of millions of tiny items is refused as soon as it passes the count, not after
    // its records have filled memory.
    const auto feedOf = [](int items) {
        QByteArray xml = "<rss><channel><title>Many</title>";
        // Reserves space ahead of time so the appends below reallocate less often.
        xml.reserve(items * 16 + 64);
        for (int i = 0; i < items; ++i)
            xml += "<item>" + QByteArray::number(i) + "</item>";
        return xml + "</channel></rss>";
    };
    // Exactly 100,000 items is the most that is accepted.
    const Result<FeedDocument> most = FeedDocument::read(feedOf(100000), QStringLiteral("/f"));
    QVERIFY2(most, qPrintable(most.error()));
    QCOMPARE(most->records().size(), 100000);
    // One item more is refused, and the message names the limit.
    QCOMPARE(FeedDocument::read(feedOf(100001), QStringLiteral("/f")).error(),
             QStringLiteral("the feed has more than 100,000 items"));
}

// Provides main() with a core application and no GUI. The moc include is needed because a Q_OBJECT
// class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestFeedDocument)
#include "tst_feeddocument.moc"
