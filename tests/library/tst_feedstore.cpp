// The feed folder and feed files on disk, without any window.

#include "library/FeedStore.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <cerrno>
#include <sys/stat.h>

using NameCheck = FeedStore::NameCheck;
// Registers the NameCheck enum with Qt's meta-type system, so it can be a column type in
// QTest::addColumn and be read back with QFETCH in nameRule.
Q_DECLARE_METATYPE(NameCheck)

namespace {

// Runs `action` and tells which kind of failure it ended in: "bad name", "exists", "other", or
// empty text when it succeeded.
QString failureOf(const std::function<void()>& action)
{
    // The action runs inside the try, so a FeedStore::Failure it throws becomes text here; an
    // exception of any other type is not caught and leaves this helper.
    try {
        action();
    } catch (const FeedStore::Failure& failure) {
        // Each Failure kind maps to one fixed text, and the data rows below spell their expected
        // outcome with these same texts.
        switch (failure.kind()) {
        case FeedStore::Failure::Kind::BlankName:
            return QStringLiteral("blank");
        case FeedStore::Failure::Kind::BadName:
            return QStringLiteral("bad name");
        case FeedStore::Failure::Kind::AlreadyExists:
            return QStringLiteral("exists");
        case FeedStore::Failure::Kind::Other:
            return QStringLiteral("other");
        }
    }
    // Reached only when the action returned without throwing; the empty QString stands for
    // success, which rows write as an empty string.
    return {};
}

} // namespace

// Each slot with a matching _data slot runs once per row of that table, and the others run once.
// Every case builds its own TestRoot and a FeedStore on it, so no case sees another's files.
class TestFeedStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void nameRule_data();
    void nameRule();
    void namesOnDiskKeepWorking();
    void displayName_data();
    void displayName();
    void entriesMapBackByBytes();
    void readAddress_data();
    void readAddress();
    void listsRegularFilesInNameOrder();
    void ensureFolder_data();
    void ensureFolder();
    void createWritesOneLine_data();
    void createWritesOneLine();
    void createNeverReplaces_data();
    void createNeverReplaces();
    void rename_data();
    void rename();
    void moveRefusesExistingTarget();
    void remove_data();
    void remove();
};

// checkName refuses the characters named in the rows, control characters including NUL and DEL,
// "." and "..", a leading dot, a trailing dot or space, and a lone surrogate. It also refuses a
// device name that is the whole part before the first dot, in any letter case and even with spaces
// before that dot, while "COM10", "CONSOLE", "news.con" and "my nul" pass. Length counts UTF-8
// bytes: 255 letters "a" pass and 256 fail, and 128 letters U+00E9 at two bytes each make 256
// bytes and fail.
void TestFeedStore::nameRule_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<NameCheck>("expected");
    // Each row is a tag, a name and the expected check in one local array, so a case fits on one
    // line.
    const struct {
        const char* row;
        QString name;
        NameCheck expected;
    } rows[] = {
        {"plain", QStringLiteral("BBC News"), NameCheck::Valid},
        {"extension stays part of the name", QStringLiteral("news.txt"), NameCheck::Valid},
        {"inner dots, accents, spaces", QStringLiteral("a..b \u00e9"), NameCheck::Valid},
        {"non-Latin", QStringLiteral("\u65b0\u805e"), NameCheck::Valid},
        {"empty", QString(), NameCheck::Empty},
        {"star", QStringLiteral("a*b"), NameCheck::Bad},
        {"question mark", QStringLiteral("a?"), NameCheck::Bad},
        {"backslash", QStringLiteral("..\\x"), NameCheck::Bad},
        {"slash", QStringLiteral("../x"), NameCheck::Bad},
        {"colon", QStringLiteral("c:x"), NameCheck::Bad},
        {"quote", QStringLiteral("a\"b"), NameCheck::Bad},
        {"angle brackets", QStringLiteral("<b>"), NameCheck::Bad},
        {"bar", QStringLiteral("a|b"), NameCheck::Bad},
        {"tab", QStringLiteral("a\tb"), NameCheck::Bad},
        {"newline", QStringLiteral("a\nb"), NameCheck::Bad},
        {"NUL", QString(QStringLiteral("a")) + QChar(0), NameCheck::Bad},
        {"DEL", QStringLiteral("a\x7f"), NameCheck::Bad},
        {"dot", QStringLiteral("."), NameCheck::Bad},
        {"dot dot", QStringLiteral(".."), NameCheck::Bad},
        {"leading dot would hide it", QStringLiteral(".news"), NameCheck::Bad},
        {"lone surrogate", QString(QChar(0xD800)), NameCheck::Bad},
        {"255 bytes", QString(255, u'a'), NameCheck::Valid},
        {"256 bytes", QString(256, u'a'), NameCheck::Bad},
        {"128 two-byte letters", QString(128, QChar(0xE9)), NameCheck::Bad},
        {"device name", QStringLiteral("CON"), NameCheck::Bad},
        {"device name in small letters", QStringLiteral("nul"), NameCheck::Bad},
        {"device name with an extension", QStringLiteral("Aux.txt"), NameCheck::Bad},
        {"device name with two extensions", QStringLiteral("prn.tar.gz"), NameCheck::Bad},
        {"device name, spaces before the dot", QStringLiteral("NUL  .xml"), NameCheck::Bad},
        {"serial port", QStringLiteral("com1"), NameCheck::Bad},
        {"printer port with an extension", QStringLiteral("LPT9.rss"), NameCheck::Bad},
        {"port number past 9", QStringLiteral("COM10"), NameCheck::Valid},
        {"device name inside a longer name", QStringLiteral("CONSOLE"), NameCheck::Valid},
        {"device name as the extension", QStringLiteral("news.con"), NameCheck::Valid},
        {"device name after a space", QStringLiteral("my nul"), NameCheck::Valid},
        {"trailing dot", QStringLiteral("news."), NameCheck::Bad},
        {"trailing space", QStringLiteral("news "), NameCheck::Bad},
        {"leading space", QStringLiteral(" news"), NameCheck::Valid},
    };
    // The tag of each row names the case in QtTest's output when its comparison fails.
    for (const auto& r : rows)
        QTest::newRow(r.row) << r.name << r.expected;
}

// checkName is static and looks only at the text, so these rows touch no folder.
void TestFeedStore::nameRule()
{
    QFETCH(QString, name);
    QFETCH(NameCheck, expected);
    QCOMPARE(FeedStore::checkName(name), expected);
}

void TestFeedStore::namesOnDiskKeepWorking()
{
    // Names made elsewhere that the rule refuses for new feeds still open, rename and delete.
    TestRoot root;
    root.writeFeedFolder({"CON=http://con/\r\n", "nul.txt=http://nul/\r\n", "dot.=http://dot/\r\n",
                          "space =http://space/\r\n"});
    // Each entry is a file name, "=", then its bytes. All four names are ones checkName refuses,
    // yet names() lists them all, in an order that ignores letter case.
    const FeedStore store(root.root());
    QCOMPARE(store.names(), (QStringList{"CON", "dot.", "nul.txt", "space "}));
    QCOMPARE(store.readAddress(QStringLiteral("dot.")), QStringLiteral("http://dot/"));
    QCOMPARE(store.readAddress(QStringLiteral("space ")), QStringLiteral("http://space/"));
    // rename checks only the new name, so a file whose old name breaks the rule can still be
    // renamed, and remove accepts such a name too.
    store.rename(QStringLiteral("CON"), QStringLiteral("console"));
    store.remove(QStringLiteral("dot."));
    // The new name LPT1 is a device name, so this rename fails as "bad name" and nul.txt keeps its
    // name.
    QCOMPARE(failureOf([&] { store.rename(QStringLiteral("nul.txt"), QStringLiteral("LPT1")); }),
             QStringLiteral("bad name"));
    // "console" holds CON's old content byte for byte, "dot." is gone, and "space " was only read.
    QCOMPARE(root.feedFolderState(),
             (QStringList{"console=http://con/\r\n", "nul.txt=http://nul/\r\n",
                          "space =http://space/\r\n"}));
}

// displayName decodes a file name's bytes as UTF-8 and puts one U+FFFD for each byte that is not
// part of a valid sequence. For example, "a\xe2\x82z" starts a three-byte sequence that 'z' cuts
// short, giving two replacements. The overlong C0 AF gives two, the surrogate ED A0 80 gives
// three, F4 90 80 80 lies past U+10FFFF and gives four, and a lone Latin-1 E9 gives one.
void TestFeedStore::displayName_data()
{
    QTest::addColumn<QByteArray>("fileName");
    QTest::addColumn<QString>("expected");
    // bad is a single U+FFFD, so a real U+FFFD written in a name and a stray byte both display as
    // the same text; entriesMapBackByBytes builds its look-alikes from exactly this.
    const QString bad(QChar::ReplacementCharacter);
    QTest::newRow("valid UTF-8") << QByteArray("caf\xc3\xa9 \xf0\x9f\x93\xb0")
                                 << QStringLiteral("caf\u00e9 \U0001F4F0");
    QTest::newRow("stray byte") << QByteArray("bad\xffname") << "bad" + bad + "name";
    QTest::newRow("U+FFFD written out")
        << QByteArray("bad\xef\xbf\xbdname") << "bad" + bad + "name";
    QTest::newRow("cut-short sequence: each byte")
        << QByteArray("a\xe2\x82z") << "a" + bad + bad + "z";
    QTest::newRow("overlong form") << QByteArray("\xc0\xaf") << bad + bad;
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << bad + bad + bad;
    QTest::newRow("past U+10FFFF")
        << QByteArray("\xf4\x90\x80\x80.xml") << bad.repeated(4) + ".xml";
    QTest::newRow("Latin-1 name") << QByteArray("Caf\xe9") << "Caf" + bad;
}

// displayName is static and takes bytes, not a path, so no file is needed.
void TestFeedStore::displayName()
{
    QFETCH(QByteArray, fileName);
    QFETCH(QString, expected);
    QCOMPARE(FeedStore::displayName(fileName), expected);
}

void TestFeedStore::entriesMapBackByBytes()
{
    // Two names that look the same, and one that is no valid text at all: each is its own entry,
    // and every operation reaches exactly the file of its entry.
    TestRoot root;
    const QByteArray stray("bad\xffname");
    const QByteArray written("bad\xef\xbf\xbdname");
    const QByteArray latin("caf\xe9");
    root.writeRaw(QStringLiteral("RSS"), stray, "http://stray/\r\n");
    root.writeRaw(QStringLiteral("RSS"), written, "http://written/\r\n");
    root.writeRaw(QStringLiteral("RSS"), latin, "http://latin/\r\n");
    const FeedStore store(root.root());

    // Each Entry pairs the text shown with the exact bytes of the file name, and QCOMPARE on an
    // Entry checks both.
    const QList<FeedStore::Entry> entries = store.entries();
    const QString look = QStringLiteral("bad\uFFFDname");
    // Look-alikes come in the order of their bytes.
    QCOMPARE(entries.size(), 3);
    // The look-alikes sort by their bytes after "bad": the written U+FFFD starts with 0xEF and the
    // stray byte is 0xFF, so "written" comes first.
    QCOMPARE(entries[0], (FeedStore::Entry{look, written}));
    QCOMPARE(entries[1], (FeedStore::Entry{look, stray}));
    // "caf\xe9" shows as "caf" plus U+FFFD and sorts after both names that start with "bad".
    QCOMPARE(entries[2], (FeedStore::Entry{QStringLiteral("caf\uFFFD"), latin}));
    // readAddress given an Entry opens the file by the entry's bytes, so each look-alike yields
    // its own address.
    QCOMPARE(store.readAddress(entries[0]), QStringLiteral("http://written/"));
    QCOMPARE(store.readAddress(entries[1]), QStringLiteral("http://stray/"));
    QCOMPARE(store.readAddress(entries[2]), QStringLiteral("http://latin/"));

    // Renaming the one does not count the other as a clash, nor touch it.
    store.rename(entries[1], QStringLiteral("renamed"));
    // Only the stray-byte file moved. The written look-alike, whose displayed name equals the old
    // one, is still there and was not counted as a clash.
    QCOMPARE(root.rawNames(QStringLiteral("RSS")), (QList<QByteArray>{written, latin, "renamed"}));
    store.remove(entries[0]);
    QCOMPARE(root.rawNames(QStringLiteral("RSS")), (QList<QByteArray>{latin, "renamed"}));
    store.remove(entries[2]);
    QCOMPARE(root.rawNames(QStringLiteral("RSS")), QList<QByteArray>{"renamed"});
    // The renamed file keeps the stray file's content, line end included.
    QCOMPARE(root.read(QStringLiteral("RSS/renamed")), QByteArray("http://stray/\r\n"));
    // entries[0] still holds the bytes of the deleted file, so reading it now fails as "other"
    // instead of reaching the other file that showed the same name.
    QCOMPARE(failureOf([&] { store.readAddress(entries[0]); }), QStringLiteral("other"));
}

// readAddress takes the first line only, ending at LF or CR LF. It drops any CR inside that line,
// trims spaces but keeps tabs, and decodes UTF-8. A file holding only "\r\n" reads as an empty
// string while an empty file fails, which is why expected can be null.
void TestFeedStore::readAddress_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file at all
    QTest::addColumn<QString>("expected");   // null: the read fails
    QTest::newRow("CR LF") << QByteArray("http://a/f\r\n") << "http://a/f";
    QTest::newRow("no line end") << QByteArray("http://a/f") << "http://a/f";
    QTest::newRow("spaces around go, tabs stay")
        << QByteArray("  \thttp://a/f\t  \r\n") << "\thttp://a/f\t";
    QTest::newRow("only the first of several lines")
        << QByteArray("first\r\nsecond\r\n") << "first";
    QTest::newRow("LF line ends") << QByteArray("first\nsecond\n") << "first";
    QTest::newRow("CR inside the line is dropped") << QByteArray("ht\rtp://a/\r\n") << "http://a/";
    QTest::newRow("only CR LF") << QByteArray("\r\n") << "";
    QTest::newRow("8-bit text") << QByteArray("http://a/\xc3\xa9\r\n") << "http://a/\u00e9";
    QTest::newRow("empty file") << QByteArray("") << QString();
    QTest::newRow("missing file") << QByteArray() << QString();
    // A save writes at most this much, and it comes back whole.
    const QByteArray longest = "http://a/" + QByteArray(FeedStore::MaxAddressBytes - 9, 'x');
    QTest::newRow("the longest address a save writes") << longest + "\r\n"
                                                       << QString::fromLatin1(longest);
    QTest::newRow("the longest, without a line end") << longest << QString::fromLatin1(longest);
    // Written by hand: read as it is would cut it, so it is not read at all.
    QTest::newRow("a first line too long for an address") << longest + "yy\r\nsecond\r\n"
                                                          << QString();
}

void TestFeedStore::readAddress()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    TestRoot root;
    // The feed folder starts empty, so only the presence and content of RSS/feed change between
    // rows.
    root.writeFeedFolder({});
    // A null content means no file is written at all. QByteArray("") is not null, so the "empty
    // file" row does write a zero-length file.
    if (!content.isNull())
        root.write(QStringLiteral("RSS/feed"), content);
    const FeedStore store(root.root());
    QString address;
    const QString failure = failureOf([&] { address = store.readAddress(QStringLiteral("feed")); });
    // A null expected text means the read must fail. An empty but non-null one, as in "only CR
    // LF", means it must succeed with nothing in it.
    QCOMPARE(failure.isEmpty(), !expected.isNull());
    // The address is compared only on success, since a failed read leaves it unset.
    if (failure.isEmpty())
        QCOMPARE(address, expected);
}

void TestFeedStore::listsRegularFilesInNameOrder()
{
    TestRoot root;
    // Entries ending in "/" are folders. Sub holds its own file, which must not be listed either.
    root.writeFeedFolder(
        {"cherry=c", "Banana=b", "apple=a", "Apple=A", ".hidden=h", "Sub/", "Sub/inner=i"});
    const QString folder = root.path(QStringLiteral("RSS/"));
    // QFile::link makes a symbolic link to apple and mkfifo makes a named pipe, both inside the
    // feed folder.
    QVERIFY(QFile::link(folder + QStringLiteral("apple"), folder + QStringLiteral("link")));
    QCOMPARE(::mkfifo(QFile::encodeName(folder + QStringLiteral("pipe")).constData(), 0600), 0);
    const FeedStore store(root.root());
    // Only the four regular, non-hidden files at the top level are listed; the link, the pipe,
    // .hidden, Sub and Sub/inner are left out. The order ignores letter case first, so "Apple" and
    // "apple" come before "Banana", although byte order would put "Banana" before "apple".
    QCOMPARE(store.names(), (QStringList{"Apple", "apple", "Banana", "cherry"}));
}

// The feed folder is RSS under the data root, and each row gives what the data root held before
// ensureFolder ran.
void TestFeedStore::ensureFolder_data()
{
    QTest::addColumn<QStringList>("before"); // entries of the data root
    QTest::addColumn<bool>("fails");
    QTest::newRow("missing: created") << QStringList{} << false;
    QTest::newRow("there: kept") << QStringList{"RSS/", "RSS/feed=x"} << false;
    // A plain file named RSS stands where the folder should be, so ensureFolder must fail and
    // leave that file in place.
    QTest::newRow("a file in its place") << QStringList{"RSS=not a folder"} << true;
}

void TestFeedStore::ensureFolder()
{
    QFETCH(QStringList, before);
    QFETCH(bool, fails);
    TestRoot root;
    // An entry ending in "/" becomes a folder. Otherwise the text before the first "=" is the
    // path, and everything after it, any further "=" included, is the content.
    for (const QString& entry : before) {
        if (entry.endsWith(u'/'))
            QDir().mkpath(root.path(entry));
        else
            root.write(entry.section(u'=', 0, 0), entry.section(u'=', 1).toUtf8());
    }
    const FeedStore store(root.root());
    bool failed = false;
    try {
        store.ensureFolder();
    } catch (const OperationFailed&) {
        failed = true;
    }
    QCOMPARE(failed, fails);
    // RSS is a folder exactly when no failure was expected; in the failing row it stays a plain
    // file.
    QCOMPARE(QFileInfo(root.path(QStringLiteral("RSS"))).isDir(), !fails);
    // In the row where the folder already held a feed, that feed's content must be untouched, so
    // ensureFolder keeps an existing folder as it is.
    if (before.contains(QStringLiteral("RSS/feed=x")))
        QCOMPARE(root.read(QStringLiteral("RSS/feed")), QByteArray("x"));
}

// create trims spaces at both ends but keeps tabs, writes UTF-8 and ends the line with CR LF. An
// address of spaces only becomes just "\r\n", and the hint text is stored like any other address.
void TestFeedStore::createWritesOneLine_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("address") << "http://a/f" << QByteArray("http://a/f\r\n");
    QTest::newRow("spaces trimmed, tab kept")
        << "  http://a/f\t " << QByteArray("http://a/f\t\r\n");
    QTest::newRow("spaces only") << "   " << QByteArray("\r\n");
    QTest::newRow("the hint text") << "Type or paste RSS feed address here"
                                   << QByteArray("Type or paste RSS feed address here\r\n");
    QTest::newRow("8-bit text") << "http://a/\u00e9" << QByteArray("http://a/\xc3\xa9\r\n");
    // With two spaces at each end, the given text is MaxAddressBytes + 4 bytes, yet it is
    // accepted, because trimming comes before the length limit.
    const QByteArray longest = "http://a/" + QByteArray(FeedStore::MaxAddressBytes - 9, 'x');
    QTest::newRow("the longest address")
        << "  " + QString::fromLatin1(longest) + "  " << longest + "\r\n";
}

void TestFeedStore::createWritesOneLine()
{
    QFETCH(QString, address);
    QFETCH(QByteArray, bytes);
    TestRoot root;
    root.writeFeedFolder({});
    const FeedStore store(root.root());
    // The name holds a space and an extension, both of which checkName allows.
    store.create(QStringLiteral("my feed.xml"), address);
    QCOMPARE(root.read(QStringLiteral("RSS/my feed.xml")), bytes);
}

void TestFeedStore::createNeverReplaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("address");
    const QString plain = QStringLiteral("http://new/");
    // The callers look for the name in any letter case first; a file of the very same name
    // can still turn up between that look and the write, which is the first case.
    QTest::newRow("file of the same name") << "news"
                                           << "exists" << plain;
    // A folder or a link of the new name fails as "other", not "exists". The link points nowhere,
    // and create must not make its target.
    QTest::newRow("folder of the same name") << "Sub"
                                             << "other" << plain;
    QTest::newRow("dangling link") << "link"
                                   << "other" << plain;
    // "../news" would leave the feed folder, so the name rule refuses it before anything is
    // written.
    QTest::newRow("bad name") << "../news"
                              << "bad name" << plain;
    QTest::newRow("empty name") << ""
                                << "other" << plain;
    // What the file could not give back as it was given.
    QTest::newRow("an address longer than a first line is read")
        << "new"
        << "other"
        << "http://a/" + QString(FeedStore::MaxAddressBytes - 8, u'x');
    // The previous row's address is 9 + MaxAddressBytes − 8 bytes, one over the limit. Here each
    // U+00E9 takes two bytes, so MaxAddressBytes / 2 of them plus the 9-byte prefix pass the limit
    // in bytes though not in characters.
    QTest::newRow("an address of 8-bit text, too long in bytes")
        << "new"
        << "other"
        << "http://a/" + QString(FeedStore::MaxAddressBytes / 2, u'\u00e9');
    // A line break or CR inside the address would not come back on reading, since readAddress
    // keeps only the first line and drops any CR, so create refuses both.
    QTest::newRow("an address with a line break") << "new"
                                                  << "other"
                                                  << "http://a/\nhttp://b/";
    QTest::newRow("an address with a carriage return") << "new"
                                                       << "other"
                                                       << "http://a/\r";
}

void TestFeedStore::createNeverReplaces()
{
    QFETCH(QString, name);
    QFETCH(QString, failure);
    QFETCH(QString, address);
    TestRoot root;
    // The folder holds news and a subfolder Sub. RSS/link is then made as a link to "elsewhere" in
    // the data root, which does not exist.
    root.writeFeedFolder({"news=old\r\n", "Sub/"});
    QVERIFY(
        QFile::link(root.path(QStringLiteral("elsewhere")), root.path(QStringLiteral("RSS/link"))));
    // This is the folder's state before create, and every failing case must leave it exactly as it
    // was.
    const QStringList before = root.feedFolderState();
    const FeedStore store(root.root());
    QCOMPARE(failureOf([&] { store.create(name, address); }), failure);
    QCOMPARE(root.feedFolderState(), before);
    // Creating through the dangling link would have made "elsewhere", and creating "../news" would
    // have made "news" in the data root.
    QVERIFY(!root.exists(QStringLiteral("elsewhere")));
    QVERIFY(!root.exists(QStringLiteral("news")));
}

// rename's clash check ignores letter case and counts folders too, so "Beta" clashes with beta and
// "sub" with Sub. Changing only the letter case of the feed's own name is allowed, while renaming
// it to exactly its own name fails as "exists". A missing or empty source and an empty new name
// fail as "other", and a name the rule refuses fails as "bad name".
void TestFeedStore::rename_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QStringList>("after");
    // The unchanged state that every failing row expects.
    const QStringList before{"Sub/", "alpha=a", "beta=b"};
    QTest::newRow("to a free name") << "alpha"
                                    << "gamma.txt"
                                    << "" << QStringList{"Sub/", "beta=b", "gamma.txt=a"};
    QTest::newRow("its own name in other case") << "alpha"
                                                << "ALPHA"
                                                << "" << QStringList{"ALPHA=a", "Sub/", "beta=b"};
    QTest::newRow("onto another feed") << "alpha"
                                       << "beta"
                                       << "exists" << before;
    QTest::newRow("onto another feed in other case") << "alpha"
                                                     << "Beta"
                                                     << "exists" << before;
    QTest::newRow("onto a folder in other case") << "alpha"
                                                 << "sub"
                                                 << "exists" << before;
    QTest::newRow("onto itself") << "alpha"
                                 << "alpha"
                                 << "exists" << before;
    QTest::newRow("empty name") << "alpha"
                                << ""
                                << "other" << before;
    QTest::newRow("bad name") << "alpha"
                              << "a?"
                              << "bad name" << before;
    QTest::newRow("out of the folder") << "alpha"
                                       << "../alpha"
                                       << "bad name" << before;
    QTest::newRow("missing feed") << "gone"
                                  << "gamma"
                                  << "other" << before;
    QTest::newRow("nothing selected") << ""
                                      << "gamma"
                                      << "other" << before;
}

void TestFeedStore::rename()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, failure);
    QFETCH(QStringList, after);
    TestRoot root;
    root.writeFeedFolder({"alpha=a", "beta=b", "Sub/"});
    const FeedStore store(root.root());
    QCOMPARE(failureOf([&] { store.rename(from, to); }), failure);
    QCOMPARE(root.feedFolderState(), after);
    // "../alpha" must not have moved the file into the data root.
    QVERIFY(!root.exists(QStringLiteral("alpha")));
}

void TestFeedStore::moveRefusesExistingTarget()
{
    // What stands behind a rename when another program creates the new name at the last moment.
    TestRoot root;
    root.writeFeedFolder({"alpha=a", "beta=b"});
    // QFile::encodeName turns the path into the bytes the file system uses. moveWithoutReplacing
    // is static and takes such byte paths, so it runs without the name rule or the case check.
    const QByteArray folder = QFile::encodeName(root.path(QStringLiteral("RSS/")));
    // beta already exists, so the move fails as "exists" and both files keep their names and
    // content.
    QCOMPARE(failureOf([&] { FeedStore::moveWithoutReplacing(folder + "alpha", folder + "beta"); }),
             QStringLiteral("exists"));
    QCOMPARE(root.feedFolderState(), (QStringList{"alpha=a", "beta=b"}));
    // An empty result means the move succeeded, and alpha's content is now under gamma.
    QCOMPARE(
        failureOf([&] { FeedStore::moveWithoutReplacing(folder + "alpha", folder + "gamma"); }),
        QString());
    QCOMPARE(root.feedFolderState(), (QStringList{"beta=b", "gamma=a"}));
}

// remove fails on a file without write permission, on a name with no file, and on a folder; each
// failure leaves the folder as it was.
void TestFeedStore::remove_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("deleted") << "alpha" << false << false << QStringList{"Sub/", "beta=b"};
    QTest::newRow("read-only stays")
        << "alpha" << true << true << QStringList{"Sub/", "alpha=a", "beta=b"};
    QTest::newRow("already gone") << "gone" << false << true
                                  << QStringList{"Sub/", "alpha=a", "beta=b"};
    QTest::newRow("a folder is no feed")
        << "Sub" << false << true << QStringList{"Sub/", "alpha=a", "beta=b"};
}

void TestFeedStore::remove()
{
    QFETCH(QString, name);
    QFETCH(bool, readOnly);
    QFETCH(bool, fails);
    QFETCH(QStringList, after);
    TestRoot root;
    root.writeFeedFolder({"alpha=a", "beta=b", "Sub/"});
    // Only the read bits for owner and group remain, so the file has no write permission at all.
    if (readOnly)
        QVERIFY(QFile::setPermissions(root.path(QStringLiteral("RSS/alpha")),
                                      QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    const FeedStore store(root.root());
    // Only whether remove failed is checked here, not which kind of failure it was.
    QCOMPARE(failureOf([&] { store.remove(name); }).isEmpty(), !fails);
    QCOMPARE(root.feedFolderState(), after);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI application.
QTEST_GUILESS_MAIN(TestFeedStore)
#include "tst_feedstore.moc"
