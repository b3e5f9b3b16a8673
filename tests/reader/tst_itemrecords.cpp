// Items as records: what a feed's item becomes once its document is gone, and the page written
// from it, straight from the document or after a trip through the item store.

#include "core/XmlDocument.h"
#include "reader/FeedDocument.h"
#include "reader/FeedItems.h"
#include "reader/ItemPages.h"
#include "store/ItemStore.h"
#include "support/TestSupport.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>
#include <QUrl>

namespace {

// Gives an empty string for an empty optional and otherwise an ISO text in UTC with milliseconds
// and a trailing Z, so the tables can write "no time" as "" and a read time as, say,
// "2002-09-07T00:00:01.000Z", and compare both with one string comparison.
QString utc(const std::optional<qint64>& ms)
{
    return ms ? QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC).toString(Qt::ISODateWithMs)
              : QString();
}

// Reads the feed and returns its records, or an empty list when reading fails; the caller's size
// check then fails while the warning shows the reader's error text.
QList<ItemRecord> recordsOf(const QByteArray& xml,
                            const QString& address = "http://example.org/feed.xml")
{
    const Result<FeedDocument> feed = FeedDocument::read(xml, address);
    // The Result is checked before records() is called on it, so a failed read never dereferences
    // an empty Result.
    if (!feed)
        qWarning("%s", qPrintable(feed.error()));
    return feed ? feed->records() : QList<ItemRecord>{};
}

// Every feed file of tests/data/feeds and of the shared corpus.
QStringList feedFiles()
{
    QStringList files;
    // The corpus folder is optional: when corpusDir() is empty the second entry is an empty
    // string, which the check below skips.
    for (const QString& folder :
         {testData(QStringLiteral("feeds")),
          corpusDir().isEmpty() ? QString() : corpusDir() + QStringLiteral("/feeds")}) {
        if (folder.isEmpty())
            continue;
        // Walks subfolders too and lists only files, so feeds grouped in nested folders are all
        // included.
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
    }
    // Sorting gives the same order on every file system and run, so item counts and failure
    // messages name the same files each time.
    files.sort();
    return files;
}

// Whether markup has an href or src whose value is relative, by a reading of its own.
bool hasRelativeAddress(const QString& markup)
{
    // Matches whitespace, then href or src, an equals sign and an optional quote, and accepts only
    // when the value does not begin with a scheme and colon, a '#', or a quote, space or '>'. For
    // example ' href="p.html"' matches, while ' href="#n1"', ' href="mailto:a@b"' and ' href=""'
    // do not. Because it needs whitespace before the name, "<b>src=x</b>" does not match either.
    static const QRegularExpression relative(
        QStringLiteral(R"(\s(?:href|src)\s*=\s*["']?\s*(?![a-z][a-z0-9+.-]*:|#|["'\s>]))"),
        QRegularExpression::CaseInsensitiveOption);
    return relative.match(markup).hasMatch();
}

bool isPlainAbsolute(const QString& link)
{
    static const QRegularExpression plain(QStringLiteral(R"(^[a-z][a-z0-9+.-]*:[^\s"'<>`]*$)"),
                                          QRegularExpression::CaseInsensitiveOption);
    return link.isEmpty() || plain.match(link).hasMatch();
}

} // namespace

// QtTest runs each private slot as a test and feeds each foo_data table to foo row by row.
class TestItemRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dates_data();
    void dates();
    void fields_data();
    void fields();
    void keysTellEveryItemApart();
    void plainItemsReadAsTheirTreeReads_data();
    void plainItemsReadAsTheirTreeReads();
    void atomLinksResolveAsAddressesDo();
    void feedTitles_data();
    void feedTitles();
    void pageLink_data();
    void pageLink();
    void descriptionAddresses_data();
    void descriptionAddresses();
    void pagesFromStoredRecordsAreThePagesOfTheDocument();
};

void TestItemRecords::dates_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("expected"); // UTC; empty: unreadable
    // Each row gives a date as a feed writes it and the UTC time expected from ItemDates::parse;
    // an empty expected value means no time is read.
    QTest::newRow("RFC 822") << "Sat, 07 Sep 2002 00:00:01 GMT"
                             << "2002-09-07T00:00:01.000Z";
    QTest::newRow("numeric zone") << "Tue, 10 Jun 2003 04:00:00 -0500"
                                  << "2003-06-10T09:00:00.000Z";
    // A positive offset is subtracted: 04:00 at +05:30 is 22:30 UTC on the day before.
    QTest::newRow("zone with a colon") << "Tue, 10 Jun 2003 04:00:00 +05:30"
                                       << "2003-06-09T22:30:00.000Z";
    // A named US zone is read with its offset: CST adds six hours, so 16:06:12 becomes 22:06:12
    // UTC.
    QTest::newRow("named US zone") << "Mon, 21 Jan 2019 16:06:12 CST"
                                   << "2019-01-21T22:06:12.000Z";
    QTest::newRow("no weekday, one-digit day, no seconds") << "6 Sep 2010 16:45 +0000"
                                                           << "2010-09-06T16:45:00.000Z";
    // "09" is read as 2009, "February" is accepted in full, and the zone "UT" is taken as UTC.
    QTest::newRow("two-digit year, full month name") << "Fri, 13 February 09 10:00:00 UT"
                                                     << "2009-02-13T10:00:00.000Z";
    QTest::newRow("no zone reads as UTC") << "Wed, 02 Oct 2002 13:00:00"
                                          << "2002-10-02T13:00:00.000Z";
    QTest::newRow("ISO 8601 with offset") << "2002-10-02T10:00:00-05:00"
                                          << "2002-10-02T15:00:00.000Z";
    QTest::newRow("RFC 3339 fraction") << "2003-12-13T18:30:02.25Z"
                                       << "2003-12-13T18:30:02.250Z";
    QTest::newRow("ISO date alone") << "2003-12-13"
                                    << "2003-12-13T00:00:00.000Z";
    // Surrounding spaces and a space in place of the T are accepted; the +0100 offset moves
    // 23:59:59 back to 22:59:59 UTC.
    QTest::newRow("ISO in pubDate, space between") << " 2024-02-29 23:59:59 +0100 "
                                                   << "2024-02-29T22:59:59.000Z";
    QTest::newRow("ISO without seconds") << "2010-01-01T10:00Z"
                                         << "2010-01-01T10:00:00.000Z";
    // A calendar date that does not exist is rejected instead of being rolled over into March.
    QTest::newRow("no such day") << "2023-02-30T10:00:00Z"
                                 << "";
    QTest::newRow("words") << "yesterday afternoon"
                           << "";
    // "Sept" is read as September, and a date with no time gives midnight.
    QTest::newRow("no month") << "07 Sept 2002"
                              << "2002-09-07T00:00:00.000Z";
    // An offset written as a single digit with no minutes makes the whole date unreadable.
    QTest::newRow("garbled zone") << "2002-10-02T10:00:00+5"
                                  << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("No Information") << "No Information"
                                    << "";
}

void TestItemRecords::dates()
{
    QFETCH(QString, written);
    QFETCH(QString, expected);
    QCOMPARE(utc(ItemDates::parse(written)), expected);
}

void TestItemRecords::fields_data()
{
    // The base column is the address an item's relative links resolve against. An expected key
    // that begins with '#' means only the key's shape is checked (see fields()).
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("author");
    QTest::addColumn<Enclosure>("enclosure");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("published"); // UTC, or empty

    // After XML decoding the title text is "A &lt;b&gt;", and the RSS headline keeps those
    // characters unchanged. Compare the Atom row below, where an html-typed title is decoded.
    QTest::newRow("RSS: guid, author, enclosure")
        << QByteArray(
               "<rss><channel><item><title>A &amp;lt;b&amp;gt;</title><link>http://x/a</link>"
               "<guid isPermaLink='false'>id-1</guid><author>ann@x (Ann)</author>"
               "<enclosure url='http://x/a.mp3' type='audio/mpeg' length='1234'/>"
               "<pubDate>Sat, 07 Sep 2002 00:00:01 GMT</pubDate></item></channel></rss>")
        << "id-1"
        << "A &lt;b&gt;"
        << "ann@x (Ann)" << Enclosure{"http://x/a.mp3", "audio/mpeg", 1234}
        << "http://example.org/feed.xml"
        << "2002-09-07T00:00:01.000Z";
    // With no guid, the link becomes the key. The length "big" is no number and gives -1, and the
    // missing type gives an empty string.
    QTest::newRow("RSS: dc:creator, the link for a key, a length that is no number")
        << QByteArray("<rss xmlns:dc='http://purl.org/dc/elements/1.1/'><channel><item>"
                      "<title>B</title><link>http://x/b</link><dc:creator>Bo</dc:creator>"
                      "<enclosure url='http://x/b.ogg' length='big'/></item></channel></rss>")
        << "http://x/b"
        << "B"
        << "Bo" << Enclosure{"http://x/b.ogg", "", -1} << "http://example.org/feed.xml"
        << "";
    QTest::newRow("RSS: xml:base on the item")
        << QByteArray("<rss><channel xml:base='http://other.example/news/'><item xml:base='x/'>"
                      "<title>C</title><link>c.html</link></item></channel></rss>")
        << "c.html"
        << "C"
        << "" << Enclosure{} << "http://other.example/news/x/"
        << "";
    // rdf:about becomes the key even though the link differs from it by its "?v=2" query.
    QTest::newRow("RSS 1.0: rdf:about, dc:creator, dc:date")
        << QByteArray(
               "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' "
               "xmlns='http://purl.org/rss/1.0/' xmlns:dc='http://purl.org/dc/elements/1.1/'>"
               "<item rdf:about='http://x/d'><title>D</title><link>http://x/d?v=2</link>"
               "<dc:creator>Di</dc:creator><dc:date>2003-12-13T18:30:02Z</dc:date></item>"
               "</rdf:RDF>")
        << "http://x/d"
        << "D"
        << "Di" << Enclosure{} << "http://example.org/feed.xml"
        << "2003-12-13T18:30:02.000Z";
    QTest::newRow("Atom: id, author, enclosure link, a title with markup")
        << QByteArray("<feed xmlns='http://www.w3.org/2005/Atom'><entry><id>urn:e</id>"
                      "<title type='html'>&lt;b&gt;E&lt;/b&gt; &amp;amp; F</title>"
                      "<author><name>Eve</name></author>"
                      "<link href='/e'/><link rel='enclosure' href='e.mp3' type='audio/mpeg' "
                      "length='9'/><updated>2010-01-01T10:00:00+01:00</updated></entry></feed>")
        << "urn:e"
        << "E & F"
        << "Eve" << Enclosure{"http://example.org/e.mp3", "audio/mpeg", 9}
        << "http://example.org/feed.xml"
        << "2010-01-01T09:00:00.000Z";
    // Only the key's form is checked here: '#' followed by 40 characters.
    QTest::newRow("neither guid nor link: a hash of title and description")
        << QByteArray("<rss><channel><item><title>G</title><description>g</description></item>"
                      "</channel></rss>")
        << "#"
        << "G"
        << "" << Enclosure{} << "http://example.org/feed.xml"
        << "";
}

void TestItemRecords::fields()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, key);
    QFETCH(QString, headline);
    QFETCH(QString, author);
    QFETCH(Enclosure, enclosure);
    QFETCH(QString, base);
    QFETCH(QString, published);
    const QList<ItemRecord> records = recordsOf(xml);
    QCOMPARE(records.size(), 1);
    const ItemRecord& r = records.first();
    if (key.startsWith(u'#')) {
        // 41 is the '#' marker plus 40 characters.
        QCOMPARE(r.key.size(), 41);
        QVERIFY(r.key.startsWith(u'#'));
    } else {
        QCOMPARE(r.key, key);
    }
    QCOMPARE(r.headline, headline);
    QCOMPARE(r.author, author);
    QCOMPARE(r.enclosure, enclosure);
    QCOMPARE(r.base, base);
    QCOMPARE(utc(r.publishedTime), published);
    // The hash stored in the record must equal one computed afresh from its fields, so a record
    // cannot carry a hash left over from other content.
    QCOMPARE(r.contentHash, r.computeContentHash());
}

void TestItemRecords::keysTellEveryItemApart()
{
    // Twins in one copy each get a key of their own, the same ones in the next copy; a changed
    // text changes the hash, not the key.
    const QByteArray twins = "<rss><channel>"
                             "<item><title>A</title><guid>g</guid></item>"
                             "<item><title>B</title><guid>g</guid></item>"
                             "<item><title>C</title><guid>g#2</guid></item>"
                             "<item><title>D</title><description>x</description></item>"
                             "<item><title>D</title><description>y</description></item>"
                             "</channel></rss>";
    const QList<ItemRecord> first = recordsOf(twins);
    QStringList keys;
    for (const ItemRecord& r : first)
        keys.append(r.key);
    // The second "g" collides with the first and becomes "g#2". The third item's own guid "g#2"
    // then collides with that and becomes "g#2#2".
    QCOMPARE(keys.mid(0, 3), (QStringList{"g", "g#2", "g#2#2"}));
    // The two D items have neither guid nor link, and their descriptions differ (x and y), so all
    // five keys are distinct.
    QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), 5);
    const QList<ItemRecord> again = recordsOf(twins);
    // Reading the same bytes again must give the same key at each position, so keys stay stable
    // from one fetch to the next.
    for (qsizetype i = 0; i < first.size(); ++i)
        QCOMPARE(again[i].key, first[i].key);

    QByteArray changed = twins;
    changed.replace("<title>A</title>", "<title>A, corrected</title>");
    const QList<ItemRecord> edited = recordsOf(changed);
    // A's key comes from its guid, so editing its title keeps the key but changes its content
    // hash, while untouched B keeps its hash.
    QCOMPARE(edited[0].key, first[0].key);
    QVERIFY(edited[0].contentHash != first[0].contentHash);
    QCOMPARE(edited[1].contentHash, first[1].contentHash);
}

void TestItemRecords::plainItemsReadAsTheirTreeReads_data()
{
    // The items of plain RSS are read without a tree for their content; what the fields of such
    // an item give must be what its tree gives, whatever the item holds.
    QTest::addColumn<QByteArray>("items");
    // These rows only require that the streamed reading and the tree reading agree; they do not
    // say which value should win.
    QTest::newRow("markup, sections and references in a text")
        << QByteArray("<item><title>caf&#233; &lt;b&gt; &amp;</title><description> a <b>bold</b> "
                      "&amp; <i>it<![CDATA[<x> & y]]></i> tail </description></item>");
    // A comment and a processing instruction split the title text, and the link is surrounded by
    // newlines and spaces.
    QTest::newRow("comments, instructions and white space")
        << QByteArray("<item><title>\n  A<!-- c -->B<?pi x?>C \t\r\n</title>"
                      "<link>\n http://e.org/a \n</link></item>");
    QTest::newRow("first of each, in either name") << QByteArray(
        "<item xmlns:dc='http://purl.org/dc/elements/1.1/'><title>one</title>"
        "<title>two</title><dc:date>2020-01-02</dc:date>"
        "<pubDate>Mon, 02 Jan 2006 15:04:05 GMT</pubDate><dc:creator>D</dc:creator>"
        "<author>A</author><guid isPermaLink='false'>g1</guid><guid>g2</guid></item>");
    // Self-closed and empty elements test what each reading makes of a field that is present but
    // blank.
    QTest::newRow("empty fields") << QByteArray(
        "<item><title/><pubDate></pubDate><guid/><link/></item>");
    QTest::newRow("a prefix bound to nothing, a default namespace")
        << QByteArray("<item><x:title>X</x:title><title xmlns='urn:t'>T</title>"
                      "<dc:date>nope</dc:date><dc:creator>Y</dc:creator></item>");
    QTest::newRow("a prefix declared on the item")
        << QByteArray("<item xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:creator>C</dc:creator>"
                      "<dc:date>2021-05-06T07:08:09Z</dc:date></item>");
    // The first item has two enclosures, a url with entity references, a length holding spaces and
    // a newline, and a prefixed url attribute; the second item has only the prefixed url.
    QTest::newRow("enclosure attributes as written")
        << QByteArray("<item><enclosure url='http://e.org/a?x=1&amp;y=&#x26;2' length=' 12\n3 ' "
                      "type='audio/mpeg' x:url='no'/><enclosure url='second'/></item>"
                      "<item><enclosure x:url='only' length='9'/></item>");
    QTest::newRow("an address base of the item's own")
        << QByteArray("<item xml:base='http://other.example/dir/'><link>page</link>"
                      "<description>&lt;a href=\"x\"&gt;</description></item>");
    // Loose text and an item nested inside an item; whatever itemElements returns for this, both
    // readings must match it item for item.
    QTest::newRow("text and items within an item") << QByteArray(
        "<item>stray<item><title>inner</title></item>more<title>outer</title></item>");
    // Identical twins with neither guid nor link, so their keys collide and need the suffix
    // handling in the test below.
    QTest::newRow("no guid, no link: the description keys it")
        << QByteArray("<item><title>t</title><description>d &#x1F600;</description></item>"
                      "<item><title>t</title><description>d &#x1F600;</description></item>");
}

void TestItemRecords::plainItemsReadAsTheirTreeReads()
{
    QFETCH(QByteArray, items);
    // The items are wrapped in a channel with a title, so the same bytes are read both by
    // FeedDocument and as a full XML tree.
    const QByteArray xml = "<rss><channel><title>F</title>" + items + "</channel></rss>";
    const QString address = QStringLiteral("http://example.org/feed.xml");
    const QList<ItemRecord> read = recordsOf(xml, address);
    const Result<XmlDocument> tree = XmlDocument::parse(xml, address);
    QVERIFY(tree);
    const XmlNodeList nodes = FeedDocument::itemElements(tree.value());
    QCOMPARE(read.size(), nodes.size());
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        ItemRecord fromTree = FeedItems::recordOf(nodes[i], address);
        // Twins' keys are told apart in the feed, not in one item's record.
        if (read[i].key.startsWith(fromTree.key + u'#'))
            fromTree.key = read[i].key;
        // The fields are compared one by one before the whole record, so a failure names the field
        // that differs.
        QCOMPARE(read[i].title, fromTree.title);
        QCOMPARE(read[i].description, fromTree.description);
        QCOMPARE(read[i].author, fromTree.author);
        QCOMPARE(read[i].enclosure, fromTree.enclosure);
        QVERIFY(read[i] == fromTree);
    }
}

void TestItemRecords::atomLinksResolveAsAddressesDo()
{
    // An entry's link is its href resolved against its base, as QUrl resolves it; the reader
    // takes most links as written without asking QUrl, so addresses made of the pieces QUrl
    // might write another way (case, ports, percent signs, dot segments, odd characters) must
    // still come out as QUrl gives them.
    const QStringList schemes{"http://", "https://", "http://", "https://", "HTTP://", "ftp://"};
    const QStringList hosts{"example.org",
                            "a-b.example",
                            "sub.example.org",
                            "x1.org",
                            "Example.org",
                            "x.",
                            ".y",
                            "-z.org",
                            "a-.org",
                            "a..b",
                            "0",
                            "1.2",
                            "a.0x1",
                            "ex_ample.org",
                            "é.org",
                            "[::1]",
                            "user@example.org",
                            "example.org:8080",
                            ""};
    const QStringList rest{
        "/",     "/path", "/a.b",  "/~u", "/a_b-c", "?q=1&r=2", "#frag", ";p=1", ",x", "+y",
        "/A/B",  "//",    "/path", "/x/", "?a",     "=",        "/./",   "/../", "/.", "/..",
        "#",     "%41",   "%7e",   "(x)", "*!'$",   " ",        "\"",    "<>",   "é",  "\\",
        "|^`{}", ":",     "@",     "/.x", "/..x",   "?/./",     "#/../",
    };
    // A fixed seed makes the same 5000 hrefs every run, so any failure can be reproduced.
    QRandomGenerator random(19);
    QStringList hrefs;
    for (int i = 0; i < 5000; ++i) {
        QString href =
            schemes[random.bounded(int(schemes.size()))] +
            hosts[random.bounded(2) ? random.bounded(4) : random.bounded(int(hosts.size()))];
        // bounded(0, 5) excludes 5, so each href gets zero to four pieces.
        for (int n = int(random.bounded(0, 5)); n > 0; --n) {
            // Mostly the pieces a real link has; now and then one of the others.
            const int plain = 12;
            href +=
                rest[random.bounded(4) ? random.bounded(plain) : random.bounded(int(rest.size()))];
        }
        hrefs.append(href);
    }
    // The same hrefs are tried against an http base and against a file base, since the two resolve
    // differently.
    for (const QString& base : {QStringLiteral("http://example.org/feeds/atom.xml"),
                                QStringLiteral("file:///srv/feeds/atom.xml")}) {
        QByteArray xml = "<feed xmlns='http://www.w3.org/2005/Atom'>";
        for (const QString& href : std::as_const(hrefs))
            xml += "<entry><title>t</title><link href=\"" + href.toHtmlEscaped().toUtf8() +
                   "\"/></entry>";
        xml += "</feed>";
        const Result<XmlDocument> document = XmlDocument::parse(xml, base);
        QVERIFY(document);
        const XmlNodeList entries = FeedDocument::itemElements(document.value());
        QCOMPARE(entries.size(), hrefs.size());
        for (qsizetype i = 0; i < entries.size(); ++i) {
            // The expected address trims the href first, so a trailing " " piece is not part of
            // it, and then takes QUrl's fully encoded form of the resolved address.
            const QString expected =
                QUrl(base).resolved(QUrl(hrefs[i].trimmed())).toString(QUrl::FullyEncoded);
            // The message shows the href, what the reader gave, and what QUrl gave.
            QVERIFY2(
                FeedItems::fieldsOf(entries[i]).link == expected,
                qPrintable(QStringLiteral("%1 -> %2, not %3")
                               .arg(hrefs[i], FeedItems::fieldsOf(entries[i]).link, expected)));
        }
    }
}

void TestItemRecords::feedTitles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("title");
    // Each row pairs a fixture with the channel or feed title expected from it, one row for each
    // feed dialect.
    QTest::newRow("RSS") << "three-items.xml"
                         << "Three items";
    QTest::newRow("RSS 1.0") << "rdf.xml"
                             << "RDF";
    QTest::newRow("Atom") << "atom.xml"
                          << "Atom";
    QTest::newRow("prefixed RSS") << "rss-prefixed.xml"
                                  << "Prefixed";
}

void TestItemRecords::feedTitles()
{
    QFETCH(QString, file);
    QFETCH(QString, title);
    const Result<FeedDocument> feed =
        FeedDocument::read(fixture(QStringLiteral("feeds/") + file), testData(file));
    QVERIFY2(feed, qPrintable(feed.error()));
    QCOMPARE(feed->title(), title);
}

void TestItemRecords::pageLink_data()
{
    // link is the item's link as read, base is the feed address, and written is what the page must
    // contain.
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("written");
    const QString base = "https://example.org/news/feed.xml";
    // A plain absolute link is not normalized: its %20 and its fragment stay exactly as written.
    QTest::newRow("absolute and plain: as written, byte for byte")
        << "http://x.example/a?b=1&c=%20d#e" << base << "http://x.example/a?b=1&c=%20d#e";
    // A non-ASCII character in an absolute link is kept, not percent-encoded.
    QTest::newRow("not ASCII, absolute: as written")
        << "http://x.example/caf\u00e9" << base << "http://x.example/caf\u00e9";
    QTest::newRow("empty stays empty") << "" << base << "";
    QTest::newRow("relative path")
        << "2024/story.html" << base << "https://example.org/news/2024/story.html";
    QTest::newRow("root-relative") << "/story?id=1" << base << "https://example.org/story?id=1";
    QTest::newRow("scheme-relative") << "//cdn.example/s" << base << "https://cdn.example/s";
    QTest::newRow("relative against a local feed file") << "item.html"
                                                        << "file:///srv/feeds/f.xml"
                                                        << "file:///srv/feeds/item.html";
    // A space would end an unquoted attribute or break the address, so it is written as %20.
    QTest::newRow("a space cannot end the attribute")
        << "http://x.example/a b" << base << "http://x.example/a%20b";
    // Each of ", ', <, > and ` is percent-encoded: %22, %27, %3C, %3E and %60.
    QTest::newRow("nor a quote, an angle bracket or a backtick")
        << "http://x.example/\"q'<>`" << base << "http://x.example/%22q%27%3C%3E%60";
    // The link resolves against the folder of the base, news/, and its space is encoded.
    QTest::newRow("relative with a space")
        << "a b.html" << base << "https://example.org/news/a%20b.html";
    // A link with a scheme counts as absolute even without "//", so it is left as written.
    QTest::newRow("a scheme is no relative address")
        << "mailto:a@b.example" << base << "mailto:a@b.example";
    // With an empty base there is nothing to resolve against, so the relative link is kept.
    QTest::newRow("nothing to resolve against") << "a.html"
                                                << ""
                                                << "a.html";
}

void TestItemRecords::pageLink()
{
    QFETCH(QString, link);
    QFETCH(QString, base);
    QFETCH(QString, written);
    QCOMPARE(ItemPages::pageLink(link, base), written);
}

void TestItemRecords::descriptionAddresses_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("resolved");
    // The "src=b.png" inside the alt value is text within a value, not an attribute, so it is not
    // rewritten.
    QTest::newRow("absolute and plain: the same text")
        << "<p><a href=\"http://x/a\">a</a><img src='https://x/i.png' alt=\"src=b.png\"></p>"
        << "<p><a href=\"http://x/a\">a</a><img src='https://x/i.png' alt=\"src=b.png\"></p>";
    // Attribute names match in any case, and each value keeps its own quoting, whether double,
    // single or none. "/i.png" resolves to the host root and "p.html" to the news/ folder.
    QTest::newRow("relative href and src, each quoting kept")
        << "<a href=\"p.html\">p</a> <IMG SRC='/i.png'> <a href=q.html>q</a>"
        << "<a href=\"https://example.org/news/p.html\">p</a> "
           "<IMG SRC='https://example.org/i.png'> <a href=https://example.org/news/q.html>q</a>";
    // Text outside a tag is not rewritten even when it looks like an attribute.
    QTest::newRow("text that only looks like an attribute") << "href=a.html and <b>src=x</b>"
                                                            << "href=a.html and <b>src=x</b>";
    // Fragment-only and scheme addresses stay as they are, and so does markup inside a comment.
    QTest::newRow("fragments, schemes and comments stay")
        << "<a href=\"#n1\">1</a><a href=\"mailto:a@b\">m</a><!-- <img src=c.png> -->"
        << "<a href=\"#n1\">1</a><a href=\"mailto:a@b\">m</a><!-- <img src=c.png> -->";
    // data-src is not src, and an empty href has nothing to resolve.
    QTest::newRow("other attributes and empty values stay")
        << "<a title=\"x.html\" href=\"\">e</a><img data-src=x.png>"
        << "<a title=\"x.html\" href=\"\">e</a><img data-src=x.png>";
    // A tag left open at the end of the text still has its address resolved.
    QTest::newRow("a tag left open") << "<img src=a.png"
                                     << "<img src=https://example.org/news/a.png";
}

void TestItemRecords::descriptionAddresses()
{
    QFETCH(QString, markup);
    QFETCH(QString, resolved);
    QCOMPARE(ItemPages::withResolvedAddresses(markup, "https://example.org/news/feed.xml"),
             resolved);
}

void TestItemRecords::pagesFromStoredRecordsAreThePagesOfTheDocument()
{
    // Every item of every fixture and corpus feed: its record holds the texts the document
    // gives, the store gives the record back as it was, and the page written from the stored
    // record is the page written from the document, byte for byte. A page differs from the one
    // the texts as written would give only where an address in it is relative or cannot stand
    // in an attribute.
    TestRoot root;
    // The store keeps its data under the test root, so the merges below build up within this one
    // test.
    ItemStore store(root.root());
    int feeds = 0;
    int items = 0;
    int resolvedPages = 0;
    for (const QString& file : feedFiles()) {
        const QByteArray bytes = readFile(file);
        const Result<FeedDocument> feed = FeedDocument::read(bytes, file);
        // Feeds that cannot be read and discovery documents are skipped and are not counted in
        // feeds.
        if (!feed || feed->isDiscovery())
            continue;
        // The base is the fixture's absolute path as a fully encoded file URL, so relative links
        // in local feeds resolve to file addresses.
        const QString base =
            QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString(QUrl::FullyEncoded);
        const Result<XmlDocument> document = XmlDocument::parseRepairing(bytes, base);
        QVERIFY2(document, qPrintable(file));
        const XmlNodeList nodes = FeedDocument::itemElements(document.value());
        // The feed's records and the tree's item elements must agree in count before they are
        // compared by index.
        QCOMPARE(nodes.size(), feed->records().size());

        // The records are merged into the store and then read back, so stored[i] tests the store's
        // round trip of each record.
        store.merge(file, feed->title(), feed->records());
        const QList<ItemRecord> stored = store.items(file);
        QCOMPARE(stored.size(), nodes.size());
        ++feeds;
        for (qsizetype i = 0; i < nodes.size(); ++i) {
            const ItemRecord fromDocument = FeedItems::recordOf(nodes[i], base);
            const QString where = QStringLiteral("%1, item %2").arg(file).arg(i);
            QVERIFY2(stored[i] == feed->records()[i], qPrintable(where));
            // However the reading went (plain RSS is read without a tree for its items'
            // content), the record is the one the tree gives, but for a twin's key.
            ItemRecord asRead = feed->records()[i];
            // This trims a twin's '#' suffix from the read key so that it matches the tree's key,
            // the reverse of the step in plainItemsReadAsTheirTreeReads.
            if (asRead.key.startsWith(fromDocument.key + u'#'))
                asRead.key = fromDocument.key;
            QVERIFY2(asRead == fromDocument, qPrintable(where));
            // A record's derived fields and headline entry must equal those computed straight from
            // the element, so pages and headlines do not depend on which was used.
            QVERIFY2(fromDocument.fields() == FeedItems::fieldsOf(nodes[i]), qPrintable(where));
            QVERIFY2(fromDocument.headlineEntry() == FeedItems::headlineEntry(nodes[i]),
                     qPrintable(where));
            const QByteArray page = ItemPages::itemPage(stored[i]);
            // The page written from the stored record must equal, byte for byte, the page written
            // from the tree's record.
            QVERIFY2(page == ItemPages::itemPage(fromDocument), qPrintable(where));
            // Pages that differ from the page written from the raw fields are counted. Each such
            // difference must be explained: the link may change only when it is not plain
            // absolute, and the description only when it holds a relative address.
            if (page != ItemPages::itemPage(FeedItems::fieldsOf(nodes[i]))) {
                ++resolvedPages;
                const ItemFields raw = fromDocument.fields();
                const ItemFields shown = ItemPages::pageFields(fromDocument);
                QVERIFY2(raw.link == shown.link || !isPlainAbsolute(raw.link), qPrintable(where));
                QVERIFY2(raw.description == shown.description ||
                             hasRelativeAddress(raw.description),
                         qPrintable(where));
            }
            ++items;
        }
    }
    // Prints the totals, so a shrinking corpus or fewer resolved pages shows in the test log.
    qInfo("%d items of %d feeds; %d pages with addresses resolved or made safe", items, feeds,
          resolvedPages);
    // More than ten feeds are required, so a missing or empty data folder cannot let the loop pass
    // without checking anything.
    QVERIFY(feeds > 10);
}

// Runs the tests under a QCoreApplication, with no GUI application.
QTEST_GUILESS_MAIN(TestItemRecords)
#include "tst_itemrecords.moc"
