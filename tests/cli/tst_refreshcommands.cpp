// tarnel-feed --refresh and --status on saved feeds served by a loopback farm.

#include "support/FeedFarm.h"
#include "support/ProgramRun.h"
#include "support/TestSupport.h"

#include <QtTest>

namespace {

ProgramRun tarnelFeed(const TestRoot& root, QStringList args)
{
    // root.path(QString()) is the data root itself.
    return runProgram(QStringLiteral(TARNEL_FEED),
                      QStringList{QStringLiteral("--root"), root.path(QString())} + args);
}

// Writes the file layout of a saved feed: RSS/name holding the address and CRLF.
void save(const TestRoot& root, const QString& name, const QString& address)
{
    root.write(QStringLiteral("RSS/") + name, address.toUtf8() + "\r\n");
}

} // namespace

class TestRefreshCommands : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void refreshesAndSaysHowItWent();
    void refreshesTheFeedsNamed();
    void status();
};

void TestRefreshCommands::refreshesAndSaysHowItWent()
{
    TestRoot root;
    // Going by the checks below, three feeds with four items each at first.
    FeedFarm farm(3, 4);
    save(root, QStringLiteral("Alpha"), farm.url(0));
    save(root, QStringLiteral("Beta"), farm.url(1));
    save(root, QStringLiteral("Gone"), farm.url(2));
    // A second name for feed 0's address, to show that one address is fetched once.
    save(root, QStringLiteral("Same as Alpha"), farm.url(0));
    // Feed 2 answers 404 until it is set back to Normal.
    farm.setMode(2, FeedFarm::Mode::NotFound);

    ProgramRun run = tarnelFeed(root, {QStringLiteral("--refresh")});
    // One failed feed makes the whole run exit 2, yet every feed is still reported.
    QCOMPARE(run.exitCode, 2);
    QStringList lines = QString::fromUtf8(run.out).split(u'\n');
    // Four lines each end in '\n', so the split leaves a fifth, empty element.
    QCOMPARE(lines.size(), 5);
    QVERIFY2(lines[2].startsWith("Gone\tfailed: the server answered ") && lines[2].contains("404"),
             qPrintable(lines[2]));
    // Only the start of the failure text and the code are fixed, so the line is cut down before
    // the whole output is compared.
    lines[2] = QStringLiteral("Gone\tfailed");
    // Lines come in name order, and both names for feed 0 report the same result.
    QCOMPARE(lines.join(u'\n'), "Alpha\tnew 4\n"
                                "Beta\tnew 4\n"
                                "Gone\tfailed\n"
                                "Same as Alpha\tnew 4\n");
    QCOMPARE(farm.requestsFor(0), 1); // one address, one fetch

    // Second round: feed 2 is served again and feed 1 gains two items.
    farm.setMode(2, FeedFarm::Mode::Normal);
    farm.addItems(1, 2);
    run = tarnelFeed(root, {QStringLiteral("--refresh")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(QString::fromUtf8(run.out), "Alpha\tnot modified\n"
                                         "Beta\tnew 2\n"
                                         "Gone\tnew 4\n"
                                         "Same as Alpha\tnot modified\n");
    // Only one not-modified answer was sent, for the address shared by Alpha and "Same as Alpha".
    QCOMPARE(farm.counts().notModified, 1);

    // What the store now holds is what --items lists.
    run = tarnelFeed(root, {QStringLiteral("--items"), QStringLiteral("Beta")});
    // Beta's four items plus the two new ones give six lines.
    QCOMPARE(run.out.count('\n'), 6);
}

void TestRefreshCommands::refreshesTheFeedsNamed()
{
    TestRoot root;
    FeedFarm farm(2, 3);
    save(root, QStringLiteral("One"), farm.url(0));
    save(root, QStringLiteral("Two"), farm.url(1));

    // The name is matched without case. Feed 0 is never requested.
    ProgramRun run = tarnelFeed(root, {QStringLiteral("--refresh"), QStringLiteral("two")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(QString::fromUtf8(run.out), "Two\tnew 3\n");
    QCOMPARE(farm.requestsFor(0), 0);

    run = tarnelFeed(root, {QStringLiteral("--refresh"), QStringLiteral("Three")});
    // An unknown name is a refusal, exit 3, with nothing on stdout.
    QCOMPARE(run.exitCode, 3);
    QVERIFY(run.out.isEmpty());

    // --refresh and --status together are a usage error, exit 1.
    run = tarnelFeed(root, {QStringLiteral("--refresh"), QStringLiteral("--status")});
    QCOMPARE(run.exitCode, 1);
}

void TestRefreshCommands::status()
{
    TestRoot root;
    FeedFarm farm(2, 3);
    save(root, QStringLiteral("Good"), farm.url(0));
    save(root, QStringLiteral("Bad"), farm.url(1));

    // Before any refresh, and without a store: nothing is made up, and no store is made.
    ProgramRun run = tarnelFeed(root, {QStringLiteral("--status")});
    QCOMPARE(run.exitCode, 0);
    // Lines come in name order, so Bad comes before Good.
    QCOMPARE(QString::fromUtf8(run.out),
             "Bad\tunread 0\tlast success never\tlast error -\tnext refresh after start-up\n"
             "Good\tunread 0\tlast success never\tlast error -\tnext refresh after start-up\n");
    QVERIFY(!root.exists(QStringLiteral("items.sqlite")));

    // Feed 1 fails with 503 from here on.
    farm.setMode(1, FeedFarm::Mode::Unavailable);
    // This run's exit code is not checked. Only the state it leaves behind matters.
    tarnelFeed(root, {QStringLiteral("--refresh")});
    run = tarnelFeed(root, {QStringLiteral("--status")});
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = QString::fromUtf8(run.out).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    // Matches a date with hours and minutes, so the exact time is never compared.
    const QRegularExpression time(QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d"));
    const QStringList bad = lines[0].split(u'\t');
    QCOMPARE(bad.value(0), "Bad");
    QCOMPARE(bad.value(1), "unread 0");
    QCOMPARE(bad.value(2), "last success never");
    // The last error gives the server's code and the time the failures began.
    QVERIFY2(bad.value(3).startsWith("last error the server answered ") &&
                 bad.value(3).contains("503") &&
                 bad.value(3).contains(QStringLiteral("(since ")),
             qPrintable(bad.value(3)));
    QVERIFY2(bad.value(4).startsWith("next refresh ") && time.match(bad.value(4)).hasMatch(),
             qPrintable(bad.value(4)));
    const QStringList good = lines[1].split(u'\t');
    // Good's three fetched items are all unread.
    QCOMPARE(good.value(1), "unread 3");
    QVERIFY2(time.match(good.value(2)).hasMatch(), qPrintable(good.value(2)));
    QCOMPARE(good.value(3), "last error -");

    // With background refreshing off, nothing is next.
    root.write(QStringLiteral("tarnel-rss.conf"), "[refresh]\ninterval=0\n");
    // Limits the status to one feed. Its last field must say off.
    run = tarnelFeed(root, {QStringLiteral("--status"), QStringLiteral("Good")});
    QVERIFY2(run.out.endsWith("\tnext refresh off\n"), run.out.constData());
}

QTEST_GUILESS_MAIN(TestRefreshCommands)
#include "tst_refreshcommands.moc"
