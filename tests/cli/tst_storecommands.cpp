// tarnel-feed's item commands, run as a separate program against a loopback server: a saved
// feed fetched into the store, what is unread, marks, a failed fetch, and the store shared
// with a writer in this process at the same moment.

#include "store/ItemStore.h"
#include "support/LoopbackHttpServer.h"
#include "support/ProgramRun.h"
#include "support/TestSupport.h"

#include <QtTest>

namespace {

ProgramRun tarnelFeed(const TestRoot& root, const QStringList& args)
{
    // root.root().root() is the data root's path.
    return runProgram(QStringLiteral(TARNEL_FEED),
                      QStringList{"--root", root.root().root()} + args);
}

// Builds a feed whose links are relative: the lowercased title with spaces turned to hyphens, plus
// ".html". For example, "Tide" gives "tide.html", so the program must resolve links against the
// feed address.
QByteArray rss(const QList<QByteArray>& items)
{
    QByteArray xml = "<rss version='2.0'><channel><title>Harbour News</title>";
    for (const QByteArray& item : items)
        xml += "<item><title>" + item + "</title><link>" + item.toLower().replace(' ', '-') +
               ".html</link><description>About " + item + "</description></item>";
    return xml + "</channel></rss>";
}

QStringList lines(const QByteArray& out)
{
    // Splits output into lines and drops the empty one after the final newline.
    return QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

class TestStoreCommands : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aSavedFeedIntoTheStoreAndBack();
    void refusesWhatItCannotDo_data();
    void refusesWhatItCannotDo();
    void besideAWriterInThisProcess();
};

void TestStoreCommands::aSavedFeedIntoTheStoreAndBack()
{
    LoopbackHttpServer server;
    server.answer(QStringLiteral("/news.xml"), rss({"Tide", "Gale", "Fog"}));
    TestRoot root;
    const QString address = server.url(QStringLiteral("/news.xml"));
    // Only saves the name and address. The first --feed run fetches the feed into the store.
    QCOMPARE(tarnelFeed(root, {"--save", "Harbour News", address}).exitCode, 0);

    ProgramRun run = tarnelFeed(root, {"--feed", "Harbour News"});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(lines(run.out), (QStringList{"- Tide", "- Gale", "- Fog"}));
    // The page of a stored item is the page the address gives, relative link resolved.
    run = tarnelFeed(root, {"--feed", "harbour news", "--item", "1"});
    QCOMPARE(run.exitCode, 0);
    // The page for an item of a saved feed must equal the page for the same item fetched by
    // address.
    QCOMPARE(run.out, tarnelFeed(root, {address, "--item", "1"}).out);
    QVERIFY(run.out.contains("<a href=" + server.url(QStringLiteral("/gale.html")).toUtf8() +
                             " target"));

    // The base the relative links resolve against, so Tide's link becomes this address plus
    // "tide.html".
    const QString link = server.url(QStringLiteral("/"));
    QCOMPARE(lines(tarnelFeed(root, {"--unread"}).out),
             (QStringList{"Harbour News\tTide\t" + link + "tide.html",
                          "Harbour News\tGale\t" + link + "gale.html",
                          "Harbour News\tFog\t" + link + "fog.html"}));
    {
        // A scope closes the store before the next run. The key is the link as written in the
        // feed, not the resolved address.
        ItemStore store(root.root());
        store.setRead(address, {QStringLiteral("tide.html")}, true);
    }
    QCOMPARE(lines(tarnelFeed(root, {"--unread", "Harbour News"}).out).size(), 2);

    // The next copy: one new item, one gone, one changed; the mark stays, the gone one too.
    server.answer(QStringLiteral("/news.xml"),
                  rss({"Storm", "Tide", "Gale"}).replace("About Gale", "About Gale, later"));
    // Storm is new and Fog is kept though gone from the feed. Tide stays read, and Gale, whose
    // text changed, stays unread.
    run = tarnelFeed(root, {"--feed", "Harbour News"});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(lines(run.out), (QStringList{"- Storm", "- Tide", "- Gale", "- Fog"}));
    QCOMPARE(lines(tarnelFeed(root, {"--unread"}).out),
             (QStringList{"Harbour News\tStorm\t" + link + "storm.html",
                          "Harbour News\tGale\t" + link + "gale.html",
                          "Harbour News\tFog\t" + link + "fog.html"}));

    // A failed fetch leaves the items and is noted for the window.
    server.answer(QStringLiteral("/news.xml"), QByteArray("gone"), 404);
    // The failed fetch exits 2 and names 404 on stderr. The stored items stay, and the store
    // records 404 as the feed's last error.
    run = tarnelFeed(root, {"--feed", "Harbour News"});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains("404"), run.err.constData());
    QCOMPARE(lines(tarnelFeed(root, {"--items", "Harbour News"}).out),
             (QStringList{"- Storm", "- Tide", "- Gale", "- Fog"}));
    QVERIFY(ItemStore(root.root()).status(address).lastError.contains(QLatin1StringView("404")));

    // Marks every item of the feed read, leaving nothing unread in the whole store.
    QCOMPARE(tarnelFeed(root, {"--mark-read", "Harbour News"}).exitCode, 0);
    QCOMPARE(tarnelFeed(root, {"--unread"}).out, QByteArray());

    // A second name for the address shares the items; deleting the last name forgets them.
    QCOMPARE(tarnelFeed(root, {"--save", "Harbour", address}).exitCode, 0);
    // A rename keeps the items, because the store holds them under the address, not the name.
    QCOMPARE(tarnelFeed(root, {"--rename", "Harbour", "Port"}).exitCode, 0);
    QCOMPARE(lines(tarnelFeed(root, {"--items", "Port"}).out).size(), 4);
    // Items stay while another name still holds the address. Deleting the last name removes the
    // feed from the store.
    QCOMPARE(tarnelFeed(root, {"--delete", "Harbour News"}).exitCode, 0);
    QVERIFY(ItemStore(root.root()).hasFeed(address));
    QCOMPARE(tarnelFeed(root, {"--delete", "Port"}).exitCode, 0);
    QVERIFY(!ItemStore(root.root()).hasFeed(address));
}

void TestStoreCommands::refusesWhatItCannotDo_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err");
    QTest::newRow("no such feed") << QStringList{"--items", "Nowhere"} << 3
                                  << "tarnel-feed: no such feed: Nowhere\n";
    QTest::newRow("two commands") << QStringList{"--items", "A", "--unread"} << 1
                                  << "tarnel-feed: give one item command at a time\n";
    QTest::newRow("--all alone") << QStringList{"--all"} << 1
                                 << "tarnel-feed: give one item command at a time\n";
    QTest::newRow("--mark-read without a name")
        << QStringList{"--mark-read"} << 1
        << "tarnel-feed: give --mark-read NAME or --mark-read --all\n";
    QTest::newRow("--item without --feed")
        << QStringList{"--items", "A", "--item", "0"} << 1
        << "tarnel-feed: --item takes a whole number from 0, with an ADDRESS or --feed NAME\n";
    // Feed A holds one item, so the message reads "1 headlines".
    QTest::newRow("no headline N") << QStringList{"--feed", "A", "--item", "9"} << 1
                                   << "tarnel-feed: the feed has 1 headlines; there is no "
                                      "headline 9\n";
}

// Each row starts with feed A saved as a local file path, so no server is needed. stderr is
// compared whole.
void TestStoreCommands::refusesWhatItCannotDo()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
    TestRoot root;
    root.write(QStringLiteral("one.xml"), rss({"One"}));
    QCOMPARE(tarnelFeed(root, {"--save", "A", root.path(QStringLiteral("one.xml"))}).exitCode, 0);
    const ProgramRun run = tarnelFeed(root, args);
    QCOMPARE(QString::fromUtf8(run.err), err);
    QCOMPARE(run.exitCode, exitCode);
}

void TestStoreCommands::besideAWriterInThisProcess()
{
    // tarnel-feed merges a large feed again and again while this process marks, counts and
    // lists in the same store: neither is ever told that the store is locked.
    QList<QByteArray> titles;
    // Enough items to make each merge take a while.
    for (int i = 0; i < 3000; ++i)
        titles.append("Item " + QByteArray::number(i));
    LoopbackHttpServer server;
    server.answer(QStringLiteral("/big.xml"), rss(titles));
    TestRoot root;
    QCOMPARE(tarnelFeed(root, {"--save", "Big", server.url(QStringLiteral("/big.xml"))}).exitCode,
             0);
    // Open in this process for the whole test, on the same store the program writes.
    ItemStore store(root.root());
    const QString mine = QStringLiteral("http://example.org/mine.xml");
    ItemRecord item;
    item.key = item.link = QStringLiteral("http://example.org/m");
    item.title = item.headline = QStringLiteral("Mine");
    item.contentHash = item.computeContentHash();
    // A feed of this process's own, so its read marks do not touch Big's items.
    store.merge(mine, QStringLiteral("Mine"), {item});

    int rounds = 0;
    // Four runs, each merging the same 3000 items again.
    for (int run = 0; run < 4; ++run) {
        QProcess feed;
        feed.start(QStringLiteral(TARNEL_FEED), {"--root", root.root().root(), "--feed", "Big"});
        QVERIFY(feed.waitForStarted());
        // While the program runs, this loop alternates Mine's read mark and, every third round,
        // marks all of Big read. It also lists Big's headlines and counts unread items.
        while (feed.state() != QProcess::NotRunning) {
            store.setRead(mine, {item.key}, rounds % 2 == 0);
            if (rounds % 3 == 0)
                store.markAllRead(server.url(QStringLiteral("/big.xml")));
            const qsizetype listed =
                store.items(server.url(QStringLiteral("/big.xml")), ItemStore::Content::Headlines)
                    .size();
            // A listing sees either none of Big's items or all 3000, never part of a merge.
            QVERIFY(listed == 0 || listed == 3000);
            store.unreadCounts();
            // Lets QProcess notice that the program has ended, so the loop can stop.
            QCoreApplication::processEvents();
            ++rounds;
        }
        // An empty stderr and exit 0 mean the program met no error, a locked store included.
        QCOMPARE(feed.readAllStandardError(), QByteArray());
        QCOMPARE(feed.exitCode(), 0);
    }
    // The round count is only reported. No minimum is checked.
    qInfo("%d rounds of marks and reads beside four merges of 3000 items", rounds);
}

QTEST_GUILESS_MAIN(TestStoreCommands)
#include "tst_storecommands.moc"
