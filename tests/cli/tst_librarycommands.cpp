// tarnel-feed's saved-feed commands, run as a separate program: the dialogs' rules and words,
// exit 3 for a refusal, and the whole feed folder compared after each command.

#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

namespace {

// The outcome of one program run. exitCode stays -1 until tarnelFeed fills it in.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Starts the program with --root set and waits up to 60 seconds. On a timeout it kills the process
// and still reads the exit code and both outputs.
Run tarnelFeed(const QString& root, const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(TARNEL_FEED), QStringList{QStringLiteral("--root"), root} + args);
    if (!p.waitForFinished(60000))
        p.kill();
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

// Sorts a copy, so expected listings are in the same order as the sorted listing they are compared
// with.
QStringList sorted(QStringList lines)
{
    lines.sort();
    return lines;
}

QStringList replaced(QStringList lines, const QString& from, const QString& to)
{
    for (QString& line : lines) {
        if (line.startsWith(from + u'='))
            line = to + line.mid(from.size());
    }
    return sorted(lines);
}

// Only the whole name followed by '=' matches, so removing "news" would leave a "newsletter="
// line.
QStringList without(QStringList lines, const QString& name)
{
    lines.removeIf([&](const QString& line) { return line.startsWith(name + u'='); });
    return lines;
}

// The feed folder each command of the table meets. Two names on disk that are no valid text
// show alike, as "a\uFFFDb".
void writeBefore(const TestRoot& root)
{
    // "Sub/" is a folder and ".hidden" is a hidden file. Neither is a feed. byTheDialogsRules
    // makes "locked" read-only.
    root.writeFeedFolder({"news=https://1.example/\r\n", "Sub/", ".hidden=https://h.example/\r\n",
                          "locked=https://l.example/\r\n"});
    // The name is split into two literals so that the b does not join the \x escape.
    root.writeRaw(QStringLiteral("RSS"),
                  "a\xff"
                  "b",
                  "https://ff.example/\r\n");
    root.writeRaw(QStringLiteral("RSS"),
                  "a\xfe"
                  "b",
                  "https://fe.example/\r\n");
}

// These are the dialogs' exact messages. byTheDialogsRules compares the whole stderr line, so
// wording and case must match.
const QString Blank = QStringLiteral("Warning: File Name must not be blank!");
const QString Bad = QStringLiteral("Bad file name, please choose another name!");
const QString Exists = QStringLiteral("File already exists, Please choose another name!");

} // namespace

class TestLibraryCommands : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void byTheDialogsRules_data();
    void byTheDialogsRules();
    void listsSavedFeeds();
    void importsAndExports();
    void importRefusesWhatIsNoOpml();
};

void TestLibraryCommands::byTheDialogsRules_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error"); // the line on stderr; "%1" is the data root
    // The expected feed folder listing after the command. Refused commands expect before,
    // unchanged.
    QTest::addColumn<QStringList>("after");
    // Taken from a scratch root built by writeBefore, the same way each row's root is built.
    const QStringList before = [] {
        TestRoot root;
        writeBefore(root);
        return root.feedFolderState();
    }();
    const QString longest = "https://2.example/" + QString(65535 - 18, u'x');

    // Spaces around the name are trimmed before saving.
    QTest::newRow("save, spaces around the name")
        << QStringList{"--save", "  daily  ", "https://2.example/"} << 0 << QString()
        << sorted(before + QStringList{"daily=https://2.example/\r\n"});
    QTest::newRow("save, address trimmed, extension kept")
        << QStringList{"--save", "weekly.rss", "  https://2.example/  "} << 0 << QString()
        << sorted(before + QStringList{"weekly.rss=https://2.example/\r\n"});
    QTest::newRow("save, blank name")
        << QStringList{"--save", "   ", "https://2.example/"} << 3 << Blank << before;
    // Names compare without case, so NEWS clashes with news.
    QTest::newRow("save, name taken in other case")
        << QStringList{"--save", "NEWS", "https://2.example/"} << 3 << Exists << before;
    // A hidden file also makes its name taken, again ignoring case.
    QTest::newRow("save, name of a hidden file")
        << QStringList{"--save", ".HIDDEN", "https://2.example/"} << 3 << Exists << before;
    QTest::newRow("save, name of a folder")
        << QStringList{"--save", "sub", "https://2.example/"} << 3
        << "something that is no feed is named sub" << before;
    // Each name is refused with Bad and leaves the folder as it was. Row titles use at most 20
    // characters, so the 256-character name gets a short title.
    for (const QString& hostile :
         {QStringLiteral("a*b"), QStringLiteral("what?"), QStringLiteral("x/y"),
          QStringLiteral("../escape"), QStringLiteral("../../tarnel-rss.conf"),
          QStringLiteral(".."), QStringLiteral("."), QStringLiteral(".new"),
          QStringLiteral("c:news"), QStringLiteral("<b>"), QStringLiteral("a|b"),
          QStringLiteral("back\\slash"), QStringLiteral("quote\"d"), QStringLiteral("tab\tname"),
          QStringLiteral("line\nbreak"), QString(256, u'n')})
        QTest::addRow("save, bad name %s", qPrintable(hostile.left(20)))
            << QStringList{"--save", hostile, "https://2.example/"} << 3 << Bad << before;
    // A missing argument is a usage error, exit 1, not a refusal with exit 3.
    QTest::newRow("save without address")
        << QStringList{"--save", "x"} << 1 << "give --save NAME ADDRESS" << before;
    // The address is the first line of the file; it must come back as it was saved.
    QTest::newRow("save, a line break in the address")
        << QStringList{"--save", "x", "https://2.example/\nhttps://3.example/"} << 3
        << "the address holds a line break" << before;
    // A lone carriage return counts as a line break as well.
    QTest::newRow("save, a carriage return in the address")
        << QStringList{"--save", "x", "https://2.example/\r"} << 3
        << "the address holds a line break" << before;
    QTest::newRow("save, the longest address")
        << QStringList{"--save", "x", longest} << 0 << QString()
        << sorted(before + QStringList{"x=" + longest + "\r\n"});
    // One character past the limit is refused, and nothing is written.
    QTest::newRow("save, an address too long to read back")
        << QStringList{"--save", "x", longest + u'x'} << 3
        << "the address is longer than 65,535 bytes" << before;

    // The new name is trimmed like a saved name. Only the name changes, and the address stays.
    QTest::newRow("rename") << QStringList{"--rename", "news", "  daily  "} << 0 << QString()
                            << replaced(before, "news", "daily");
    // Changing only the case of the feed's own name is not a clash.
    QTest::newRow("rename, own name in other case")
        << QStringList{"--rename", "news", "NEWS"} << 0 << QString()
        << replaced(before, "news", "NEWS");
    // The old name is found without regard to case, and the file news is the one renamed.
    QTest::newRow("rename, old name typed in other case")
        << QStringList{"--rename", "NeWs", "daily"} << 0 << QString()
        << replaced(before, "news", "daily");
    QTest::newRow("rename onto another feed")
        << QStringList{"--rename", "news", "locked"} << 3 << Exists << before;
    QTest::newRow("rename onto another feed in other case")
        << QStringList{"--rename", "news", "LOCKED"} << 3 << Exists << before;
    QTest::newRow("rename onto a folder")
        << QStringList{"--rename", "news", "sub"} << 3 << Exists << before;
    // Renaming onto .hidden is refused as Bad, while saving .HIDDEN above is refused as Exists.
    QTest::newRow("rename onto a hidden file")
        << QStringList{"--rename", "news", ".hidden"} << 3 << Bad << before;
    QTest::newRow("rename to a bad name")
        << QStringList{"--rename", "news", "a?b"} << 3 << Bad << before;
    QTest::newRow("rename out of the folder")
        << QStringList{"--rename", "news", "../news"} << 3 << Bad << before;
    // A blank new name gets its own message, not the Blank warning used by save.
    QTest::newRow("rename to a blank name")
        << QStringList{"--rename", "news", "   "} << 3 << "no feed name given" << before;
    QTest::newRow("rename a missing feed")
        << QStringList{"--rename", "gone", "x"} << 3 << "no such feed: gone" << before;
    // Folders and hidden files are not feeds, so rename and delete report them as unknown names.
    QTest::newRow("rename a folder")
        << QStringList{"--rename", "Sub", "x"} << 3 << "no such feed: Sub" << before;
    QTest::newRow("rename a hidden file")
        << QStringList{"--rename", ".hidden", "x"} << 3 << "no such feed: .hidden" << before;
    // Both raw names show as this text, so the name picks neither. Both files stay.
    QTest::newRow("rename a name that shows for two feeds")
        << QStringList{"--rename", "a\uFFFDb", "x"} << 3 << "several feeds show this name: a\uFFFDb"
        << before;
    QTest::newRow("rename without new name")
        << QStringList{"--rename", "news"} << 1 << "give --rename OLD NEW" << before;

    QTest::newRow("delete") << QStringList{"--delete", "news"} << 0 << QString()
                            << without(before, "news");
    QTest::newRow("delete, name typed in other case")
        << QStringList{"--delete", "NEWS"} << 0 << QString() << without(before, "news");
    // byTheDialogsRules replaces %1 with the data root and makes locked read-only before running.
    QTest::newRow("delete a read-only feed") << QStringList{"--delete", "locked"} << 3
                                             << "%1/RSS/locked is missing or read-only" << before;
    QTest::newRow("delete a missing feed")
        << QStringList{"--delete", "gone"} << 3 << "no such feed: gone" << before;
    QTest::newRow("delete a folder")
        << QStringList{"--delete", "Sub"} << 3 << "no such feed: Sub" << before;
    // A path leading out of the feed folder is only an unknown name. The config file it points at
    // stays untouched.
    QTest::newRow("delete outside the folder") << QStringList{"--delete", "../tarnel-rss.conf"} << 3
                                               << "no such feed: ../tarnel-rss.conf" << before;

    QTest::newRow("delete a name that shows for two feeds")
        << QStringList{"--delete", "a\uFFFDb"} << 3 << "several feeds show this name: a\uFFFDb"
        << before;

    // Listing and deleting in one call is a usage error, exit 1.
    QTest::newRow("two commands at once") << QStringList{"--saved", "--delete", "news"} << 1
                                          << "give one saved-feed command at a time" << before;
}

// Each row starts from a fresh root holding the before folder, a config file and a read-only
// RSS/locked. It then compares the exit code, the whole stderr line, an empty stdout, and the feed
// folder afterwards.
void TestLibraryCommands::byTheDialogsRules()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    QFETCH(QStringList, after);
    TestRoot root;
    writeBefore(root);
    // The only file outside RSS. The final check requires it to be unchanged, and the
    // "../tarnel-rss.conf" rows aim at it.
    root.write(QStringLiteral("tarnel-rss.conf"), "[weather]\n");
    // Leaves read permission only, so delete must fail on this file.
    QVERIFY(QFile::setPermissions(root.path(QStringLiteral("RSS/locked")),
                                  QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    const QString rootDir = root.root().root();

    const Run r = tarnelFeed(rootDir, args);

    QCOMPARE(r.exitCode, exitCode);
    // An empty error column means stderr must be empty. Otherwise it is one line: the program
    // prefix, the message with %1 filled in, and a newline.
    QCOMPARE(QString::fromUtf8(r.err),
             error.isEmpty() ? QString()
                             : QStringLiteral("tarnel-feed: ") +
                                   error.replace(QStringLiteral("%1"), rootDir) + u'\n');
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(root.feedFolderState(), sorted(after));
    // Nothing beside the feed folder is touched.
    QCOMPARE(folderState(rootDir).filter(QRegularExpression(QStringLiteral("^(?!RSS/)"))),
             QStringList{"tarnel-rss.conf=[weather]\n"});
}

// --saved on a data root that does not exist yet gives exit 0 and empty output, and creates
// nothing.
void TestLibraryCommands::listsSavedFeeds()
{
    TestRoot root;
    const QString missing = root.path(QStringLiteral("not-yet"));
    const Run none = tarnelFeed(missing, {QStringLiteral("--saved")});
    QCOMPARE(none.exitCode, 0);
    QCOMPARE(none.out, QByteArray());
    QVERIFY(!QFileInfo::exists(missing)); // listing creates nothing

    // Listing rules: names sorted without case, the address trimmed, only the first line used, an
    // empty file listed with an empty address, and folders and hidden files skipped.
    root.writeFeedFolder({"beta=https://b.example/\r\n", "Alpha=  https://a.example/  \r\nmore\r\n",
                          "empty=", QStringLiteral("Caf\u00e9=https://c.example/\r\n"), "Sub/",
                          ".hidden=https://h.example/\r\n"});
    const Run r = tarnelFeed(root.root().root(), {QStringLiteral("--saved")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(QString::fromUtf8(r.out), QStringLiteral("Alpha\thttps://a.example/\n"
                                                      "beta\thttps://b.example/\n"
                                                      "Caf\u00e9\thttps://c.example/\n"
                                                      "empty\t\n"));
    QCOMPARE(r.err, QByteArray());
}

// Exports OPML to a file and to stdout, then compares the two. Next it imports into a new root and
// compares its feed folder with the source. Last it imports a file that clashes with what is
// already there.
void TestLibraryCommands::importsAndExports()
{
    TestRoot from;
    // A name with a space, an ampersand, quotes and a non-ASCII letter, and an address with a
    // query string, must survive export and import unchanged.
    from.writeFeedFolder({"Daily news=https://news.example/feed.xml\r\n",
                          "weekly.rss=http://w.example/?a=1&b=2\r\n",
                          QStringLiteral("Caf\u00e9 & 'Bar'=https://c.example/\r\n")});
    const QString file = from.path(QStringLiteral("backup.opml"));
    const Run toFile = tarnelFeed(from.root().root(), {QStringLiteral("--export-opml"), file});
    QCOMPARE(toFile.exitCode, 0);
    QCOMPARE(toFile.out, QByteArray());
    QCOMPARE(toFile.err, QByteArray());
    const Run toOut = tarnelFeed(from.root().root(), {QStringLiteral("--export-opml")});
    QCOMPARE(toOut.exitCode, 0);
    // The dateCreated line differs between two exports made at different moments, so it is dropped
    // before comparing.
    const auto withoutDate = [](const QByteArray& document) {
        QList<QByteArray> lines = document.split('\n');
        lines.removeIf([](const QByteArray& line) { return line.contains("<dateCreated>"); });
        return lines;
    };
    QCOMPARE(withoutDate(toOut.out), withoutDate(readFile(file)));
    QVERIFY(toOut.out.contains("<dateCreated>"));

    // Into a data root that does not exist yet.
    TestRoot to;
    const QString fresh = to.path(QStringLiteral("fresh"));
    // The import creates the data root and its RSS folder.
    const Run imported = tarnelFeed(fresh, {QStringLiteral("--import-opml"), file});
    QCOMPARE(imported.exitCode, 0);
    QCOMPARE(imported.out,
             QByteArray("3 feeds added, 0 skipped as already there, 0 skipped as unusable.\n"));
    // The imported feed folder must hold the same names and contents as the source.
    QCOMPARE(folderState(fresh + QStringLiteral("/RSS")), from.feedFolderState());

    // Over a folder with clashes: one address there already, one name taken.
    to.write(QStringLiteral("more.opml"),
             "<opml version=\"1.0\"><body>"
             "<outline text=\"Old news\" xmlUrl=\"https://news.example/feed.xml\"/>"
             "<outline text=\"DAILY NEWS\" xmlUrl=\"https://other.example/\"/>"
             "<outline text=\"Links\"/>"
             "</body></opml>");
    // "Old news" has an address already saved, so it is reported with the name it is saved under.
    // "DAILY NEWS" clashes with "Daily news" without regard to case, so it gets " (2)". "Links"
    // has no xmlUrl, so it is unusable. A count of 1 uses the singular "feed".
    const Run again =
        tarnelFeed(fresh, {QStringLiteral("--import-opml"), to.path(QStringLiteral("more.opml"))});
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(QString::fromUtf8(again.out),
             QStringLiteral("1 feed added, 1 skipped as already there, 1 skipped as unusable.\n"
                            "Saved under another name:\n"
                            "  DAILY NEWS: saved as DAILY NEWS (2)\n"
                            "Already there:\n"
                            "  Old news: saved as Daily news\n"
                            "Unusable:\n"
                            "  Links: no feed address\n"));
    // The renamed copy holds its own address, and the existing feed keeps its own.
    QCOMPARE(readFile(fresh + QStringLiteral("/RSS/DAILY NEWS (2)")),
             QByteArray("https://other.example/\r\n"));
    QCOMPARE(readFile(fresh + QStringLiteral("/RSS/Daily news")),
             QByteArray("https://news.example/feed.xml\r\n"));
}

// A feed file is not OPML. The import exits 2 with one stderr line that names the file and the
// reason, and creates nothing.
void TestLibraryCommands::importRefusesWhatIsNoOpml()
{
    TestRoot root;
    const QString fresh = root.path(QStringLiteral("fresh"));
    const QString feed = testData(QStringLiteral("feeds/three-items.xml"));
    const Run r = tarnelFeed(fresh, {QStringLiteral("--import-opml"), feed});
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(QString::fromUtf8(r.err),
             QStringLiteral("tarnel-feed: cannot read %1: not an OPML document (no opml/body "
                            "element)\n")
                 .arg(feed));
    QVERIFY(!QFileInfo::exists(fresh)); // nothing changed, not even a folder made
}

QTEST_GUILESS_MAIN(TestLibraryCommands)
#include "tst_librarycommands.moc"
