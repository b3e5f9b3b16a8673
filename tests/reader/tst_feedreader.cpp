// The feed reader's model: loading a feed into headlines, and showing an item as its page.

#include "core/DocumentLoader.h"
#include "core/Failure.h"
#include "core/HtmlText.h"
#include "reader/FeedDocument.h"
#include "reader/FeedReader.h"
#include "reader/ItemPages.h"
#include "support/FeedLoads.h"
#include "support/GeneratedFeeds.h"
#include "support/HostileDocuments.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <chrono>
#include <ctime>

using namespace std::chrono_literals;

// Lets Answer serve as a QTest data column, since QFETCH carries each cell through QVariant.
Q_DECLARE_METATYPE(LoopbackHttpServer::Answer)

namespace {

QByteArray feed(const QString& name)
{
    // Every feed fixture lives under the feeds folder of the test data.
    return fixture(QStringLiteral("feeds/") + name);
}

// What the parser says first about tests/data/feeds/not-well-formed.xml.
const QString NotWellFormed =
    QStringLiteral("Not well-formed XML (line 2): Entity 'nbsp' not defined");

QString line(const QByteArray& page, int number)
{
    // Takes a 1-based line of the split page, giving an empty line past the end, and drops the
    // line's last character before it is compared.
    return QString::fromUtf8(page.split('\n').value(number - 1)).chopped(1);
}

// A data root with its page folder, as start-up leaves it.
struct ReaderRoot : TestRoot {
    // Page writes go into the HTML folder. unwritablePageLeavesTheView uses a plain TestRoot to
    // leave this folder out.
    ReaderRoot() { QDir().mkpath(path(QStringLiteral("HTML"))); }
};

// A manifest cell: "\\n", "\\t", "\\r" and "\\\\" stand for what they escape.
QString unescapedCell(const QByteArray& cell)
{
    QString out;
    const QString text = QString::fromUtf8(cell);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A lone backslash at the very end is kept as it is, rather than reading past the text.
        if (text[i] != u'\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const QChar next = text[++i];
        // Known escapes become their control characters and any other escaped character stands for
        // itself. For example, a cell holding a, backslash, n, b gives a, newline, b, and two
        // backslashes give one.
        out += next == u'n' ? u'\n' : next == u't' ? u'\t' : next == u'r' ? u'\r' : next;
    }
    return out;
}

// Whether a headline shows the title: the same visible text, white space runs counting as one.
// Where the source kept markup, its visible text counts; a character the source could not
// decode (U+FFFD) stands for any one character.
bool shows(const QString& headline, const QString& title)
{
    if (!headline.startsWith(QLatin1StringView("- ")))
        return false;
    // Drops the "- " prefix that every headline carries, then collapses white space runs and trims
    // the ends.
    const QString shown = headline.mid(2).simplified();
    // Tries the title as written and then as the visible text of its markup, so a title that kept
    // markup in the source matches either way.
    for (const QString& wanted : {title.simplified(), HtmlText::visibleText(title).simplified()}) {
        // The wildcard stands for exactly one character, so only texts of equal length can match.
        if (wanted.size() != shown.size())
            continue;
        bool same = true;
        for (qsizetype i = 0; same && i < wanted.size(); ++i)
            same = wanted[i] == shown[i] || wanted[i] == QChar::ReplacementCharacter;
        if (same)
            return true;
    }
    return false;
}

// The title of the first entry in the expectation (a .json file) beside a feed file, or a null
// text when it names no entries.
QString firstEntryTitleBeside(const QString& feedFile)
{
    // The expectation file shares the feed's name with its extension swapped, so feed.xml is
    // paired with feed.json.
    QFile json(feedFile.left(feedFile.lastIndexOf(u'.')) + QStringLiteral(".json"));
    // A missing file gives a null string, which the caller reads as the entries naming nothing.
    if (!json.open(QIODevice::ReadOnly))
        return {};
    const QJsonValue entries =
        QJsonDocument::fromJson(json.readAll())[QLatin1StringView("entries")];
    if (!entries.isArray())
        return {};
    // An empty array makes entries[0] undefined, and toString then returns the empty default. That
    // value is not null, so the caller expects a headline with an empty title rather than no
    // headlines.
    return entries[0][QLatin1StringView("title")].toString(QStringLiteral(""));
}

// Whether the file is a web page whose feed link leads off this machine, where a test must not
// go; the link is read all the same.
bool linksToAFeedElsewhere(const QString& file)
{
    // The file is read against its own path, so a relative link resolves to a file URL. Anything
    // else leads off the machine.
    const Result<FeedDocument> read = FeedDocument::read(readFile(file), file);
    return read && read->isDiscovery() &&
           !read->discoveredAddress().startsWith(QLatin1StringView("file:"));
}

} // namespace

class TestFeedReader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loadListsHeadlines_data();
    void loadListsHeadlines();
    void readsAsItArrives_data();
    void readsAsItArrives();
    void formatsAndRepairs_data();
    void formatsAndRepairs();
    void reasonPageEscapesWhatComesFromOutside();
    void feedNoticePages();
    void webPageLeadsToItsFeed_data();
    void webPageLeadsToItsFeed();
    void loadingTwiceListsOnce();
    void showItemWritesAndShowsItsPage_data();
    void showItemWritesAndShowsItsPage();
    void itemPageMatchesLayout();
    void unwritablePageLeavesTheView();
    void newestLoadWins();
    void cancelledLoadTouchesNothing();
    void abandonedReadingHoldsUpNoNewerOne();
    void listsMoreItemsThanSixteenBitsCount();
    void corpusFeedsLoadAndShow();
    void corpusFirstTitlesAsTheirSourcesExpect();
};

// Paths beginning with a slash are served by the loopback server; any other address is loaded as
// written. The reason column holds the text expected in the reason cell of the page.
void TestFeedReader::loadListsHeadlines_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("reason"); // what the reason page says; empty: the view stays blank
    QTest::newRow("three items in document order")
        << "/three-items.xml"
        << QStringList{"- First headline", "- Second headline", "- Third headline"} << "";
    QTest::newRow("items of several channels")
        << "/two-channels.xml" << QStringList{"- A one", "- A two", "- B one"} << "";
    // Item titles with an entity, two title elements, and missing or empty titles and dates all
    // still give one headline each, in document order.
    QTest::newRow("amp, first of two titles, untitled and empty titles go on")
        << "/item-cases.xml"
        << QStringList{"- Rain & Snow", "- Dated twice", "- No date", "- Empty date", "- ", "- ",
                       "- Last"}
        << "";
    // The page prefixes "First error: ", capitalises the reader's reason and ends it with a
    // period, which is why NotWellFormed starts with a capital letter.
    QTest::newRow("not well-formed, repaired: the first error shows")
        << "/not-well-formed.xml" << QStringList{"- Broken \u00a0 title"}
        << "First error: " + NotWellFormed + u'.';
    // An empty channel lists nothing but writes a page saying there are no items, rather than a
    // reason.
    QTest::newRow("a feed without items is no failure: it says it has none")
        << "/empty-channel.xml" << QStringList{} << "";
    QTest::newRow("HTTP 404") << "/missing.xml" << QStringList{}
                              << "The server answered HTTP 404 Not Found.";
    QTest::newRow("redirect followed")
        << "/moved" << QStringList{"- First headline", "- Second headline", "- Third headline"}
        << "";
    // The loader's 300 ms timeout is written in seconds on the page.
    QTest::newRow("no answer within the time limit")
        << "/never.xml" << QStringList{} << "No complete answer within 0.3 s.";
    // 70,000 bytes of padding plus the feed exceed the 64 * 1024 = 65,536-byte limit set below.
    QTest::newRow("larger than the size limit")
        << "/big.xml" << QStringList{} << "The document is larger than 65536 bytes.";
    // Nothing should be listening on port 1 of the loopback address.
    QTest::newRow("unreachable address")
        << "http://127.0.0.1:1/feed.xml" << QStringList{} << "Connection refused.";
    // An empty address loads nothing, writes no page and leaves the view blank.
    QTest::newRow("empty address") << "" << QStringList{} << "";
    // Text that is neither a web address nor an existing path is taken as a file path, and the
    // page says no such file exists.
    QTest::newRow("the hint text") << "Type or paste RSS feed address here" << QStringList{}
                                   << "No such file: Type or paste RSS feed address here.";
    QTest::newRow("a web page without a feed link")
        << "/page.html" << QStringList{} << "Not a feed: an HTML page without a feed link.";
    QTest::newRow("JSON") << "/data.json" << QStringList{} << "Not a feed: JSON data.";
    // The root element's name is shown with its angle brackets escaped.
    QTest::newRow("XML of another kind")
        << "/note.xml" << QStringList{}
        << "Not a feed: an XML document whose root is &lt;note&gt;.";
}

void TestFeedReader::loadListsHeadlines()
{
    QFETCH(QString, path);
    QFETCH(QStringList, expected);
    QFETCH(QString, reason);
    LoopbackHttpServer server;
    for (const QString& name :
         {QStringLiteral("three-items.xml"), QStringLiteral("two-channels.xml"),
          QStringLiteral("item-cases.xml"), QStringLiteral("not-well-formed.xml"),
          QStringLiteral("empty-channel.xml")})
        server.answer(u'/' + name, feed(name));
    server.redirect(QStringLiteral("/moved"), server.url(QStringLiteral("/three-items.xml")));
    // A held answer is never released in this test, so the loader's time limit is what ends the
    // load.
    LoopbackHttpServer::Answer never;
    never.held = true;
    server.answer(QStringLiteral("/never.xml"), never);
    server.answer(QStringLiteral("/big.xml"), QByteArray(70000, ' ') + feed("three-items.xml"));
    server.answer(QStringLiteral("/page.html"), fixture(QStringLiteral("pages/welcome-page.html")));
    server.answer(QStringLiteral("/data.json"), QByteArray("{\"items\": []}"));
    server.answer(QStringLiteral("/note.xml"), QByteArray("<note><item>x</item></note>"));
    ReaderRoot root;
    // These two limits drive the timeout and size rows; the other tests use the loader's defaults.
    DocumentLoader loader({.timeout = 300ms, .maxBytes = 64 * 1024});
    FeedReader reader(root.root(), loader);
    QSignalSpy pages(&reader, &FeedReader::pageChanged);

    // Slash paths become server URLs, while the absolute address, the empty one and the hint text
    // pass through unchanged.
    const QString address = path.startsWith(u'/') ? server.url(path) : path;
    QVERIFY(loadAndWait(reader, address));

    QCOMPARE(reader.headlines(), expected);
    QCOMPARE(reader.records().size(), expected.size());
    // A load selects no item, so the current item compares equal to a default record.
    QCOMPARE(reader.currentItem(), ItemRecord{});
    QCOMPARE(reader.feedAddress(), address);
    // noItems is an empty list from a non-empty address. With no reason expected, that is the
    // empty channel, whose notice page is checked below.
    const bool noItems = expected.isEmpty() && !address.isEmpty();
    // A load that lists items without repair, or the empty address, shows only the blank page.
    if (reason.isEmpty() && !noItems) {
        QCOMPARE(firstArguments(pages), QStringList{"about:blank"});
        return;
    }
    // Otherwise the blank page is followed by the single item page file, into which the notice or
    // reason was written.
    QCOMPARE(firstArguments(pages), (QStringList{"about:blank", root.root().itemPage()}));
    const QByteArray page = root.read(QStringLiteral("HTML/OstraneFeeds.html"));
    if (reason.isEmpty())
        QCOMPARE(page, ItemPages::noItemsPage(address));
    else
        QCOMPARE(line(page, 26), QStringLiteral("<td>") + reason + QStringLiteral("</td>"));
}

// A feed far longer than the first look at a body is read as it arrives; only a body that ends
// whole is listed, and then as the same bytes read whole are.
void TestFeedReader::readsAsItArrives_data()
{
    using Framing = LoopbackHttpServer::Answer::Framing;
    // 200 generated items make a body much longer than the first look the loader takes at it.
    QByteArray bytes = GeneratedFeeds::rss(200);
    QByteArray damaged = bytes;
    // The damage lands in item 150, far past the first kilobytes, so the strict parse fails only
    // late in the stream.
    damaged.replace("Headline number 150 ", "Headline&nbsp;number 150 ");
    QTest::addColumn<LoopbackHttpServer::Answer>("answer");
    QTest::addColumn<bool>("whole"); // else the fetch's own failure is told
    const auto answer = [](const QByteArray& body) {
        LoopbackHttpServer::Answer a;
        a.body = body;
        return a;
    };
    LoopbackHttpServer::Answer a = answer(bytes);
    QTest::newRow("by its length") << a << true;
    a.framing = Framing::Chunked;
    // The body is sent in chunks, throttled to 400,000 bytes per second.
    a.bytesPerSecond = 400000;
    QTest::newRow("in chunks, slowly") << a << true;
    a = answer(bytes);
    a.gzip = true;
    QTest::newRow("compressed") << a << true;
    QTest::newRow("not well-formed past its first kilobytes, repaired") << answer(damaged) << true;
    a = answer(bytes);
    a.framing = Framing::Chunked;
    // Without the terminating chunk, the body never ends whole.
    a.finalChunk = false;
    QTest::newRow("chunks without the last") << a << false;
    a = answer(bytes);
    // The answer declares 1,000 more bytes than it sends.
    a.declaredLength = bytes.size() + 1000;
    QTest::newRow("shorter than its length") << a << false;
    a = answer(bytes);
    // The connection is reset after half the body has been sent.
    a.resetAfter = bytes.size() / 2;
    QTest::newRow("reset half way") << a << false;
    a = answer(damaged);
    a.resetAfter = bytes.size() * 3 / 4;
    QTest::newRow("not well-formed and reset after the damage") << a << false;
}

void TestFeedReader::readsAsItArrives()
{
    QFETCH(LoopbackHttpServer::Answer, answer);
    QFETCH(bool, whole);
    LoopbackHttpServer server;
    server.answer(QStringLiteral("/feed.xml"), answer);
    const QString address = server.url(QStringLiteral("/feed.xml"));
    ReaderRoot root;
    DocumentLoader loader;
    FeedReader reader(root.root(), loader);
    QVERIFY(loadAndWait(reader, address));

    if (whole) {
        // Reading the same bytes in a single call gives the records that reading them as they
        // arrive must equal.
        const Result<FeedDocument> read = FeedDocument::read(answer.body, address);
        QVERIFY(read.ok());
        QCOMPARE(reader.records(), read->records());
        QCOMPARE(reader.records().size(), 200);
        QCOMPARE(reader.listedFeed(), true);
        return;
    }
    // A second fetch of the same answer gives the loader's own failure text, which the page must
    // show.
    const FetchResult fetched = loader.fetch(address);
    QVERIFY(!fetched.ok());
    QVERIFY(reader.records().isEmpty());
    QCOMPARE(reader.listedFeed(), false);
    const QByteArray page = root.read(QStringLiteral("HTML/OstraneFeeds.html"));
    QString reason = fetched.error();
    // The page capitalises the reason's first letter and adds a period, so the text is adjusted
    // the same way before comparing.
    reason[0] = reason[0].toUpper();
    QCOMPARE(line(page, 26), QStringLiteral("<td>") + reason + QStringLiteral(".</td>"));
}

void TestFeedReader::formatsAndRepairs_data()
{
    // One small fixture per format and per kind of damage: its headlines, and the lines of one
    // item's page that hold the link and title, the date and the description.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("headlines");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("titleLine");
    QTest::addColumn<QString>("dateLine");
    QTest::addColumn<QString>("descriptionLine");
    // %1 is the item link and %2 the title as escaped on the page; an item without a link gives an
    // empty href.
    const QString title = QStringLiteral(
        "<td width=\"98%\"><a href=%1 target=\"_blank\"><strong>%2</strong></a></td>");
    const QString date = QStringLiteral(
        "<td><span class=\"style2\"><strong>Published Date:</strong> %1</span></td>");
    const QString description = QStringLiteral("<td>%1</td>");
    // Headlines show titles unescaped, while the title line on the page escapes them, as "Rain
    // &amp; Snow" shows.
    const QStringList atom{"- Rain & Snow \u00e9t\u00e9", "- An XHTML title", "- A < B"};
    QTest::newRow("Atom 1.0: html title, link by xml:base, published, html content")
        << "atom.xml" << atom << 0
        << title.arg("http://example.org/blog/2026/first.html", "Rain &amp; Snow \u00e9t\u00e9")
        << date.arg("2026-12-01T08:00:00Z") << description.arg("<p>Some <em>HTML</em></p>");
    QTest::newRow("Atom 1.0: xhtml title, alternate link, updated, xhtml content, whose "
                  "relative link resolves against the feed's xml:base")
        << "atom.xml" << atom << 1 << title.arg("http://other.example/second", "An XHTML title")
        << date.arg("2026-12-03T00:00:00Z")
        << description.arg("<p>Para &amp; <a href=\"http://example.org/blog/x?a=1&amp;b=2\">"
                           "link</a><br /></p>");
    // A plain-text title and summary are escaped, so markup in them shows as text. The date falls
    // back to "No Information".
    QTest::newRow("Atom 1.0: text is escaped, summary stands in, no link, no date")
        << "atom.xml" << atom << 2 << title.arg("", "A &lt; B") << date.arg("No Information")
        << description.arg("Text &lt;b&gt;shown as text&lt;/b&gt;");
    const QStringList atom03{"- Escaped title", "- Title in base 64"};
    QTest::newRow("Atom 0.3 with a prefix: escaped title, issued, base64 content")
        << "atom03.xml" << atom03 << 0 << title.arg("http://example.org/03/1", "Escaped title")
        << date.arg("2004-01-01T00:00:00Z") << description.arg("<p>Base 64</p>");
    QTest::newRow("Atom 0.3: base64 title, modified, XHTML summary")
        << "atom03.xml" << atom03 << 1 << title.arg("", "Title in base 64")
        << date.arg("2004-01-03T00:00:00Z") << description.arg("XHTML <b>summary</b>");
    QTest::newRow("RSS 1.0: items of the channel and of the root, dc:date by namespace")
        << "rdf.xml" << QStringList{"- In the channel", "- RDF item"} << 1
        << title.arg("http://example.org/1", "RDF item") << date.arg("2026-12-01T10:00:00Z")
        << description.arg("<p>First</p>");
    QTest::newRow("RSS 0.90") << "rss090.xml" << QStringList{"- Ninety", "- Ninety-one"} << 1
                              << title.arg("http://example.org/91", "Ninety-one")
                              << date.arg("No Information") << description.arg("");
    QTest::newRow("RSS 2.0 with a prefixed root: names by namespace")
        << "rss-prefixed.xml" << QStringList{"- Prefixed item", "- Second"} << 0
        << title.arg("http://example.org/p1", "Prefixed item") << date.arg("2026-12-05")
        << description.arg("Desc");
    QTest::newRow("junk before the XML declaration")
        << "damaged-junk.xml" << QStringList{"- Fish & Chips"} << 0
        << title.arg("http://example.org/fish", "Fish & Chips") << date.arg("No Information")
        << description.arg("<p>After the junk</p>");
    // Named HTML references are decoded, while the unknown entity and the bare ampersand are kept
    // as text.
    QTest::newRow("HTML's named references, a bare ampersand, an unknown entity")
        << "damaged-html-references.xml"
        << QStringList{"- Caf\u00e9 & bar\u2026", "- Second &unknown; & more"} << 0
        << title.arg("http://example.org/?a=1&b=2", "Caf\u00e9 & bar\u2026")
        << date.arg("No Information") << description.arg("<p>a\u00a0b</p> &copy=2");
    QTest::newRow("characters XML forbids")
        << "damaged-control-characters.xml" << QStringList{"- Bell and backspace"} << 0
        << title.arg("http://example.org/c", "Bell and backspace") << date.arg("No Information")
        << description.arg("No form feed");
    QTest::newRow("windows-1252 bytes in a document declared UTF-8")
        << "damaged-latin1.xml"
        << QStringList{"- Caf\u00e9 cr\u00e8me \u201cquoted\u201d", "- Valid UTF-8 \u00e9"} << 0
        << title.arg("http://example.org/l", "Caf\u00e9 cr\u00e8me \u201cquoted\u201d")
        << date.arg("No Information") << description.arg("\u00a3 5");
    // A document cut off in the middle still yields both of its items.
    QTest::newRow("cut off in the middle")
        << "damaged-truncated.xml" << QStringList{"- One & only", "- Two"} << 1
        << title.arg("http://example.org/2", "Two") << date.arg("No Information")
        << description.arg("Cut off here");
}

void TestFeedReader::formatsAndRepairs()
{
    QFETCH(QString, file);
    QFETCH(QStringList, headlines);
    QFETCH(int, row);
    QFETCH(QString, titleLine);
    QFETCH(QString, dateLine);
    QFETCH(QString, descriptionLine);
    ReaderRoot root;
    DocumentLoader loader;
    FeedReader reader(root.root(), loader);
    QSignalSpy pages(&reader, &FeedReader::pageChanged);
    QVERIFY(loadAndWait(reader, testData(QStringLiteral("feeds/") + file)));
    QCOMPARE(reader.headlines(), headlines);
    // A damaged feed says so on a page of its own until a headline is chosen.
    const bool damaged = file.startsWith(QLatin1StringView("damaged-"));
    // An intact feed shows only the blank page after loading; a damaged one also writes its notice
    // to the item page.
    const QStringList shown =
        damaged ? QStringList{"about:blank", root.root().itemPage()} : QStringList{"about:blank"};
    QCOMPARE(firstArguments(pages), shown);

    // row picks the item whose page is written. The title, date and description sit on fixed lines
    // of that page.
    reader.showItem(row);
    const QByteArray page = root.read(QStringLiteral("HTML/OstraneFeeds.html"));
    QCOMPARE(line(page, 18), titleLine);
    QCOMPARE(line(page, 22), dateLine);
    QCOMPARE(line(page, 26), descriptionLine);
}

void TestFeedReader::feedNoticePages()
{
    // The pages about a feed read share the reason page's layout, and escape what comes from
    // outside as it does.
    const QString address = QStringLiteral("http://example.org/?q=<b>x</b>&n=\"1\"");
    // The four characters <, >, & and " are each replaced by their entities.
    const QString escaped =
        QStringLiteral("http://example.org/?q=&lt;b&gt;x&lt;/b&gt;&amp;n=&quot;1&quot;");
    const QByteArray reason = ItemPages::reasonPage(address, QStringLiteral("why"));
    const QByteArray none = ItemPages::noItemsPage(address);
    // 12 items read gives the plural wording.
    const QByteArray repaired = ItemPages::repairedPage(
        address, 12, QStringLiteral("not well-formed XML (line 3): <a> & b"));
    QCOMPARE(line(none, 3), QStringLiteral("<title>No items</title>"));
    QCOMPARE(line(none, 18),
             QStringLiteral("<td width=\"98%\"><strong>This feed has no items.</strong></td>"));
    QCOMPARE(line(repaired, 18),
             QStringLiteral("<td width=\"98%\"><strong>This feed is damaged: 12 items were read "
                            "from what could be repaired.</strong></td>"));
    // The reason gets a capital letter, a "First error: " prefix and a period, and its markup is
    // escaped.
    QCOMPARE(
        line(repaired, 26),
        QStringLiteral("<td>First error: Not well-formed XML (line 3): &lt;a&gt; &amp; b.</td>"));
    // A single item gives the singular wording.
    QCOMPARE(line(ItemPages::repairedPage(address, 1, QStringLiteral("cut.")), 18),
             QStringLiteral("<td width=\"98%\"><strong>This feed is damaged: 1 item was read from "
                            "what could be repaired.</strong></td>"));
    for (const QByteArray& page : {reason, none, repaired}) {
        QCOMPARE(line(page, 22),
                 QStringLiteral("<td><span class=\"style2\"><strong>Address:</strong> ") + escaped +
                     QStringLiteral("</span></td>"));
        // Everything else is the reason page's, line for line.
        const QList<QByteArray> lines = page.split('\n');
        const QList<QByteArray> reasonLines = reason.split('\n');
        QCOMPARE(lines.size(), reasonLines.size());
        // These are the fixed lines of the layout, counted from 1. The lines left out hold the
        // title, heading, address and reason, which differ from page to page.
        for (int i : {1, 4, 5, 6, 13, 14, 15, 16, 17, 19, 20, 23, 24, 27, 28, 29, 30})
            QCOMPARE(lines[i - 1], reasonLines[i - 1]);
    }
}

void TestFeedReader::reasonPageEscapesWhatComesFromOutside()
{
    // The address and the server's words may hold markup; the page shows them as text.
    QCOMPARE(ItemPages::reasonPage(QStringLiteral("http://example.org/?q=<b>x</b>&n=\"1\""),
                                   QStringLiteral("the server answered HTTP 500 <i>Oops</i> & co")),
             fixture(QStringLiteral("pages/reason-page.html")));

    // A path with markup that names no file, through the reader.
    ReaderRoot root;
    DocumentLoader loader;
    FeedReader reader(root.root(), loader);
    // The file name holds markup and a text that already looks escaped. It is escaped once more,
    // so "&amp;" shows as "&amp;amp;".
    const QString address = root.path(QStringLiteral("<img src=x>&amp;.xml"));
    QVERIFY(loadAndWait(reader, address));
    const QByteArray page = root.read(QStringLiteral("HTML/OstraneFeeds.html"));
    const QString shown = root.path(QStringLiteral("&lt;img src=x&gt;&amp;amp;.xml"));
    QCOMPARE(line(page, 22),
             QStringLiteral("<td><span class=\"style2\"><strong>Address:</strong> ") + shown +
                 QStringLiteral("</span></td>"));
    QCOMPARE(line(page, 26),
             QStringLiteral("<td>No such file: ") + shown + QStringLiteral(".</td>"));
}

void TestFeedReader::webPageLeadsToItsFeed_data()
{
    QTest::addColumn<QString>("page");     // served at /site/news/index.html
    QTest::addColumn<QString>("feedPath"); // where the page's feed link leads; empty: nowhere
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("reason");
    const QStringList atom{"- Rain & Snow \u00e9t\u00e9", "- An XHTML title", "- A < B"};
    // The page's relative link resolves against its own folder.
    QTest::newRow("HTML page, relative href, first RSS or Atom alternate wins")
        << "pages/feed-link.html"
        << "/site/feeds/atom.xml" << atom << "";
    QTest::newRow("XHTML page, well-formed XML")
        << "pages/feed-link.xhtml"
        << "/three-items.xml"
        << QStringList{"- First headline", "- Second headline", "- Third headline"} << "";
    // other.html is itself a page with a feed link. Following a second page is not allowed, so the
    // load fails and atom.xml is never requested.
    QTest::newRow("one hop at most: a link to another page")
        << "pages/link-to-page.html"
        << "" << QStringList{}
        << "The page links to its feed at %1, which cannot be read: not a feed: an HTML page.";
}

void TestFeedReader::webPageLeadsToItsFeed()
{
    QFETCH(QString, page);
    QFETCH(QString, feedPath);
    QFETCH(QStringList, expected);
    QFETCH(QString, reason);
    LoopbackHttpServer server;
    server.answer(QStringLiteral("/site/news/index.html"), fixture(page));
    server.answer(QStringLiteral("/site/feeds/atom.xml"), feed(QStringLiteral("atom.xml")));
    server.answer(QStringLiteral("/three-items.xml"), feed(QStringLiteral("three-items.xml")));
    server.answer(QStringLiteral("/site/news/other.html"),
                  fixture(QStringLiteral("pages/feed-link.html")));
    ReaderRoot root;
    DocumentLoader loader;
    FeedReader reader(root.root(), loader);
    // addressChanged fires when discovery moves the reader from the page to its feed.
    QSignalSpy moved(&reader, &FeedReader::addressChanged);

    const QString pageAddress = server.url(QStringLiteral("/site/news/index.html"));
    QVERIFY(loadAndWait(reader, pageAddress));

    QCOMPARE(reader.headlines(), expected);
    if (reason.isEmpty()) {
        // On discovery, the reader's address becomes the feed's, the change is signalled once, and
        // the feed is fetched once.
        QCOMPARE(reader.feedAddress(), server.url(feedPath));
        QCOMPARE(firstArguments(moved), QStringList{server.url(feedPath)});
        QCOMPARE(server.count(feedPath), 1);
        return;
    }
    // On failure the address stays the page's and no move is signalled.
    QCOMPARE(reader.feedAddress(), pageAddress);
    QCOMPARE(moved.count(), 0);
    QCOMPARE(line(root.read(QStringLiteral("HTML/OstraneFeeds.html")), 26),
             QStringLiteral("<td>") +
                 reason.arg(server.url(QStringLiteral("/site/news/other.html"))) +
                 QStringLiteral("</td>"));
    QCOMPARE(server.count(QStringLiteral("/site/feeds/atom.xml")), 0);
}

void TestFeedReader::loadingTwiceListsOnce()
{
    LoopbackHttpServer server;
    server.answer(QStringLiteral("/f.xml"), feed(QStringLiteral("two-channels.xml")));
    ReaderRoot root;
    DocumentLoader loader;
    FeedReader reader(root.root(), loader);
    QSignalSpy changed(&reader, &FeedReader::headlinesChanged);
    QVERIFY(loadAndWait(reader, server.url(QStringLiteral("/f.xml"))));
    QVERIFY(loadAndWait(reader, server.url(QStringLiteral("/f.xml"))));
    QCOMPARE(reader.headlines(), (QStringList{"- A one", "- A two", "- B one"}));
    // Each load fetches again; nothing is served from an earlier load.
    QCOMPARE(server.count(QStringLiteral("/f.xml")), 2);
    // Each load empties the headlines when it starts and fills them when it ends.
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
    // The rows skip 5; row 4 stands for the untitled items and row 6 is the last of the seven.
    QTest::newRow("first of two titles, amp resolved")
        << 0 << "<title>Rain & Snow</title>" << date.arg("No Information") << "<td>d</td>";
    // The dc:date is taken over the later pubDate.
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
    QVERIFY(loadAndWait(reader, root.path(QStringLiteral("f.xml"))));
    // The spy starts after the load, so it counts only the changes made by showItem.
    QSignalSpy pages(&reader, &FeedReader::pageChanged);

    reader.showItem(row);
    const QByteArray page = root.read(QStringLiteral("HTML/OstraneFeeds.html"));
    QCOMPARE(line(page, 3), titleLine);
    QCOMPARE(line(page, 22), dateLine);
    QCOMPARE(line(page, 26), descriptionLine);
    QCOMPARE(firstArguments(pages), QStringList{root.root().itemPage()});

    // Showing it again shows it again; there is nothing past the last item.
    reader.showItem(row);
    // 7 is one past the last row (0 to 6) and -1 is negative; neither writes or signals anything.
    reader.showItem(7);
    reader.showItem(-1);
    // Two changes: the first show and the repeat.
    QCOMPARE(pages.count(), 2);
}

void TestFeedReader::itemPageMatchesLayout()
{
    ReaderRoot root;
    root.write(QStringLiteral("f.xml"), feed(QStringLiteral("three-items.xml")));
    DocumentLoader loader;
    FeedReader reader(root.root(), loader);
    QVERIFY(loadAndWait(reader, root.path(QStringLiteral("f.xml"))));
    reader.showItem(0);
    // The whole page is compared byte for byte with the expected layout.
    QCOMPARE(root.read(QStringLiteral("HTML/OstraneFeeds.html")),
             fixture(QStringLiteral("pages/first-item-page.html")));
}

void TestFeedReader::unwritablePageLeavesTheView()
{
    // Without the HTML folder the page cannot be written.
    TestRoot root; // no page folder
    root.write(QStringLiteral("f.xml"), feed(QStringLiteral("three-items.xml")));
    DocumentLoader loader;
    FeedReader reader(root.root(), loader);
    QVERIFY(loadAndWait(reader, root.path(QStringLiteral("f.xml"))));
    QSignalSpy pages(&reader, &FeedReader::pageChanged);
    // showItem throws, and no pageChanged is emitted, so the view keeps whatever it showed before.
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
    // Collects ended loads, compared below with the numbers that loadFeed returns.
    EndedLoads ended(reader);
    QSignalSpy loading(&reader, &FeedReader::loadingChanged);

    // The slow load waits for its answer; a second load starts and finishes, and an item is
    // shown; only then does the slow answer arrive.
    QSignalSpy asked(&server, &LoopbackHttpServer::requestReceived);
    const quint64 slowLoad = reader.loadFeed(server.url(QStringLiteral("/slow.xml")));
    // Waits until the server has the slow request, so the first load is really in flight when the
    // second starts.
    QVERIFY(asked.wait());
    QVERIFY(reader.isLoading());
    const quint64 fastLoad = reader.loadFeed(server.url(QStringLiteral("/fast.xml")));
    QVERIFY(fastLoad != slowLoad);
    // waitUntilLoaded returns once the fast load has ended, while the slow answer is still held.
    QVERIFY(waitUntilLoaded(reader));
    reader.showItem(1);
    server.release(QStringLiteral("/slow.xml"));
    // Gives the event loop time to deliver the released answer.
    QTest::qWait(100); // time for the slow answer, which must change nothing

    QCOMPARE(ended.numbers(), QList<quint64>{fastLoad});
    QCOMPARE(reader.headlines(), (QStringList{"- A one", "- A two", "- B one"}));
    QCOMPARE(reader.feedAddress(), server.url(QStringLiteral("/fast.xml")));
    // Row 1 of the fast feed stays current, so the late answer reset nothing.
    QCOMPARE(reader.currentItem().title, QStringLiteral("A two"));
    // Busy once, from the first start to the last end.
    QCOMPARE(loading.count(), 2);
    QCOMPARE(loading.first().first().toBool(), true);
    QCOMPARE(loading.last().first().toBool(), false);
}

void TestFeedReader::cancelledLoadTouchesNothing()
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Answer held;
    held.body = feed(QStringLiteral("three-items.xml"));
    held.held = true;
    server.answer(QStringLiteral("/held.xml"), held);
    ReaderRoot root;
    DocumentLoader loader;
    FeedReader reader(root.root(), loader);
    EndedLoads ended(reader);
    QSignalSpy pages(&reader, &FeedReader::pageChanged);
    QSignalSpy changed(&reader, &FeedReader::headlinesChanged);
    QSignalSpy asked(&server, &LoopbackHttpServer::requestReceived);

    // The request is held, so the load is still waiting when it is cancelled.
    reader.loadFeed(server.url(QStringLiteral("/held.xml")));
    QVERIFY(asked.wait());
    reader.cancelLoad();
    QVERIFY(!reader.isLoading());
    server.release(QStringLiteral("/held.xml"));
    QTest::qWait(100);

    // A cancelled load never reports ending.
    QVERIFY(ended.numbers().isEmpty());
    QCOMPARE(reader.headlines(), QStringList{});
    QCOMPARE(changed.count(), 1); // emptied when the load started, and no more
    // Only the blank page from the start of the load; the released answer writes no page.
    QCOMPARE(firstArguments(pages), QStringList{"about:blank"});
    reader.showItem(0); // nothing to show
    QCOMPARE(pages.count(), 1);

    // Cancelling with nothing under way does nothing; the next load runs as ever.
    reader.cancelLoad();
    server.answer(QStringLiteral("/f.xml"), feed(QStringLiteral("two-channels.xml")));
    QVERIFY(loadAndWait(reader, server.url(QStringLiteral("/f.xml"))));
    QCOMPARE(reader.headlines().size(), 3);
}

// CPU time of the whole process, in seconds.
double processCpuSeconds()
{
    // Reads the POSIX clock that measures CPU time consumed by the whole process.
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    // Seconds plus nanoseconds: for example, 2 s and 500,000,000 ns give 2.5.
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void TestFeedReader::abandonedReadingHoldsUpNoNewerOne()
{
    // One thread in the pool: a newer reading can only run once the abandoned one has stopped.
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int threads = pool.maxThreadCount();
    // One worker thread means a reading that keeps running blocks every newer reading behind it.
    pool.setMaxThreadCount(1);
    // The guard restores the pool size on every exit, including an early return from a failed
    // check.
    const auto restore = qScopeGuard([&] { pool.setMaxThreadCount(threads); });
    LoopbackHttpServer server;
    LoopbackHttpServer::Answer hostile;
    // Left alone, its reading spends the whole budget of 3 s of CPU.
    hostile.body = HostileDocuments::bogusReferencesInside();
    hostile.gzip = true;
    server.answer(QStringLiteral("/hostile.xml"), hostile);
    server.answer(QStringLiteral("/fine.xml"), feed(QStringLiteral("two-channels.xml")));
    ReaderRoot root;
    DocumentLoader loader;
    FeedReader reader(root.root(), loader);
    EndedLoads ended(reader);

    reader.loadFeed(server.url(QStringLiteral("/hostile.xml")));
    // Waits until the hostile reading occupies the only thread before the newer load starts.
    QTRY_VERIFY_WITH_TIMEOUT(pool.activeThreadCount() == 1, 20000);
    const double before = processCpuSeconds();
    // Starting a second load abandons the first one.
    const quint64 fine = reader.loadFeed(server.url(QStringLiteral("/fine.xml")));
    QVERIFY(waitUntilLoaded(reader));
    // Not a speed goal: the CPU the process spent while the newer load ran shows whether the
    // abandoned reading went on to the end of its budget.
    const double spent = processCpuSeconds() - before;
    QCOMPARE(ended.numbers(), QList<quint64>{fine});
    QCOMPARE(reader.headlines(), (QStringList{"- A one", "- A two", "- B one"}));
    // A reading left to run on would use up to its 3 s budget. Spending under half of that shows
    // it stopped soon after it was abandoned.
    QVERIFY2(spent < 1.5, qPrintable(QString::number(spent)));
}

void TestFeedReader::listsMoreItemsThanSixteenBitsCount()
{
    // 40,000 is above 32,767, the largest signed 16-bit value, so any 16-bit count of rows would
    // overflow.
    constexpr int Items = 40000;
    QByteArray xml = "<rss><channel>";
    for (int i = 0; i < Items; ++i)
        xml += "<item><title>t" + QByteArray::number(i) + "</title><link>l</link></item>";
    xml += "</channel></rss>";
    ReaderRoot root;
    root.write(QStringLiteral("big.xml"), xml);
    DocumentLoader loader;
    FeedReader reader(root.root(), loader);
    QVERIFY(loadAndWait(reader, root.path(QStringLiteral("big.xml"))));
    QCOMPARE(reader.headlines().size(), Items);
    // The last row is index 39,999, whose title carries that number.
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
        const QString file = files.next();
        // Pages whose feed link leads off this machine are skipped, so the test never goes online.
        if (linksToAFeedElsewhere(file))
            continue;
        QVERIFY2(loadAndWait(reader, file), qPrintable(file));
        // A feed that lists no headlines still has to load, but there is nothing to show.
        if (!reader.headlines().isEmpty()) {
            reader.showItem(0);
            // The newest page change must point at the item page.
            QCOMPARE(pages.last().first().toString(), root.root().itemPage());
            ++shown;
        }
    }
    // At least one corpus feed must have shown an item.
    QVERIFY(shown > 0);
}

void TestFeedReader::corpusFirstTitlesAsTheirSourcesExpect()
{
    // For every feed whose source library names its first item's title, the first headline
    // shows that title: as visible text, white space runs counting as one. "(none)" is an item
    // without a title, "(no items)" a feed without items; gofeed's Atom tests keep their titles
    // under "entries", which its expectation of items does not see.
    TARNEL_SKIP_WITHOUT_CORPUS();
    // What this reader rightly shows otherwise: an RSS item's title is its title element, as
    // it always was (the sources fall back to dc:title); CDF is no format it reads, and neither
    // is Atom outside Atom's namespace.
    const QStringList knownMisses{
        "feeds/gofeed/testdata/translator/rss/"
        "feed_item_fallbacks_-_rss_channel_item_extensions.xml",
        "feeds/feedparser/tests/wellformed/rss/item_dc_title.xml",
        "feeds/feedparser/tests/wellformed/cdf/item_title.xml",
        "feeds/feed-rs/feed-rs/fixture/atom/atom_example_1.xml",
    };
    QFile manifest(corpusDir() + QStringLiteral("/manifest.tsv"));
    QVERIFY2(manifest.open(QIODevice::ReadOnly), qPrintable(manifest.fileName()));
    const QList<QByteArray> lines = manifest.readAll().split('\n');
    const QList<QByteArray> header = lines.first().split('\t');
    // Maps a column name to its index in the header, or -1 when the name is absent, which the
    // check below rejects.
    const auto column = [&](const char* name) { return int(header.indexOf(QByteArray(name))); };
    const int pathColumn = column("path");
    const int kindColumn = column("kind");
    const int titleColumn = column("expected_first_item_title");
    QVERIFY(pathColumn >= 0 && kindColumn >= 0 && titleColumn >= 0);

    ReaderRoot root;
    DocumentLoader loader;
    FeedReader reader(root.root(), loader);
    int named = 0;
    int shown = 0;
    QStringList misses;
    for (const QByteArray& row : lines.mid(1)) {
        const QList<QByteArray> cells = row.split('\t');
        // Rows that are too short, including the empty text after the final newline, and rows of
        // any other kind than feed are skipped.
        if (cells.size() <= titleColumn || cells[kindColumn] != "feed")
            continue;
        QString expected = unescapedCell(cells[titleColumn]);
        // "-" marks a feed for which its source names no expectation.
        if (expected == QLatin1StringView("-"))
            continue;
        const QString path = QString::fromUtf8(cells[pathColumn]);
        const QString file = corpusDir() + u'/' + path;
        // Every feed with an expectation must read from this machine alone.
        QVERIFY2(!linksToAFeedElsewhere(file), qPrintable(path));
        QVERIFY(loadAndWait(reader, file));
        const QStringList& headlines = reader.headlines();
        bool matches = false;
        // "(no items)" counts only a source that sees no items. An Atom file's json may still name
        // a first entry title, which is then checked instead.
        if (expected == QLatin1StringView("(no items)")) {
            const QString entry = firstEntryTitleBeside(file);
            matches = entry.isNull() ? headlines.isEmpty() : shows(headlines.value(0), entry);
        } else {
            ++named;
            // "(none)" becomes an empty title, which matches only the bare "- " headline.
            matches = !headlines.isEmpty() &&
                      shows(headlines.first(),
                            expected == QLatin1StringView("(none)") ? QString() : expected);
            shown += matches ? 1 : 0;
        }
        // A feed on the known list may miss without failing the test.
        if (!matches && !knownMisses.contains(path))
            misses.append(QStringLiteral("%1: expected \"%2\", shows \"%3\"")
                              .arg(path, expected, headlines.value(0)));
    }
    qInfo("%d of %d feeds show the first title their source expects", shown, named);
    QVERIFY2(misses.isEmpty(), qPrintable(misses.join(u'\n')));
    // Each known miss must be a named feed that fails to match, so the shown count falls short of
    // the named count by exactly their number.
    QCOMPARE(shown, named - int(knownMisses.size()));
}

QTEST_GUILESS_MAIN(TestFeedReader)
#include "tst_feedreader.moc"
