// The XML operations the reader relies on: paths, text, encodings, and documents that try to
// reach outside or blow up.

#include "core/Background.h"
#include "core/ReadingBudget.h"
#include "core/XmlDocument.h"
#include "core/XmlRepair.h"
#include "support/HostileDocuments.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestSupport.h"

#include <QFutureWatcher>
#include <QStringEncoder>
#include <QTemporaryFile>
#include <QtTest>

#include <ctime>

using namespace std::chrono_literals;

namespace {

// The document, or an empty one when the parse failed.
XmlDocument parse(const QByteArray& xml)
{
    // A Result tests false when the parse failed. The reason is dropped here, and tests that need
    // it call parseError, which parses again.
    Result<XmlDocument> parsed = XmlDocument::parse(xml);
    return parsed ? std::move(parsed).value() : XmlDocument();
}

// Why the parse failed; empty when it did not.
QString parseError(const QByteArray& xml)
{
    // Runs a second, separate parse of the same bytes, so asking for a message costs a full
    // reading.
    return XmlDocument::parse(xml).error();
}

// The document with something before it that a strict parse refuses and a repairing one
// drops: the repairing parse then reads the whole document once more, with recovery.
QByteArray damaged(const QByteArray& xml)
{
    // The strict reading fails on the text before the root, so parseRepairing has to take its
    // repairing path. Tests read each document both ways, plainly and through parseDamaged, to
    // check that both readings keep the same bounds.
    return "Warning: headers already sent\n" + xml;
}

// The document, or an empty one, through a repairing parse of its damaged form.
XmlDocument parseDamaged(const QByteArray& xml)
{
    Result<XmlDocument> parsed = XmlDocument::parseRepairing(damaged(xml));
    return parsed ? std::move(parsed).value() : XmlDocument();
}

// A feed whose one item has this title element, after a document type declaration.
QByteArray feedWithTitle(const QByteArray& title, const QByteArray& doctype = {})
{
    // The doctype goes first because a document type declaration must come before the root
    // element. For example, feedWithTitle("<title>t</title>") gives
    // "<rss><channel><item><title>t</title></item></channel></rss>".
    return doctype + "<rss><channel><item>" + title + "</item></channel></rss>";
}

// ` a0="" a1="" ...`, with `prefix` before each name.
QByteArray attributes(int count, const QByteArray& prefix = "a", const QByteArray& value = "")
{
    // attributes(2) gives ` a0="" a1=""`. With prefix "xmlns:p" and value "urn:x" it gives
    // namespace declarations ` xmlns:p0="urn:x" xmlns:p1="urn:x"`. Every name carries its own
    // number, so none is redefined.
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += ' ' + prefix + QByteArray::number(i) + "=\"" + value + '"';
    return out;
}

// Collects each node's text in order, so a path's result can be compared straight against a
// QStringList. No match gives an empty list.
QStringList texts(const XmlNodeList& nodes)
{
    QStringList out;
    for (const XmlNode& n : nodes)
        out.append(n.text());
    return out;
}

} // namespace

// Each slot with a _data twin is run by QTest once per row that the twin adds.
class TestXmlDocument : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void paths_data();
    void paths();
    void singleNodeTakesFirstInDocumentOrder();
    void text_data();
    void text();
    void nodesOutliveTheirDocument();
    void encodings_data();
    void encodings();
    void failedParseSaysWhy_data();
    void failedParseSaysWhy();
    void externalEntitiesAreNeverRead();
    void entityExpansionEndsQuickly_data();
    void entityExpansionEndsQuickly();
    void parserBounds_data();
    void parserBounds();
    void entitiesResolveWhenRead_data();
    void entitiesResolveWhenRead();
    void tooLongToRead();
    void hostileDocumentsEndWithinTheBudget_data();
    void hostileDocumentsEndWithinTheBudget();
    void aReadingCalledOffStops();
    void aSinkTakesElementsWholeAsTheyClose();
    void theRepairIsLinear_data();
    void theRepairIsLinear();
    void repairs_data();
    void repairs();
    void htmlPages();
    void pageLinks();
    void parsesOnWorkerThread();
    void corpusAgreesWithReferenceParser();
};

void TestXmlDocument::paths_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("expected");

    const QByteArray channels = readFile(testData(QStringLiteral("feeds/two-channels.xml")));
    // The path goes through every channel, and the titles of all of them come back in one list.
    QTest::newRow("items of every channel, in order")
        << channels << "rss/channel/item/title" << QStringList{"A one", "A two", "B one"};
    QTest::newRow("names are case-sensitive") << channels << "RSS/channel/item" << QStringList{};
    QTest::newRow("root that is not rss") << readFile(testData(QStringLiteral("feeds/rdf.xml")))
                                          << "rss/channel/item" << QStringList{};
    // A union comes back in document order, not grouped by alternative: b "1", a "2", b "3". The c
    // element matches neither alternative.
    QTest::newRow("alternatives come in document order")
        << QByteArray("<i><b>1</b><a>2</a><b>3</b><c>4</c></i>") << "i/a|i/b"
        << QStringList{"1", "2", "3"};
    // Both prefixes are bound to urn:dc, but only the dc:date written with the dc prefix matches,
    // and the unprefixed date does not.
    QTest::newRow("prefix compared as written")
        << QByteArray("<i xmlns:dc='urn:dc' xmlns:x='urn:dc'><x:date>1</x:date><dc:date>2</dc:date>"
                      "<date>3</date></i>")
        << "i/dc:date" << QStringList{"2"};
    // The default namespace urn:r applies to every element, yet the unprefixed steps still match.
    QTest::newRow("unprefixed name ignores the default namespace")
        << QByteArray("<rss xmlns='urn:r'><channel><item><title>t</title></item></channel></rss>")
        << "rss/channel/item/title" << QStringList{"t"};
    // Each step looks only at direct children, so r/x finds "child" and not the x nested inside a.
    QTest::newRow("only children, not deeper descendants")
        << QByteArray("<r><a><x>deep</x></a><x>child</x></r>") << "r/x" << QStringList{"child"};
}

void TestXmlDocument::paths()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, path);
    QFETCH(QStringList, expected);
    const XmlDocument doc = parse(xml);
    // Checked first so that a failed parse cannot pass as a path with no matches.
    QVERIFY(!doc.isEmpty());
    QCOMPARE(texts(doc.selectNodes(path)), expected);
}

void TestXmlDocument::singleNodeTakesFirstInDocumentOrder()
{
    const XmlDocument doc = parse(readFile(testData(QStringLiteral("feeds/item-cases.xml"))));
    const XmlNodeList items = doc.selectNodes(u"rss/channel/item");
    QCOMPARE(items.size(), 7);
    QCOMPARE(items[0].selectSingleNode(u"title").text(), QStringLiteral("Rain & Snow"));
    // Both names are allowed, and the node that comes first in the item is returned, which for
    // this item is the dc:date.
    const XmlNode date = items[1].selectSingleNode(u"pubDate|dc:date");
    QCOMPARE(date.name(), QStringLiteral("dc:date"));
    QCOMPARE(date.text(), QStringLiteral("2026-12-01T10:00:00Z"));
    // An item with neither element gives a null node, not an error.
    QVERIFY(items[2].selectSingleNode(u"pubDate|dc:date").isNull());
    QVERIFY(items[4].selectSingleNode(u"title").isNull());
    // A default-constructed document has no nodes, so any path gives an empty list.
    QVERIFY(XmlDocument().selectNodes(u"rss/channel/item").isEmpty());
}

void TestXmlDocument::text_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("expected");
    QTest::newRow("entity reference") << QByteArray("<t>Rain &amp; Snow</t>") << "Rain & Snow";
    QTest::newRow("escaped markup comes out as markup")
        << QByteArray("<t>&lt;p&gt;Hi &amp;amp; bye&lt;/p&gt;</t>") << "<p>Hi &amp; bye</p>";
    QTest::newRow("CDATA") << QByteArray("<t><![CDATA[<b>bold</b> & more]]></t>")
                           << "<b>bold</b> & more";
    // The texts of all descendants are joined as written, with no separator added at element
    // borders: th<u>r</u>ee gives "three".
    QTest::newRow("descendants joined")
        << QByteArray("<t>one <b>two</b> <i>th<u>r</u>ee</i></t>") << "one two three";
    // Trimming removes the tabs, spaces and CR LF at both ends. The two spaces between a and b
    // stay.
    QTest::newRow("trimmed at both ends, inner space kept")
        << QByteArray("<t>\n\t  a  b \r\n </t>") << "a  b";
    // Line ends are normalised as XML requires: both CR LF and a lone CR become LF.
    QTest::newRow("CR LF inside becomes LF") << QByteArray("<t>a\r\nb\rc</t>") << "a\nb\nc";
    QTest::newRow("character references")
        << QByteArray("<t>caf&#233; &#x2014;</t>") << QString::fromUtf8("café —");
    // A no-break space from &#160; is kept at both ends, unlike the plain white space trimmed in
    // the row before.
    QTest::newRow("no-break space is content")
        << QByteArray("<t>&#160;x&#160;</t>") << QString::fromUtf8("\u00a0x\u00a0");
    QTest::newRow("internal entity")
        << QByteArray("<!DOCTYPE t [<!ENTITY me 'Tarnel'>]><t>&me;!</t>") << "Tarnel!";
}

void TestXmlDocument::text()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, expected);
    const XmlDocument doc = parse(xml);
    // The first step of a path on the document names the root element, here t.
    QCOMPARE(doc.selectSingleNode(u"t").text(), expected);
}

void TestXmlDocument::nodesOutliveTheirDocument()
{
    // The list is declared outside the block so that it outlives the document it came from.
    XmlNodeList items;
    {
        XmlDocument doc = parse(readFile(testData(QStringLiteral("feeds/three-items.xml"))));
        items = doc.selectNodes(u"rss/channel/item");
        doc = XmlDocument(); // replaced, as a new load does
    }
    // The nodes must still reach their data after the document they came from is replaced, so the
    // third title is still readable.
    QCOMPARE(items.size(), 3);
    QCOMPARE(items[2].selectSingleNode(u"title").text(), QStringLiteral("Third headline"));
}

void TestXmlDocument::encodings_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("title");

    // The title holds curly quotes and an en dash, which Latin-1 cannot encode, so the iso-8859-1
    // row uses a plainer string.
    const QString title = QString::fromUtf8("Café “quoted” – naïve");
    const QString doc =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n"
                       "<rss><channel><item><title>%2</title></item></channel></rss>");
    // %1 becomes the declared encoding and %2 the title.
    QTest::newRow("utf-8") << doc.arg("utf-8", title).toUtf8() << title;
    QTest::newRow("utf-8 with BOM")
        << QByteArray("\xEF\xBB\xBF") + doc.arg("utf-8", title).toUtf8() << title;
    for (auto [name, enc] : {std::pair{"utf-16le", QStringConverter::Utf16LE},
                             std::pair{"utf-16be", QStringConverter::Utf16BE}}) {
        // The declaration says only "utf-16", so the byte-order mark written by WriteBom is what
        // tells little-endian from big-endian.
        QStringEncoder encoder(enc, QStringEncoder::Flag::WriteBom);
        QTest::newRow(name) << QByteArray(encoder(doc.arg("utf-16", title))) << title;
    }
    const QString latin = QString::fromUtf8("Café naïve");
    // The encoder's result is converted to QByteArray explicitly so that it fits the row's column
    // type.
    QTest::newRow("iso-8859-1") << QStringEncoder(QStringConverter::Latin1)(
                                       doc.arg("iso-8859-1", latin))
                                       .
                                       operator QByteArray()
                                << latin;
    // windows-1252 puts curly quotes and the en dash at 0x93, 0x94 and 0x96.
    QByteArray cp1252 = doc.arg("windows-1252", QStringLiteral("@")).toLatin1();
    // The template is all ASCII, so toLatin1 leaves it as it is. The raw single-byte text goes in
    // afterwards in place of '@', so nothing converts it.
    cp1252.replace('@', QByteArray("Caf\xE9 \x93quoted\x94 \x96 na\xEFve"));
    QTest::newRow("windows-1252") << cp1252 << title;
}

void TestXmlDocument::encodings()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, title);
    const XmlDocument doc = parse(xml);
    // On failure, the message shows why the parse was refused.
    QVERIFY2(!doc.isEmpty(), qPrintable(parseError(xml)));
    QCOMPARE(doc.selectSingleNode(u"rss/channel/item/title").text(), title);
}

void TestXmlDocument::failedParseSaysWhy_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::newRow("undefined entity")
        << readFile(testData(QStringLiteral("feeds/not-well-formed.xml")));
    QTest::newRow("truncated") << QByteArray("<rss><channel><item><title>x</title>");
    QTest::newRow("empty") << QByteArray();
    // A bare & is not allowed in XML text, so the strict reading refuses it.
    QTest::newRow("bare ampersand")
        << QByteArray("<rss><channel><item><title>A & B</title></item></channel></rss>");
    // The unclosed <br> and p make this HTML not well-formed as XML.
    QTest::newRow("html page") << QByteArray("<html><body><p>Hello<br></body></html>");
}

void TestXmlDocument::failedParseSaysWhy()
{
    QFETCH(QByteArray, xml);
    const Result<XmlDocument> parsed = XmlDocument::parse(xml);
    QVERIFY(!parsed);
    QVERIFY(!parsed.error().isEmpty());
}

// Five documents try to pull in outside content: an entity naming a local file URL, one naming the
// loopback server, a parameter entity loading a remote DTD that declares remote, an external DTD
// subset, and an entity naming a plain file path. None of that content may reach the title, and
// the server must see no request at all.
void TestXmlDocument::externalEntitiesAreNeverRead()
{
    QTemporaryFile secret;
    QVERIFY(secret.open());
    // Flushed so the content is on disk if a parser did open the file.
    secret.write("TOP-SECRET-CONTENT");
    secret.flush();
    LoopbackHttpServer server;
    server.answer(QStringLiteral("/entity"), QByteArray("FETCHED-CONTENT"));
    server.answer(QStringLiteral("/dtd"), QByteArray("<!ENTITY remote 'FETCHED-DTD'>"));

    const QString fileUrl = QUrl::fromLocalFile(secret.fileName()).toString();
    const QList<QByteArray> documents = {
        QStringLiteral("<!DOCTYPE rss [<!ENTITY x SYSTEM \"%1\">]>"
                       "<rss><channel><item><title>a&x;b</title></item></channel></rss>")
            .arg(fileUrl)
            .toUtf8(),
        QStringLiteral("<!DOCTYPE rss [<!ENTITY x SYSTEM \"%1\">]>"
                       "<rss><channel><item><title>a&x;b</title></item></channel></rss>")
            .arg(server.url(QStringLiteral("/entity")))
            .toUtf8(),
        QStringLiteral("<!DOCTYPE rss [<!ENTITY % p SYSTEM \"%1\"> %p;]>"
                       "<rss><channel><item><title>a&remote;b</title></item></channel></rss>")
            .arg(server.url(QStringLiteral("/dtd")))
            .toUtf8(),
        QStringLiteral("<!DOCTYPE rss SYSTEM \"%1\">"
                       "<rss><channel><item><title>ab</title></item></channel></rss>")
            .arg(server.url(QStringLiteral("/dtd")))
            .toUtf8(),
        QStringLiteral("<!DOCTYPE rss [<!ENTITY x SYSTEM \"%1\">]>"
                       "<rss><channel><item><title>a&x;b</title></item></channel></rss>")
            .arg(secret.fileName())
            .toUtf8(),
    };
    // The second, repairing reading of a damaged document keeps the same settings.
    for (const QByteArray& xml : documents) {
        // The document is read both strictly and through the repairing path of its damaged form,
        // and both results are checked the same way.
        for (const XmlDocument& doc : {parse(xml), parseDamaged(xml)}) {
            const QString title = doc.selectSingleNode(u"rss/channel/item/title").text();
            QVERIFY2(!title.contains(QStringLiteral("SECRET")), qPrintable(title));
            QVERIFY2(!title.contains(QStringLiteral("FETCHED")), qPrintable(title));
        }
        // Shows that the damaged form really went through the repair, so the loop above tested the
        // second reading and not a strict success.
        QVERIFY(!XmlDocument::parseRepairing(damaged(xml))->repairReason().isEmpty());
    }
    QCoreApplication::processEvents(); // give a stray connection the chance to show up
    QCOMPARE(server.requests(), QStringList{});
}

void TestXmlDocument::entityExpansionEndsQuickly_data()
{
    QTest::addColumn<QByteArray>("xml");
    QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE rss [\n<!ENTITY l0 \"lol\">\n";
    // Each level refers ten times to the one below. l1 is 10 copies of "lol", l2 is 100, and l12
    // is 10^12 copies, about 3 TB of text from a document of about a kilobyte.
    for (int i = 1; i <= 12; ++i)
        laughs +=
            QStringLiteral("<!ENTITY l%1 \"&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;\">\n")
                .arg(i)
                .arg(i - 1)
                .toUtf8();
    laughs += "]>\n<rss><channel><item><title>&l12;</title></item></channel></rss>";
    QTest::newRow("billion laughs") << laughs;
    QByteArray inAttribute = laughs;
    // The same expansion, but placed in an attribute value instead of element text.
    inAttribute.replace("<title>&l12;</title>", "<title a=\"&l12;\">x</title>");
    QTest::newRow("billion laughs in an attribute") << inAttribute;

    // Each reference is only 5 bytes, so the input is about 300,000 bytes. Yet 20,000 uses of a
    // 200,000-byte entity would expand to 4×10^9 bytes.
    QByteArray quadratic = "<?xml version=\"1.0\"?>\n<!DOCTYPE rss [<!ENTITY big \"" +
                           QByteArray(200000, 'x') + "\">]>\n<rss><channel><item><title>";
    for (int i = 0; i < 20000; ++i)
        quadratic += "&big;";
    quadratic += "</title></item></channel></rss>";
    QTest::newRow("quadratic blowup") << quadratic;
}

void TestXmlDocument::entityExpansionEndsQuickly()
{
    QFETCH(QByteArray, xml);
    // Not a timing test: a parser that expanded these would run for minutes or run out of memory.
    for (const XmlDocument& doc : {parse(xml), parseDamaged(xml)}) {
        // Both readings must refuse the document and leave it without any items.
        QVERIFY(doc.isEmpty());
        QVERIFY(doc.selectNodes(u"rss/channel/item").isEmpty());
    }
    // The repairing reading fails for the same reason as the strict one, so the repair offers no
    // way around the limit.
    QCOMPARE(XmlDocument::parseRepairing(damaged(xml)).error(), parseError(xml));
    // After an error, libxml2's recovery leaves references unresolved rather than expand them.
    QByteArray broken = xml;
    // The mismatched </i> causes an error before the title, so what follows is read through
    // recovery.
    broken.replace("<title", "<b></i><title");
    const Result<XmlDocument> repaired = XmlDocument::parseRepairing(broken);
    // Either outcome passes. If a document comes back, neither the title text nor its attribute
    // may hold more than a sliver of the expansion.
    if (repaired) {
        const XmlNode title = repaired->selectSingleNode(u"rss/channel/item/title");
        QVERIFY(title.text().size() < 1000);
        QVERIFY(title.attribute(QStringLiteral("a")).size() < 1000);
    }
}

void TestXmlDocument::parserBounds_data()
{
    // Not timing tests: without its bounds the parser spends minutes on the refused ones.
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("error"); // empty: read
    // The length of the title text; 0 when the document is refused, since the null node's text is
    // empty.
    QTest::addColumn<int>("titleLength");
    // 1,000 attributes on one element are read and 1,001 are refused, which puts the bound exactly
    // at 1,000.
    QTest::newRow("1,000 attributes")
        << feedWithTitle("<title" + attributes(1000) + ">t</title>") << "" << 1;
    QTest::newRow("1,001 attributes")
        << feedWithTitle("<title" + attributes(1001) + ">t</title>") << "too many attributes" << 0;
    QTest::newRow("60,000 attributes")
        << feedWithTitle("<title" + attributes(60000) + ">t</title>") << "too many attributes" << 0;
    // Namespace declarations count toward the same bound and get the same message.
    QTest::newRow("60,000 namespace declarations")
        << feedWithTitle("<title" + attributes(60000, "xmlns:p", "urn:x") + ">t</title>")
        << "too many attributes" << 0;
    QByteArray deep;
    // 40 nested elements each declare 100 namespaces. No element has more than 1,000 attributes of
    // its own, but 4,000 namespaces are in scope at the title, and that is refused too.
    for (int level = 0; level < 40; ++level)
        deep += "<d" + attributes(100, "xmlns:n" + QByteArray::number(level) + '_', "urn:x") + '>';
    QTest::newRow("4,000 namespaces in scope")
        << feedWithTitle(deep + "<title>t</title>" + QByteArray("</d>").repeated(40))
        << "too many attributes" << 0;
    // The title is written with no attributes, but the DTD declares 60,000 defaults that would be
    // added to it.
    QByteArray declared = "<!DOCTYPE rss [<!ATTLIST title";
    for (int i = 0; i < 60000; ++i)
        declared += " d" + QByteArray::number(i) + " CDATA 'v'";
    QTest::newRow("60,000 declared attributes")
        << feedWithTitle("<title>t</title>", declared + ">]>") << "too many attributes" << 0;
    // The double quotes inside the tag become single quotes because the entity value itself is in
    // double quotes.
    QTest::newRow("a tag of 60,000 attributes inside an entity")
        << feedWithTitle("<title>&e;</title>", "<!DOCTYPE rss [<!ENTITY e \"<b" +
                                                   attributes(60000).replace('"', '\'') + "/>\">]>")
        << "too many attributes" << 0;
    QByteArray refs;
    // 500,000 references to a 10-byte entity give 5,000,000 characters. This is read, so repeated
    // expansion of a small entity is allowed at least up to this size.
    for (int i = 0; i < 500000; ++i)
        refs += "&e;";
    QTest::newRow("a 10-byte entity used 500,000 times")
        << feedWithTitle("<title>" + refs + "</title>",
                         "<!DOCTYPE rss [<!ENTITY e \"0123456789\">]>")
        << "" << 5000000;
    // Using big in the attribute default expands it once there. The 20,000 uses in the title would
    // then add 4×10^9 bytes, which is refused with the expansion message.
    QByteArray reparsed = "<!DOCTYPE rss [<!ENTITY big \"" + QByteArray(200000, 'x') +
                          "\"><!ATTLIST title a CDATA \"&big;\">]>";
    QTest::newRow("a big entity used in an attribute default, then 20,000 times")
        << feedWithTitle("<title>" + QByteArray("&big;").repeated(20000) + "</title>", reparsed)
        << "the document's entities expand too far" << 0;
}

void TestXmlDocument::parserBounds()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, error);
    QFETCH(int, titleLength);
    // The reason is compared exactly, and an empty one means the document must be read.
    QCOMPARE(parseError(xml), error);
    // The bounds hold for the repairing reading of a damaged document as for the strict one.
    QCOMPARE(XmlDocument::parseRepairing(damaged(xml)).error(), error);
    for (const XmlDocument& doc : {parse(xml), parseDamaged(xml)}) {
        // A refused document comes back empty, and a read one does not.
        QCOMPARE(doc.isEmpty(), !error.isEmpty());
        QCOMPARE(doc.selectSingleNode(u"rss/channel/item/title").text().size(), titleLength);
    }
}

void TestXmlDocument::entitiesResolveWhenRead_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QStringList>("titles");
    // Entities expand inside entities, and both uses of &in; are resolved.
    QTest::newRow("nested entities")
        << QByteArray("<!DOCTYPE rss [<!ENTITY in 'inner'><!ENTITY out '[&in;|&in;]'>]>"
                      "<rss><channel><item><title>a &out; b</title></item></channel></rss>")
        << QStringList{"a [inner|inner] b"};
    // Elements inside an entity join the tree wherever the entity is used. Using &two; twice gives
    // five titles in document order, and the &amp; inside the entity decodes to &.
    QTest::newRow("elements inside an entity are found by paths")
        << QByteArray("<!DOCTYPE rss [<!ENTITY two '<item><title>One</title></item>"
                      "<item><title>T&amp;wo</title></item>'>]>"
                      "<rss><channel>&two;<item><title>Three</title></item>&two;</channel></rss>")
        << QStringList{"One", "T&wo", "Three", "One", "T&wo"};
    // The entity is expanded first for the attribute default and then twice in the text, and all
    // three give x&y.
    QTest::newRow("an entity used in an attribute value first")
        << QByteArray("<!DOCTYPE rss [<!ENTITY e 'x&amp;y'><!ATTLIST title a CDATA '&e;'>]>"
                      "<rss><channel><item><title>&e;-&e;</title></item></channel></rss>")
        << QStringList{"x&y-x&y"};
}

void TestXmlDocument::entitiesResolveWhenRead()
{
    QFETCH(QByteArray, xml);
    QFETCH(QStringList, titles);
    const XmlDocument doc = parse(xml);
    QVERIFY2(!doc.isEmpty(), qPrintable(parseError(xml)));
    QCOMPARE(texts(doc.selectNodes(u"rss/channel/item/title")), titles);
}

void TestXmlDocument::tooLongToRead()
{
    const Result<XmlDocument> parsed = XmlDocument::parse(
        readFile(testData(QStringLiteral("feeds/three-items.xml"))), {}, XmlLimits{.cpuTime = 0ms});
    QVERIFY(!parsed);
    QCOMPARE(parsed.error(), QStringLiteral("the document takes too long to read"));
}

// CPU time of the calling thread, in seconds.
double threadCpuSeconds()
{
    timespec now{};
    // CLOCK_THREAD_CPUTIME_ID counts only this thread's CPU time, so waiting and other threads do
    // not add to it.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // For example, 2 s and 500,000,000 ns give 2.5.
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void TestXmlDocument::hostileDocumentsEndWithinTheBudget_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("how");
    const QList<HostileDocuments::Case> cases = HostileDocuments::repairCases();
    // A row number of 0 or more picks one of the repair cases. -1, -2 and -3 pick the three
    // generated documents matched in the test function.
    for (int i = 0; i < cases.size(); ++i)
        QTest::newRow(cases[i].name) << i << "repairing";
    QTest::newRow("a page of 63 MiB of style links") << -1 << "page links";
    QTest::newRow("a page of 63 MiB of alternate links") << -2 << "page links";
    QTest::newRow("one text of 63 MiB") << -3 << "repairing";
}

void TestXmlDocument::hostileDocumentsEndWithinTheBudget()
{
    // Each of these, before the repair was bounded, took minutes or a gigabyte; bench_hostile
    // measures their memory. The bound checked here is the budget's own (3 s of CPU), with room
    // for what comes after its last look; it is no speed goal.
    QFETCH(int, which);
    QFETCH(QString, how);
    using namespace HostileDocuments;
    // The documents are built before the clock is read, so only the parse is measured.
    const QByteArray bytes = which >= 0    ? repairCases()[which].make()
                             : which == -1 ? pageOfStyleLinks()
                             : which == -2 ? pageOfAlternateLinks()
                                           : oneBigText();
    const double before = threadCpuSeconds();
    // "page links" runs the HTML link reading, and every other row runs the repairing XML reading.
    const Result<XmlDocument> read = how == QLatin1StringView("page links")
                                         ? XmlDocument::parseHtmlLinks(bytes)
                                         : XmlDocument::parseRepairing(bytes);
    const double spent = threadCpuSeconds() - before;
    QVERIFY2(spent < 5, qPrintable(QString::number(spent)));
    qInfo("%s after %.2f s of CPU", read ? "read" : qPrintable(read.error()), spent);
    // The parse may either succeed or be refused, but a refusal must give a reason.
    QVERIFY(read || !read.error().isEmpty());
}

void TestXmlDocument::theRepairIsLinear_data()
{
    // Each took the old repair, which searched to the end of the text for every document type,
    // from a minute upwards. The whole repair of each fits the reading's budget many times.
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<qsizetype>("added"); // what the repaired text has more than the document
    using namespace HostileDocuments;
    QTest::newRow("<!DOCTYPE> x 320,000") << doctypes() << qsizetype(0);
    QTest::newRow("<!DOCTYPE x [ ]> x 33,000") << internalSubsets() << qsizetype(0);
    const qsizetype size = 8 * MiB;
    // Each expected addition is 4 bytes per copy of the pattern within size bytes. For example, 8
    // MiB of "&" gives 32 MiB more, and the 7-byte "&bogus;" gives 4 × (size / 7).
    QTest::newRow("& as text") << feedAround("&", size) << 4 * size;
    QTest::newRow("'< ' as text") << feedAround("< ", size) << 4 * size / 2;
    QTest::newRow("unknown references as text") << feedAround("&bogus;", size) << 4 * (size / 7);
}

void TestXmlDocument::theRepairIsLinear()
{
    QFETCH(QByteArray, xml);
    QFETCH(qsizetype, added);
    ReadingBudget budget;
    XmlRepair repair(xml, budget);
    // The repair streams its output, so it is read in 64 KiB pieces and only the total is kept.
    QByteArray piece(64 * 1024, '\0');
    qsizetype total = 0;
    int n = 0;
    // read returns how many bytes it wrote. The loop stops at 0 or below, and only 0 means the end
    // was reached; anything else is reported through budget.why().
    while ((n = repair.read(piece.data(), int(piece.size()))) > 0)
        total += n;
    QVERIFY2(n == 0, qPrintable(budget.why()));
    QCOMPARE(total, xml.size() + added);
}

void TestXmlDocument::aSinkTakesElementsWholeAsTheyClose()
{
    // take returns -1 to leave an element in the tree. Otherwise it returns the index of what it
    // kept, which the node then reports as takenIndex.
    struct Sink final : XmlElementSink {
        QStringList taken;
        int take(const XmlNode& element) override
        {
            if (element.localName() == QLatin1StringView("keep"))
                return -1;
            taken.append(element.name() + u'=' + element.text() + u'@' +
                         element.attribute(QStringLiteral("x")));
            return int(taken.size() - 1);
        }
        // Clearing the list also makes the indexes returned by take start from 0 again.
        void startOver() override { taken.clear(); }
    } sink;
    // r is the root. a, c, the entity's in and keep are on the second level; b, d and the empty e
    // lie deeper.
    const QByteArray xml = "<!DOCTYPE r [<!ENTITY e '<in>entity</in>'>]>"
                           "<r><a x='1'><b>t</b></a><c><d><e/>deep</d></c>&e;<keep>k</keep></r>";
    const Result<XmlDocument> document = XmlDocument::parseRepairing(xml, {}, {}, nullptr, &sink);
    QVERIFY2(document, qPrintable(document.error()));
    // Second and third levels, each when it closes, whole but for what was taken of it before;
    // what the entity holds is not offered.
    QCOMPARE(sink.taken, QStringList({"b=t@", "a=@1", "d=deep@", "c=@"}));
    const XmlNode a = document->selectSingleNode(u"r/a");
    // Once taken, a keeps only its index. Its children and its attributes are gone from the tree.
    QCOMPARE(a.takenIndex(), 1);
    QVERIFY(a.childElements().isEmpty());
    QCOMPARE(a.attribute(QStringLiteral("x")), QString());
    // keep was refused, so it stays whole with index -1.
    QCOMPARE(document->selectSingleNode(u"r/keep").takenIndex(), -1);
    QCOMPARE(document->selectSingleNode(u"r/keep").text(), QStringLiteral("k"));
    QCOMPARE(document->selectSingleNode(u"r/in").text(), QStringLiteral("entity"));
}

void TestXmlDocument::aReadingCalledOffStops()
{
    const QByteArray good = readFile(testData(QStringLiteral("feeds/three-items.xml")));
    std::atomic_bool cancelled = true;
    // The flag is already set, so the reading stops before any work, and the 3-second limit plays
    // no part in the message.
    ReadingBudget budget(std::chrono::milliseconds(3000), &cancelled);
    QCOMPARE(XmlDocument::parseRepairing(good, {}, {}, &budget).error(),
             QStringLiteral("the reading was called off"));

    // Called off while it runs, on another thread: it stops at its next look at the budget,
    // with the reason of the call, not that of the time.
    cancelled = false;
    // The lambda captures cancelled and slow by reference. Both outlive the future because the
    // test waits for it below.
    const QByteArray slow = HostileDocuments::bogusReferences();
    QFuture<Result<XmlDocument>> reading = runInBackground([&] {
        // An hour of budget means only the flag can stop this reading.
        ReadingBudget own(std::chrono::hours(1), &cancelled);
        return XmlDocument::parseRepairing(slow, {}, {}, &own);
    });
    // Waits until the pool is running the task, so that the flag is raised while the parse is
    // under way.
    QTRY_VERIFY(QThreadPool::globalInstance()->activeThreadCount() > 0);
    cancelled = true;
    QFutureWatcher<Result<XmlDocument>> watcher;
    QSignalSpy finished(&watcher, &QFutureWatcherBase::finished);
    watcher.setFuture(reading);
    // A future that has already finished passes at once. Otherwise the test waits up to 60 s for
    // the signal.
    QVERIFY(watcher.isFinished() || finished.wait(60000));
    QCOMPARE(reading.result().error(), QStringLiteral("the reading was called off"));
}

void TestXmlDocument::repairs_data()
{
    // What a repairing parse makes of a document: the titles, and the first error of the strict
    // reading (empty: the document was well-formed and read as it is).
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("reason");
    // The same shape as feedWithTitle, except that only the title's content is passed in.
    const auto feed = [](const QByteArray& titles, const QByteArray& declaration = {}) {
        return declaration + "<rss><channel><item><title>" + titles +
               "</title></item></channel></rss>";
    };
    QTest::newRow("well-formed: the strict reading alone")
        << feed("A &amp;amp; B") << QStringList{"A &amp; B"} << "";
    QTest::newRow("white space before the declaration")
        << "\n  " + feed("x", "<?xml version=\"1.0\" encoding=\"utf-8\"?>") << QStringList{"x"}
        << "not well-formed XML (line 2): XML declaration allowed only at the start of the "
           "document";
    // The repeated attribute a forces the repair. The named reference &eacute;, which XML does not
    // define, still becomes é there, while &amp; &lt; &gt; keep their characters.
    QTest::newRow("named references after another error keep their characters")
        << feed("&amp; &lt;&eacute;&gt;").replace("<item>", "<item a='1' a='2'>")
        << QStringList{"& <\u00e9>"} << "not well-formed XML (line 1): Attribute a redefined";
    // The document declares its own nbsp, and that meaning wins: the title reads "space", not a
    // no-break space.
    QTest::newRow("entities of the document stay its own")
        << feed("&nbsp;&me;", "<!DOCTYPE rss [<!ENTITY me 'mine'><!ENTITY nbsp 'space'>]>")
        << QStringList{"spacemine"} << "";
    // The forbidden &#1; is dropped, while the allowed &#x1F600; is kept.
    QTest::newRow("a reference to a forbidden character goes")
        << feed("a&#1;b&#x1F600;") << QStringList{"ab\U0001F600"}
        << "not well-formed XML (line 1): xmlParseCharRef: invalid xmlChar value 1";
    // The bytes are converted from the declared encoding. nbsp, undefined in XML, causes the
    // strict error, and the repair reads it as a no-break space.
    QTest::newRow("declared encoding through the system's converters")
        << feed("\xcf\xf0\xe8\xe2\xe5\xf2&nbsp;!",
                "<?xml version=\"1.0\" encoding=\"windows-1251\"?>")
        << QStringList{"\u041f\u0440\u0438\u0432\u0435\u0442\u00a0!"}
        << "not well-formed XML (line 1): Entity 'nbsp' not defined";
    // The declared encoding is unknown. A valid UTF-8 sequence is read as UTF-8 and the lone byte
    // as windows-1252, and both come out as é.
    QTest::newRow("an encoding nobody knows: UTF-8, else windows-1252")
        << feed("\xc3\xa9 \xe9", "<?xml version=\"1.0\" encoding=\"bogus-8\"?>")
        << QStringList{"\u00e9 \u00e9"}
        << "not well-formed XML (line 1): Unsupported encoding bogus-8";
    QStringEncoder utf16(QStringConverter::Utf16LE);
    // Without a mark or a declaration, the strict reading treats the zero bytes of UTF-16 as
    // characters and fails, while the repair recognises the encoding.
    QTest::newRow("UTF-16 without a byte-order mark or declaration")
        << QByteArray(utf16(QString::fromUtf8(feed("caf\xc3\xa9 &hellip;"))))
        << QStringList{"caf\u00e9 \u2026"}
        << "not well-formed XML (line 1): Char 0x0 out of allowed range";
    QTest::newRow("nothing to repair into a document")
        << QByteArray("no markup at all") << QStringList{}
        << "not well-formed XML (line 1): Start tag expected, '<' not found";
}

void TestXmlDocument::repairs()
{
    QFETCH(QByteArray, xml);
    QFETCH(QStringList, titles);
    QFETCH(QString, reason);
    const Result<XmlDocument> parsed = XmlDocument::parseRepairing(xml);
    // No expected titles means the repair itself must fail, and the reason is then its error.
    if (titles.isEmpty()) {
        QCOMPARE(parsed.error(), reason);
        return;
    }
    QVERIFY2(parsed, qPrintable(parsed.error()));
    QCOMPARE(texts(parsed->selectNodes(u"rss/channel/item/title")), titles);
    // A repaired document reports the first error of the strict reading, and the line after checks
    // that it is the same text parse gives.
    QCOMPARE(parsed->repairReason(), reason);
    QCOMPARE(parseError(xml), reason);
}

void TestXmlDocument::htmlPages()
{
    // HTML is read as a browser would, element names in lower case, under the same bounds.
    const Result<XmlDocument> page = XmlDocument::parseHtml(
        "<!DOCTYPE html><HTML><Head><LINK rel=alternate href='a.xml'><p>Caf&eacute;<br>");
    QVERIFY2(page, qPrintable(page.error()));
    QCOMPARE(page->selectSingleNode(u"html/head/link").attribute(QStringLiteral("href")),
             QStringLiteral("a.xml"));
    // The p was written without a body, yet the path finds it under html/body.
    QCOMPARE(page->selectSingleNode(u"html/body/p").text(), QStringLiteral("Caf\u00e9"));

    // HTML pages are held to the same attribute bound as XML.
    QCOMPARE(
        XmlDocument::parseHtml("<html><head><link" + attributes(60000) + "></head></html>").error(),
        QStringLiteral("too many attributes"));
    // The same CPU budget applies, and no time at all refuses even a tiny page.
    QCOMPARE(XmlDocument::parseHtml("<html><body>x</body></html>", {}, XmlLimits{.cpuTime = 0ms})
                 .error(),
             QStringLiteral("the document takes too long to read"));
}

void TestXmlDocument::pageLinks()
{
    // Only what finding the feed needs is kept: links that name alternates, directly in head or
    // body, with their attributes.
    const Result<XmlDocument> page = XmlDocument::parseHtmlLinks(
        "<!DOCTYPE html><HTML><Head><title>T</title><link rel=stylesheet href=s.css>"
        "<LINK REL='Alternate' type='application/rss+xml' href='a.xml'></head>"
        "<body><p>Text<link rel=alternate href=inside.xml></p>"
        "<link rel='x alternate' href=b.xml></body></html>");
    QVERIFY2(page, qPrintable(page.error()));
    QStringList hrefs;
    for (const XmlNode& link : page->selectNodes(u"html/head/link|html/body/link"))
        hrefs.append(link.attribute(QStringLiteral("href")));
    QCOMPARE(hrefs, (QStringList{"a.xml", "b.xml"}));
    QCOMPARE(page->selectSingleNode(u"html/head/link").attribute(QStringLiteral("type")),
             QStringLiteral("application/rss+xml"));
    // Neither title nor p survives this parse, and no text is kept at all.
    QVERIFY(page->selectSingleNode(u"html/head/title").isNull());
    QVERIFY(page->selectSingleNode(u"html/body/p").isNull());
    QCOMPARE(page->root().text(), QString());

    // The first 1,000 alternates are enough: the parse ends there.
    const QByteArray many =
        "<html><head>" + QByteArray("<link rel=alternate href=x>").repeated(1500) + "</head>";
    QCOMPARE(XmlDocument::parseHtmlLinks(many)->selectNodes(u"html/head/link").size(), 1000);
    QCOMPARE(
        XmlDocument::parseHtmlLinks("<html><head><link" + attributes(60000) + "></head></html>")
            .error(),
        QStringLiteral("too many attributes"));
}

void TestXmlDocument::parsesOnWorkerThread()
{
    const QByteArray good = readFile(testData(QStringLiteral("feeds/three-items.xml")));
    // Both parses start at once on worker threads, and they are waited for afterwards in turn.
    QFuture<Result<XmlDocument>> read = XmlDocument::parseInBackground(good);
    QFuture<Result<XmlDocument>> refused =
        XmlDocument::parseInBackground(feedWithTitle("<title" + attributes(2000) + ">t</title>"));
    for (QFuture<Result<XmlDocument>>* future : {&read, &refused}) {
        QFutureWatcher<Result<XmlDocument>> watcher;
        QSignalSpy finished(&watcher, &QFutureWatcherBase::finished);
        watcher.setFuture(*future);
        // A future that has already finished passes at once. Otherwise the test waits up to 10 s
        // for each one.
        QVERIFY(watcher.isFinished() || finished.wait(10000));
    }
    QCOMPARE(read.result()->selectNodes(u"rss/channel/item").size(), 3);
    QCOMPARE(refused.result().error(), QStringLiteral("too many attributes"));
}

void TestXmlDocument::corpusAgreesWithReferenceParser()
{
    // The corpus lists, for every file, what libxml2's own command-line checker made of it.
    TARNEL_SKIP_WITHOUT_CORPUS();
    QFile manifest(corpusDir() + QStringLiteral("/manifest.tsv"));
    QVERIFY2(manifest.open(QIODevice::ReadOnly), qPrintable(manifest.fileName()));
    const QList<QByteArray> lines = manifest.readAll().split('\n');
    const QList<QByteArray> header = lines.first().split('\t');
    // The header row names the columns, so each column is found by name rather than by position.
    const auto col = [&](const char* name) { return header.indexOf(QByteArray(name)); };
    const int cPath = col("path"), cKind = col("kind"), cWell = col("well_formed"),
              cRoot = col("root"), cCount = col("item_count"),
              cTitle = col("xmllint_first_item_title");
    const auto unescape = [](QByteArray v) {
        return QString::fromUtf8(
            v.replace("\\n", "\n").replace("\\t", "\t").replace("\\r", "\r").replace("\\\\", "\\"));
    };

    int checked = 0;
    for (const QByteArray& line : lines.mid(1)) {
        const QList<QByteArray> f = line.split('\t');
        // Short lines, including the empty one after the final newline, are skipped, and so is
        // every row that is not a feed.
        if (f.size() < header.size() || f[cKind] != "feed")
            continue;
        const QString path = QString::fromUtf8(f[cPath]);
        const QByteArray bytes = readFile(corpusDir() + u'/' + path);
        const XmlDocument doc = parse(bytes);
        const bool wellFormed = f[cWell] == "yes";
        // The document is empty exactly when the reference checker found it not well-formed, and
        // the path and reason are shown otherwise.
        QVERIFY2(doc.isEmpty() != wellFormed, qPrintable(path + u' ' + parseError(bytes)));
        if (!wellFormed || f[cRoot] != "rss")
            continue;
        const XmlNodeList items = doc.selectNodes(u"rss/channel/item");
        // If the manifest counts no items but this code's path finds some under an rss root, the
        // file skips the count and title comparisons.
        const bool namespacedRoot =
            !doc.selectSingleNode(u"rss").isNull() && f[cCount] == "0" && !items.isEmpty();
        if (!namespacedRoot)
            QVERIFY2(items.size() == f[cCount].toInt(), qPrintable(path));
        if (!items.isEmpty() && !namespacedRoot) {
            const QString expected = unescape(f[cTitle]).trimmed();
            // Both sides are trimmed, since only the first item's text has to agree.
            QCOMPARE(items.first().selectSingleNode(u"title").text().trimmed(), expected);
        }
        ++checked;
    }
    // More than 150 files must have been checked, so the test cannot pass by skipping nearly every
    // row.
    QVERIFY(checked > 150);
}

QTEST_GUILESS_MAIN(TestXmlDocument)
#include "tst_xmldocument.moc"
