// Subscriptions in and out as OPML: reading what other readers write, the import's rules for
// names, clashes and addresses already saved, export, and the parser's safety.

#include "core/XmlDocument.h"
#include "library/FeedStore.h"
#include "library/Opml.h"
#include "library/Subscriptions.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

namespace {

// Returns the path of a fixture under the opml folder of the test data.
QString opml(const QString& name)
{
    return testData(QStringLiteral("opml/") + name);
}

// "name|address" for each outline.
QStringList outlineLines(const QList<Opml::Outline>& outlines)
{
    QStringList out;
    for (const Opml::Outline& o : outlines)
        out.append(o.name + u'|' + o.address);
    return out;
}

// Reverses outlineLines: the text before the first "|" is the name and everything after it is the
// address, so "|x" gives an empty name and "x|" an empty address.
QList<Opml::Outline> outlinesOf(const QStringList& lines)
{
    QList<Opml::Outline> out;
    for (const QString& line : lines)
        out.append({line.section(u'|', 0, 0), line.section(u'|', 1)});
    return out;
}

QList<Opml::Outline> readOpml(const QString& path)
{
    const Result<XmlDocument> document = XmlDocument::parse(readFile(path));
    // A document that does not parse only produces a warning. Opml::read then gets an empty
    // XmlDocument, and the comparison in the test shows the difference.
    if (!document)
        qWarning("cannot read %s: %s", qPrintable(path), qPrintable(document.error()));
    return Opml::read(document ? document.value() : XmlDocument());
}

// Takes its list by value and returns the sorted copy, so expected lists can be written in the
// order the import makes the files.
QStringList sorted(QStringList lines)
{
    lines.sort();
    return lines;
}

// An OPML document of n feeds spread over categories of ten.
QByteArray manyOutlines(int n)
{
    // The document starts with an XML declaration and an empty head, the same frame for any n.
    QByteArray doc = "<?xml version=\"1.0\"?>\n<opml version=\"2.0\"><head/><body>\n";
    for (int i = 0; i < n; ++i) {
        // Every tenth feed opens a new category: feed 0 opens "Group 0" and feed 10 opens "Group
        // 1".
        if (i % 10 == 0)
            doc += QStringLiteral("<outline text=\"Group %1\">\n").arg(i / 10).toUtf8();
        // The number is padded to four digits, so feed 421 becomes "Feed 0421" at ".../0421.xml",
        // and names sort in number order.
        doc += QStringLiteral(
                   "  <outline type=\"rss\" text=\"Feed %1\" xmlUrl=\"https://feeds.example/"
                   "%1.xml\"/>\n")
                   .arg(i, 4, 10, QLatin1Char('0'))
                   .toUtf8();
        // A category closes after its tenth feed or after the last one, so an n that is not a
        // multiple of ten still gives well-formed XML. For n = 15 it closes at i = 9 and at i =
        // 14.
        if (i % 10 == 9 || i == n - 1)
            doc += "</outline>\n";
    }
    return doc + "</body></opml>\n";
}

} // namespace

// The tests run from reading outlines, through import into a feed folder, and back out to an OPML
// document.
class TestOpml : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsWhatReadersWrite_data();
    void readsWhatReadersWrite();
    void validNames_data();
    void validNames();
    void importRules_data();
    void importRules();
    void importsFixtures_data();
    void importsFixtures();
    void reportSaysWhatAndWhy();
    void importsThousandOutlines();
    void refusesWhatIsNoOpml_data();
    void refusesWhatIsNoOpml();
    void readsNoExternalEntity();
    void exportsTheList();
    void exportLeavesOutWhatItCannotList();
    void roundTripGivesTheSameFolder();
};

// Opml::read flattens nested categories into one list in document order and leaves the categories
// out. It prefers text over title and trims white space, honours a declared Latin-1 encoding, and
// keeps an outline without xmlUrl with an empty address. It also decodes entities and character
// references, tab and line break included.
void TestOpml::readsWhatReadersWrite_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("outlines");
    QTest::newRow("nested categories, flattened in document order")
        << "nested-categories.opml"
        << QStringList{"Uncategorised feed|https://one.example/feed.xml",
                       "World|https://news.example/world.rss",
                       "Harbour|https://harbour.example/atom",
                       "Science|https://science.example/rss",
                       "Podcasts|https://pods.example/all.xml",
                       "Night sky|https://sky.example/podcast",
                       "Last|https://last.example/feed"};
    QTest::newRow("text without title, title without text, white space trimmed")
        << "text-without-title.opml"
        << QStringList{
               "Only text|http://text.example/rss.xml",
               "Only title|http://title.example/rss.xml",
               "Text wins|http://both.example/rss.xml",
               "Empty text|http://empty-text.example/rss.xml",
               QStringLiteral("Caf\u00e9 caf\u00e9 ma\u00f1ana|http://latin.example/rss.xml"),
               QStringLiteral("Z\u00fcrich|http://zurich.example/rss.xml")};
    QTest::newRow("declared Latin-1")
        << "latin1.opml" << QStringList{QStringLiteral("Gr\u00fcn|http://gruen.example/")};
    QTest::newRow("outlines without xmlUrl come without address; categories not at all")
        << "missing-xmlurl.opml"
        << QStringList{"A web page|",
                       "Home page only|",
                       "Empty address|",
                       "Blank address|",
                       "Empty category|",
                       "Kept|https://kept.example/feed",
                       "|https://nameless.example/feed"};
    QTest::newRow("entities and character references")
        << "entities.opml"
        << QStringList{"Rock & Roll|https://music.example/feed?a=1&b=2",
                       "<b>Bold</b> \"quoted\" 'single'|https://bold.example/feed",
                       "Tab\tand\nline|https://control.example/feed",
                       "Harbour & Sons|https://harbour.example/feed",
                       QStringLiteral("Emoji \U0001F600 snow \u2603|https://emoji.example/feed")};
}

// Outlines are compared as "name|address" lines, so a failing row prints the whole list.
void TestOpml::readsWhatReadersWrite()
{
    QFETCH(QString, file);
    QFETCH(QStringList, outlines);
    QCOMPARE(outlineLines(readOpml(opml(file))), outlines);
}

// validName turns any title into a name checkName accepts, or into empty text. Each forbidden or
// control character and a lone surrogate become "_", a leading dot becomes "_", spaces and dots
// are trimmed from the ends, and a device name gets "_" after it, before the first dot. Order
// matters: "lpt9." loses its dot first and then becomes "lpt9_", while "con:" becomes "con_" and
// is then no longer a device name, so it gets no second "_".
void TestOpml::validNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("valid"); // empty: nothing usable is left
    QTest::newRow("valid stays") << "Daily news (2).rss"
                                 << "Daily news (2).rss";
    QTest::newRow("each forbidden character") << "a/b\\c:d*e?f\"g<h>i|j"
                                              << "a_b_c_d_e_f_g_h_i_j";
    QTest::newRow("control characters") << "tab\there\nand\x7f"
                                        << "tab_here_and_";
    QTest::newRow("trailing dots and spaces") << "  news . . .  "
                                              << "news";
    QTest::newRow("forbidden at the end, then trimmed") << "what?"
                                                        << "what_";
    QTest::newRow("leading dot") << ".hidden"
                                 << "_hidden";
    QTest::newRow("dots only") << ". . ."
                               << "";
    QTest::newRow("dot dot") << ".."
                             << "";
    QTest::newRow("spaces only") << "   "
                                 << "";
    QTest::newRow("device name") << "CON"
                                 << "CON_";
    QTest::newRow("device name in other case, extension") << "nul.txt"
                                                          << "nul_.txt";
    QTest::newRow("device name with two extensions") << "Aux.tar.gz"
                                                     << "Aux_.tar.gz";
    QTest::newRow("device name, space before the dot") << "COM1 .rss"
                                                       << "COM1 _.rss";
    QTest::newRow("device name, trailing dot") << "lpt9."
                                               << "lpt9_";
    QTest::newRow("device name, superscript digit")
        << QStringLiteral("COM\u00b9") << QStringLiteral("COM\u00b9_");
    QTest::newRow("console device") << "CONOUT$"
                                    << "CONOUT$_";
    QTest::newRow("longer than a device name") << "console"
                                               << "console";
    QTest::newRow("device name after a forbidden character") << "con:"
                                                             << "con_";
    QTest::newRow("lone surrogate") << QStringLiteral("a") + QChar(0xD800) + u'b' << "a_b";
    // Names are cut to 255 UTF-8 bytes at a character boundary: 127 letters U+00E9 make 254 bytes,
    // and a 128th would make 256. In the next row, 253 letters plus a four-byte emoji make 257
    // bytes, so the surrogate pair is dropped whole. In the last row, the cut at 255 bytes leaves
    // 250 "a", four spaces and a dot, which trimming then removes.
    QTest::newRow("too long: cut at a character")
        << QString(300, QChar(0xE9)) << QString(127, QChar(0xE9));
    QTest::newRow("too long: a pair is not split")
        << QString(253, u'a') + QStringLiteral("\U0001F600") << QString(253, u'a');
    QTest::newRow("too long: cut, then trimmed")
        << QString(250, u'a') + QStringLiteral("    .bbbbbbbb") << QString(250, u'a');
}

void TestOpml::validNames()
{
    QFETCH(QString, name);
    QFETCH(QString, valid);
    const QString made = Subscriptions::validName(name);
    QCOMPARE(made, valid);
    // A non-empty result is also checked by FeedStore::checkName, so every made name is one the
    // store accepts. Empty text has its own NameCheck and is not checked.
    if (!valid.isEmpty())
        QCOMPARE(FeedStore::checkName(made), FeedStore::NameCheck::Valid);
}

// Each row gives the feed folder before, the outlines, the folder after, and the three counts. The
// folder lists use "name=content" and the outlines use "name|address".
void TestOpml::importRules_data()
{
    QTest::addColumn<QStringList>("before");   // the feed folder
    QTest::addColumn<QStringList>("outlines"); // "name|address"
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QList<int>>("counts"); // added, already there, unusable
    // Addresses are trimmed before they are saved, and each file gets one line ending in CR LF.
    QTest::newRow("into an empty folder")
        << QStringList{} << QStringList{"a|https://a.example/", "b|  https://b.example/  "}
        << QStringList{"a=https://a.example/\r\n", "b=https://b.example/\r\n"}
        << QList<int>{2, 0, 0};
    // Names clash ignoring letter case, and a clash appends " (n)" to the whole name with the
    // lowest free n. "News" meets news and becomes "News (2)"; "news" then finds (2) taken and
    // gets (3); "NEWS (2)" meets "News (2)" and becomes "NEWS (2) (2)".
    QTest::newRow("name taken, other address: numbered, ignoring case")
        << QStringList{"news=https://1.example/\r\n"}
        << QStringList{"News|https://2.example/", "news|https://3.example/",
                       "NEWS (2)|https://4.example/"}
        << QStringList{"news=https://1.example/\r\n", "News (2)=https://2.example/\r\n",
                       "news (3)=https://3.example/\r\n", "NEWS (2) (2)=https://4.example/\r\n"}
        << QList<int>{3, 0, 0};
    QTest::newRow("address saved under any name: skipped")
        << QStringList{"news=  https://1.example/  \r\n", "other=https://2.example/\r\n"}
        << QStringList{"news|https://1.example/", "Renamed|https://1.example/",
                       "other|https://2.example/"}
        << QStringList{"news=  https://1.example/  \r\n", "other=https://2.example/\r\n"}
        << QList<int>{0, 3, 0};
    // As an export lists a feed saved under two names; only an outline repeated whole is left.
    QTest::newRow("one address under two names in the document: both")
        << QStringList{}
        << QStringList{"a|https://a.example/", "b|https://a.example/", "A|https://a.example/"}
        << QStringList{"a=https://a.example/\r\n", "b=https://a.example/\r\n"}
        << QList<int>{2, 1, 0};
    // The same name with two addresses is not a repeat, so the second outline gets " (2)".
    QTest::newRow("a name twice with two addresses: numbered")
        << QStringList{} << QStringList{"a|https://a.example/", "a|https://b.example/"}
        << QStringList{"a=https://a.example/\r\n", "a (2)=https://b.example/\r\n"}
        << QList<int>{2, 0, 0};
    // i = 1 expects "same", i = 2 expects "same (2)", and so on up to "same (4000)". Each outline
    // has its own address, so none is skipped.
    QStringList same;
    QStringList numbered;
    for (int i = 1; i <= 4000; ++i) {
        same.append(QStringLiteral("same|https://%1.example/").arg(i));
        numbered.append(QStringLiteral("same%1=https://%2.example/\r\n")
                            .arg(i == 1 ? QString() : QStringLiteral(" (%1)").arg(i))
                            .arg(i));
    }
    QTest::newRow("4,000 outlines of one name")
        << QStringList{} << same << numbered << QList<int>{4000, 0, 0};
    QTest::newRow("web addresses only; feed links as the web addresses they stand for")
        << QStringList{}
        << QStringList{"file|file:///etc/passwd",   "path|/etc/passwd",
                       "js|javascript:alert(1)",    "ftp|ftp://f.example/rss",
                       "bare|example.com/rss",      "feed link to a file|feed:file:///etc/passwd",
                       "feed|feed://f.example/rss", "feed https|FEED:https://s.example/rss",
                       "upper|HTTPS://u.example/"}
        << QStringList{"feed=http://f.example/rss\r\n", "feed https=https://s.example/rss\r\n",
                       "upper=HTTPS://u.example/\r\n"}
        << QList<int>{3, 0, 6};
    const QString longest = "https://l.example/" + QString(FeedStore::MaxAddressBytes - 18, u'x');
    QTest::newRow("addresses a feed file can give back, and one it cannot")
        << QStringList{} << QStringList{"longest|" + longest, "longer|" + longest + u'y'}
        << QStringList{"longest=" + longest + "\r\n"} << QList<int>{1, 0, 1};
    // "sub" clashes with the folder Sub ignoring case and gets " (2)". ".hidden" is made
    // "_hidden", and the later "_hidden" outline then clashes with that new file.
    QTest::newRow("names of a folder and a hidden file are taken")
        << QStringList{"Sub/", ".hidden=https://h.example/\r\n"}
        << QStringList{"sub|https://1.example/", ".hidden|https://2.example/",
                       "_hidden|https://3.example/"}
        << QStringList{".hidden=https://h.example/\r\n", "Sub/", "sub (2)=https://1.example/\r\n",
                       "_hidden=https://2.example/\r\n", "_hidden (2)=https://3.example/\r\n"}
        << QList<int>{3, 0, 0};
    // Names are made valid before the clash check, so "a/b" becomes "a_b", meets the saved a_b and
    // gets " (2)".
    QTest::newRow("names made valid, then numbered")
        << QStringList{"a_b=https://0.example/\r\n"}
        << QStringList{"a/b|https://1.example/", "trailing. . |https://2.example/",
                       "CON|https://3.example/", "nul.txt|https://4.example/"}
        << QStringList{"a_b=https://0.example/\r\n", "a_b (2)=https://1.example/\r\n",
                       "trailing=https://2.example/\r\n", "CON_=https://3.example/\r\n",
                       "nul_.txt=https://4.example/\r\n"}
        << QList<int>{4, 0, 0};
    // The clashing 255-byte name is cut to 251 letters before " (2)" is added, so it ends at 255
    // bytes again.
    QTest::newRow("a numbered name keeps to the length limit")
        << QStringList{QString(255, u'x') + QStringLiteral("=https://1.example/\r\n")}
        << QStringList{QString(255, u'X') + QStringLiteral("|https://2.example/")}
        << QStringList{QString(255, u'x') + QStringLiteral("=https://1.example/\r\n"),
                       QString(251, u'X') + QStringLiteral(" (2)=https://2.example/\r\n")}
        << QList<int>{1, 0, 0};
    // An empty name, no address, a name that validName empties (".."), and an address with a line
    // break: all four are unusable.
    QTest::newRow("unusable outlines")
        << QStringList{}
        << QStringList{"|https://1.example/", "no address|", "..|https://2.example/",
                       "line break|https://3.example/\nhttps://4.example/"}
        << QStringList{} << QList<int>{0, 0, 4};
    // Existing files are neither rewritten nor reused, even the empty "b", and a different address
    // still gets a numbered name.
    QTest::newRow("existing files stay as they are")
        << QStringList{"a=https://old.example/\r\nsecond line\r\n", "b="}
        << QStringList{"a|https://new.example/", "b|https://b.example/"}
        << QStringList{"a=https://old.example/\r\nsecond line\r\n",
                       "b=", "a (2)=https://new.example/\r\n", "b (2)=https://b.example/\r\n"}
        << QList<int>{2, 0, 0};
}

void TestOpml::importRules()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, outlines);
    QFETCH(QStringList, after);
    QFETCH(QList<int>, counts);
    TestRoot root;
    // The "before" entries are written into the feed folder first; the outlines go straight to
    // importOutlines, with no file read.
    root.writeFeedFolder(before);

    const Subscriptions::ImportReport report =
        Subscriptions(root.root()).importOutlines(outlinesOf(outlines));

    // sorted puts the expected list in the order that feedFolderState gives.
    QCOMPARE(root.feedFolderState(), sorted(after));
    QCOMPARE((QList<int>{int(report.added.size()), int(report.alreadySaved.size()),
                         int(report.unusable.size())}),
             counts);
    // stoppedBy stays empty in every row, since no import here ends early.
    QVERIFY(report.stoppedBy.isEmpty());
}

// These are the same fixtures as in readsWhatReadersWrite, now imported from file, so reading and
// the name rules act together. "<", ">", '"', tab and line break become "_" while "&" and "'"
// stay. Of missing-xmlurl.opml, only the one outline with both a name and an address is saved.
void TestOpml::importsFixtures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("nested categories")
        << "nested-categories.opml"
        << QStringList{"Uncategorised feed=https://one.example/feed.xml\r\n",
                       "World=https://news.example/world.rss\r\n",
                       "Harbour=https://harbour.example/atom\r\n",
                       "Science=https://science.example/rss\r\n",
                       "Podcasts=https://pods.example/all.xml\r\n",
                       "Night sky=https://sky.example/podcast\r\n",
                       "Last=https://last.example/feed\r\n"};
    QTest::newRow("entities in names")
        << "entities.opml"
        << QStringList{
               "Rock & Roll=https://music.example/feed?a=1&b=2\r\n",
               "_b_Bold__b_ _quoted_ 'single'=https://bold.example/feed\r\n",
               "Tab_and_line=https://control.example/feed\r\n",
               "Harbour & Sons=https://harbour.example/feed\r\n",
               QStringLiteral("Emoji \U0001F600 snow \u2603=https://emoji.example/feed\r\n")};
    QTest::newRow("missing xmlUrl")
        << "missing-xmlurl.opml" << QStringList{"Kept=https://kept.example/feed\r\n"};
}

void TestOpml::importsFixtures()
{
    QFETCH(QString, file);
    QFETCH(QStringList, after);
    TestRoot root;
    // The fresh root has no feed folder, and the files that appear show that importFile makes it.
    const Subscriptions::ImportReport report = Subscriptions(root.root()).importFile(opml(file));
    QCOMPARE(root.feedFolderState(), sorted(after));
    // Every file in the folder counts as added.
    QCOMPARE(report.added.size(), after.size());
}

// Six outlines go in. Fresh is added as is, "a/b" is saved as a_b, and "news" meets News and is
// saved as "news (2)". "Old news" repeats News's address, "Links" has no address, and the last has
// no name. The added count of 3 includes the two renamed ones, but only renamed ones are listed,
// and a nameless outline is listed by its address.
void TestOpml::reportSaysWhatAndWhy()
{
    TestRoot root;
    root.writeFeedFolder({"News=https://1.example/\r\n"});
    const Subscriptions::ImportReport report =
        Subscriptions(root.root())
            .importOutlines(outlinesOf({"Fresh|https://2.example/", "a/b|https://3.example/",
                                        "news|https://4.example/", "Old news|https://1.example/",
                                        "Links|", "|https://5.example/"}));
    QCOMPARE(Subscriptions::reportText(report),
             QStringLiteral("3 feeds added, 1 skipped as already there, 2 skipped as unusable.\n"
                            "Saved under another name:\n"
                            "  a/b: saved as a_b\n"
                            "  news: saved as news (2)\n"
                            "Already there:\n"
                            "  Old news: saved as News\n"
                            "Unusable:\n"
                            "  Links: no feed address\n"
                            "  https://5.example/: no name\n"));
    // With a limit of 1, each list shows its first item and "… and N more" for the rest; the
    // single "Already there" item needs no such tail.
    QCOMPARE(Subscriptions::reportText(report, 1),
             QStringLiteral("3 feeds added, 1 skipped as already there, 2 skipped as unusable.\n"
                            "Saved under another name:\n"
                            "  a/b: saved as a_b\n"
                            "  \u2026 and 1 more\n"
                            "Already there:\n"
                            "  Old news: saved as News\n"
                            "Unusable:\n"
                            "  Links: no feed address\n"
                            "  \u2026 and 1 more\n"));
    // An empty report gives the summary line alone.
    QCOMPARE(Subscriptions::reportText({}),
             QStringLiteral("0 feeds added, 0 skipped as already there, 0 skipped as unusable.\n"));
}

// 1000 feeds in 100 categories are imported and listed in number order, then imported again. The
// second time, each outline is already saved and the folder stays the same.
void TestOpml::importsThousandOutlines()
{
    TestRoot root;
    root.write(QStringLiteral("many.opml"), manyOutlines(1000));
    const Subscriptions subscriptions(root.root());

    const Subscriptions::ImportReport first =
        subscriptions.importFile(root.path(QStringLiteral("many.opml")));
    QCOMPARE(first.added.size(), 1000);
    const QStringList names = FeedStore(root.root()).names();
    QCOMPARE(names.size(), 1000);
    QCOMPARE(names.first(), QStringLiteral("Feed 0000"));
    QCOMPARE(names.last(), QStringLiteral("Feed 0999"));
    QCOMPARE(root.read(QStringLiteral("RSS/Feed 0421")),
             QByteArray("https://feeds.example/0421.xml\r\n"));

    const QStringList state = root.feedFolderState();
    const Subscriptions::ImportReport again =
        subscriptions.importFile(root.path(QStringLiteral("many.opml")));
    QCOMPARE(again.alreadySaved.size(), 1000);
    QCOMPARE(root.feedFolderState(), state);
}

// Each row's reason must appear in the error text. The entity row nests seven levels, each
// referencing the level below 16 times, so "&g;" would stand for 16^6 copies of the first entity's
// text. It must be refused with the same reason as broken XML rather than expanded.
void TestOpml::refusesWhatIsNoOpml_data()
{
    QTest::addColumn<QByteArray>("content"); // null: the file is missing
    QTest::addColumn<QString>("reason");
    QTest::newRow("an RSS feed") << readFile(testData(QStringLiteral("feeds/three-items.xml")))
                                 << "not an OPML document";
    QTest::newRow("no body") << readFile(opml(QStringLiteral("no-body.opml")))
                             << "not an OPML document";
    QTest::newRow("not well-formed")
        << QByteArray("<opml version=\"2.0\"><body><outline text=\"a\" xmlUrl=\"https://a/\">"
                      "</body></opml>")
        << "not well-formed";
    QTest::newRow("empty file") << QByteArray("") << "empty";
    QTest::newRow("missing file") << QByteArray() << "no such file";
    QTest::newRow("entity expansion bomb")
        << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE opml [\n"
                      "<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">\n"
                      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n"
                      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
                      "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">\n"
                      "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">\n"
                      "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">\n"
                      "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">\n"
                      "]>\n<opml version=\"2.0\"><body>"
                      "<outline text=\"&g;\" xmlUrl=\"https://bomb.example/\"/></body></opml>")
        << "not well-formed";
}

void TestOpml::refusesWhatIsNoOpml()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    TestRoot root;
    root.writeFeedFolder({"a=https://a.example/\r\n"});
    // The path is made even when no file is written, so the missing-file row imports a path that
    // does not exist.
    const QString path = root.path(QStringLiteral("in.opml"));
    if (!content.isNull())
        root.write(QStringLiteral("in.opml"), content);

    try {
        Subscriptions(root.root()).importFile(path);
        // Reached only if importFile returned, which counts as a failure in every row.
        QFAIL("imported");
    } catch (const OperationFailed& failure) {
        // The error text must name both the reason and the file.
        QVERIFY2(failure.why().contains(reason), qPrintable(failure.why()));
        QVERIFY2(failure.why().contains(path), qPrintable(failure.why()));
    }
    // A refused document leaves the existing feed untouched and adds nothing.
    QCOMPARE(root.feedFolderState(), QStringList{"a=https://a.example/\r\n"});
}

// The document declares an external DTD, an external entity for a local file, one for an HTTP
// address on the loopback server, and a parameter entity used inside the internal subset. Whether
// the import succeeds or is refused, neither the file's text nor the server's answer may appear
// anywhere, and the server must receive no request.
void TestOpml::readsNoExternalEntity()
{
    LoopbackHttpServer server;
    server.answer(QStringLiteral("/x"), QByteArray("LEAKED-OVER-HTTP"));
    TestRoot root;
    root.write(QStringLiteral("secret.txt"), "TOP-SECRET");
    const QString secret = QUrl::fromLocalFile(root.path(QStringLiteral("secret.txt"))).toString();
    const QString document =
        QStringLiteral("<?xml version=\"1.0\"?>\n"
                       "<!DOCTYPE opml SYSTEM \"%2/dtd\" [\n"
                       "  <!ENTITY secret SYSTEM \"%1\">\n"
                       "  <!ENTITY remote SYSTEM \"%2/x\">\n"
                       "  <!ENTITY % parameter SYSTEM \"%2/parameter\">\n"
                       "  %parameter;\n"
                       "]>\n"
                       "<opml version=\"2.0\"><body>\n"
                       "  <outline text=\"file &secret;\" xmlUrl=\"https://a.example/\"/>\n"
                       "  <outline text=\"http &remote;\" xmlUrl=\"https://b.example/&remote;\"/>\n"
                       "</body></opml>\n")
            .arg(secret, server.base());
    root.write(QStringLiteral("probe.opml"), document.toUtf8());

    // Either outcome is accepted: the report text or the error text is kept and searched below.
    QString outcome;
    try {
        outcome = Subscriptions::reportText(
            Subscriptions(root.root()).importFile(root.path(QStringLiteral("probe.opml"))));
    } catch (const OperationFailed& failure) {
        outcome = failure.why();
    }
    // A connection the parser had made would be waiting here to be answered.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // No request of any kind reached the server.
    QCOMPARE(server.requests(), QStringList{});
    // The outcome and every saved file's name and content are searched together.
    const QString everything = outcome + root.feedFolderState().join(u'\n');
    QVERIFY2(!everything.contains(QLatin1StringView("TOP-SECRET")), qPrintable(everything));
    QVERIFY2(!everything.contains(QLatin1StringView("LEAKED")), qPrintable(everything));
}

void TestOpml::exportsTheList()
{
    TestRoot root;
    // A hidden file and a folder sit beside three feeds, and only the three feeds are listed.
    root.writeFeedFolder({"beta=https://b.example/?x=1&y=<2>\r\n", "Alpha=https://a.example/\r\n",
                          QStringLiteral("Caf\u00e9 \"Rock\" & 'Roll'=https://c.example/\r\n"),
                          "Sub/", ".hidden=https://h.example/\r\n"});
    // A fixed time makes the dateCreated line predictable, written as day, month name, year, time
    // and "+0000".
    const Subscriptions::Export result =
        Subscriptions(root.root()).exportFeeds(QDateTime(QDate(2026, 3, 2), QTime(9, 15), Qt::UTC));
    QCOMPARE(result.feeds, 3);
    QCOMPARE(result.skipped.size(), 0);
    // Outlines come in name order ignoring letter case, and text and title both hold the name.
    // "&", "<", ">" and '"' are escaped while "'" is not, and the address is the file's first line
    // without its CR LF.
    QCOMPARE(
        QString::fromUtf8(result.document),
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<opml version=\"2.0\">\n"
                       "  <head>\n"
                       "    <title>Tarnel RSS subscriptions</title>\n"
                       "    <dateCreated>02 Mar 2026 09:15:00 +0000</dateCreated>\n"
                       "  </head>\n"
                       "  <body>\n"
                       "    <outline type=\"rss\" text=\"Alpha\" title=\"Alpha\" "
                       "xmlUrl=\"https://a.example/\"/>\n"
                       "    <outline type=\"rss\" text=\"beta\" title=\"beta\" "
                       "xmlUrl=\"https://b.example/?x=1&amp;y=&lt;2&gt;\"/>\n"
                       "    <outline type=\"rss\" text=\"Caf\u00e9 &quot;Rock&quot; &amp; 'Roll'\" "
                       "title=\"Caf\u00e9 &quot;Rock&quot; &amp; 'Roll'\" "
                       "xmlUrl=\"https://c.example/\"/>\n"
                       "  </body>\n"
                       "</opml>\n"));
}

void TestOpml::exportLeavesOutWhatItCannotList()
{
    TestRoot root;
    // No feed folder yet: an empty list.
    const Subscriptions::Export none = Subscriptions(root.root()).exportFeeds();
    QCOMPARE(none.feeds, 0);
    QVERIFY(none.document.contains("<body/>"));

    // Besides one good feed, the folder holds an empty file, a file whose only line is empty, and
    // an address containing the control character 0x01.
    root.writeFeedFolder({"good=https://g.example/\r\n", "empty=", "blank=\r\n",
                          "control=https://c.example/\x01\r\n"});
    const Subscriptions::Export result = Subscriptions(root.root()).exportFeeds();
    QCOMPARE(result.feeds, 1);
    QStringList why;
    for (const Subscriptions::Skipped& s : result.skipped)
        why.append(s.name + QStringLiteral(": ") + s.why);
    // The three skipped feeds come in name order (blank, control, empty), each with its own
    // reason.
    QCOMPARE(why.size(), 3);
    QCOMPARE(why[0], QStringLiteral("blank: no address"));
    QVERIFY2(why[1].startsWith(QLatin1StringView("control: holds characters")), qPrintable(why[1]));
    QVERIFY2(why[2].startsWith(QLatin1StringView("empty: ")) && why[2].endsWith(u"is empty"),
             qPrintable(why[2]));
    // skippedText gives four line breaks for these three skipped feeds.
    QCOMPARE(Subscriptions::skippedText(result.skipped).count(u'\n'), 4);
}

void TestOpml::roundTripGivesTheSameFolder()
{
    TestRoot from;
    // The folder holds an address with a tab, a name already in " (2)" form, one address under two
    // names, and a name of spaces only.
    from.writeFeedFolder(
        {"Daily news=https://news.example/feed.xml\r\n", "weekly.rss=http://w.example/\r\n",
         QStringLiteral("Caf\u00e9 & 'Bar' \U0001F600=https://c.example/?a=1&b=\"2\"\r\n"),
         "x (2)=https://x.example/\r\n", "tabbed=https://t.example/a\tb\r\n",
         "Also the news=https://news.example/feed.xml\r\n", "   =https://spaces.example/\r\n"});
    // The name of spaces only is no name the save dialog gives; everything else comes back.
    const QStringList expected = [&] {
        // Entries are "name=content", so the one starting with a space is the spaces-only name;
        // validName empties it on import, which makes it unusable.
        QStringList state = from.feedFolderState();
        state.removeIf([](const QString& entry) { return entry.startsWith(u' '); });
        return state;
    }();
    TestRoot to;
    const QString path = to.path(QStringLiteral("subscriptions.opml"));
    // Exports to a file, then imports that file into a second, empty root.
    Subscriptions(from.root()).exportToFile(path);
    const Subscriptions::ImportReport report = Subscriptions(to.root()).importFile(path);
    QCOMPARE(to.feedFolderState(), expected);
    // Six feeds are added, and the spaces-only name is the one unusable outline. The " (2)" name
    // and both names of the shared address come back unchanged.
    QCOMPARE(report.added.size(), 6);
    QCOMPARE(report.unusable.size(), 1);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication.
QTEST_GUILESS_MAIN(TestOpml)
#include "tst_opml.moc"
