// tarnel-feed, run as a separate program against fixtures and a loopback server.

#include "support/LoopbackHttpServer.h"
#include "support/ProgramRun.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

namespace {

using Run = ProgramRun;

// Runs the built program, whose path comes from the TARNEL_FEED macro, with these arguments as a
// child process; the ProgramRun it returns carries the exit code and the bytes written to stdout
// and stderr.
Run tarnelFeed(const QStringList& args)
{
    return runProgram(QStringLiteral(TARNEL_FEED), args);
}

// Turns a fixture name into its path under the test data's feeds folder, so that every row names
// only the file.
QString feed(const QString& name)
{
    return testData(QStringLiteral("feeds/") + name);
}

} // namespace

// Each slot starts the program as a separate process and judges it by its exit code and the exact
// bytes on stdout and stderr, never by anything inside it.
class TestTarnelFeed : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listsHeadlines_data();
    void listsHeadlines();
    void printsItemPage();
    void failuresSayWhy_data();
    void failuresSayWhy();
    void printsWeatherPanel();
    void printsComposedWeather();
    void linksNoWidgetLibrary();
};

// Each row gives a feed fixture, the exact stdout expected (one "- " line per item, in feed
// order), and the exact stderr; an empty err column means stderr must stay empty.
void TestTarnelFeed::listsHeadlines_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QByteArray>("err");
    // The two bare "- " lines show that an item still takes its line when its title prints as
    // nothing, so a count of lines always matches the count of items.
    QTest::newRow("items") << "item-cases.xml"
                           << QByteArray(
                                  "- Rain & Snow\n- Dated twice\n- No date\n- Empty date\n- \n"
                                  "- \n- Last\n")
                           << QByteArray();
    // A channel without items is a success: exit code 0, and nothing on either stream.
    QTest::newRow("no items is no error") << "empty-channel.xml" << QByteArray() << QByteArray();
    QTest::newRow("RSS 1.0") << "rdf.xml" << QByteArray("- In the channel\n- RDF item\n")
                             << QByteArray();
    QTest::newRow("Atom") << "atom.xml"
                          << QByteArray(
                                 "- Rain & Snow \xc3\xa9t\xc3\xa9\n- An XHTML title\n- A < B\n")
                          << QByteArray();
    // A document that is not well-formed is still read: its titles print on stdout, and stderr
    // gets exactly one "repaired:" line naming the cause and the line it was found on.
    QTest::newRow("repaired: one line says so")
        << "not-well-formed.xml" << QByteArray("- Broken \xc2\xa0 title\n")
        << QByteArray("repaired: not well-formed XML (line 2): Entity 'nbsp' not defined\n");
}

// Each fixture is checked twice, once as a local path and once served over HTTP at /f.xml, so
// loading from disk and loading over the network must print identical bytes.
void TestTarnelFeed::listsHeadlines()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArray, err);
    LoopbackHttpServer server;
    server.answer(QStringLiteral("/f.xml"), readFile(feed(file)));
    for (const QString& address : {feed(file), server.url(QStringLiteral("/f.xml"))}) {
        const Run r = tarnelFeed({address});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, expected);
        QCOMPARE(r.err, err);
    }
}

// --item takes a zero-based index: item 0 prints a page that must equal the HTML fixture byte for
// byte, while index 3 in a three-item feed is out of range and exits with 1.
void TestTarnelFeed::printsItemPage()
{
    const Run r = tarnelFeed(
        {feed(QStringLiteral("three-items.xml")), QStringLiteral("--item"), QStringLiteral("0")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, readFile(testData(QStringLiteral("pages/first-item-page.html"))));
    QCOMPARE(tarnelFeed({feed(QStringLiteral("three-items.xml")), QStringLiteral("--item"),
                         QStringLiteral("3")})
                 .exitCode,
             1);
}

// Each row gives an address, the expected exit code and a text that the single stderr line must
// contain; every failure here exits with 2.
void TestTarnelFeed::failuresSayWhy_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("reason");
    QTest::newRow("HTTP 404") << "/missing.xml" << 2 << "HTTP 404";
    // Nothing is expected to listen on loopback port 1, so the connection itself fails.
    QTest::newRow("unreachable") << "http://127.0.0.1:1/feed.xml" << 2 << "cannot load";
    QTest::newRow("missing file") << "/no/such/feed.xml" << 2 << "no such file";
    // A well-formed XML document with another root and an HTML page without a feed link are both
    // refused, and the reason names what was found instead.
    QTest::newRow("a well-formed document that is no feed")
        << testData(QStringLiteral("opml/nested-categories.opml")) << 2
        << "not a feed: an XML document whose root is <opml>";
    QTest::newRow("a web page without a feed link")
        << testData(QStringLiteral("pages/welcome-page.html")) << 2
        << "not a feed: an HTML page without a feed link";
}

void TestTarnelFeed::failuresSayWhy()
{
    QFETCH(QString, address);
    QFETCH(int, exitCode);
    QFETCH(QString, reason);
    LoopbackHttpServer server;
    // Only "/missing.xml" starts with "/m", so only it becomes a loopback URL; the server has no
    // answer for it, which gives the 404. "/no/such/feed.xml" starts with "/n" and stays a local
    // path.
    const Run r =
        tarnelFeed({address.startsWith(QStringLiteral("/m")) ? server.url(address) : address});
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.out, QByteArray());
    // The stderr bytes are the failure message, so a mismatch shows what the program actually
    // said; counting newlines then requires the whole reason to fit on one line.
    QVERIFY2(r.err.contains(reason.toUtf8()), r.err.constData());
    QCOMPARE(r.err.count('\n'), 1);
}

// --weather reads a weather service XML file and prints one tab-separated caption and value per
// line, always in the order city, temperature, conditions, forecast, icon, colour.
void TestTarnelFeed::printsWeatherPanel()
{
    const Run r = tarnelFeed(
        {QStringLiteral("--weather"), testData(QStringLiteral("weather/service-sample-town.xml"))});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QByteArray("city\tSample Town, ST\n"
                               "temperature\t 48 F\n"
                               "conditions\tLight Rain: \n"
                               "forecast\tForecast: Mon - Showers.  High: 55 Low: 41. Tue - "
                               "Windy.  High: 50 Low: 38. \n"
                               "icon\t4\n"
                               "colour\t&H00000000\n"));
    // A description the reader cannot read leaves the first captions: nothing shown but the
    // city caption.
    const Run unread = tarnelFeed({QStringLiteral("--weather"),
                                   testData(QStringLiteral("weather/service-city-not-found.xml"))});
    QCOMPARE(unread.exitCode, 0);
    // The fallbacks: the city caption becomes "Weather", the next four values are empty and the
    // colour is "default", and the exit code is still 0.
    QCOMPARE(unread.out, QByteArray("city\tWeather\ntemperature\t\nconditions\t\nforecast\t\n"
                                    "icon\t\ncolour\tdefault\n"));
}

// --weather-source builds an RSS document from forecast and geocoding JSON, both served here over
// loopback; the settings file in a temporary root points both APIs at this one server.
void TestTarnelFeed::printsComposedWeather()
{
    LoopbackHttpServer server;
    server.answer(QStringLiteral("/v1/forecast"),
                  readFile(testData(QStringLiteral("../weather/source/data/ny-rain-day.json"))));
    server.answer(QStringLiteral("/v1/search"),
                  readFile(testData(QStringLiteral("../weather/source/data/geocoding-none.json"))));
    TestRoot root;
    // Both API settings share the server's base address, so each request is told apart only by its
    // path, /v1/forecast or /v1/search.
    root.write(QStringLiteral("tarnel-rss.conf"),
               QStringLiteral("[weather]\nforecast-api=%1\ngeocoding-api=%1\nunits=fahrenheit\n")
                   .arg(server.base())
                   .toUtf8());
    // --root makes the program read tarnel-rss.conf from this temporary root rather than the
    // user's own.
    const QStringList rootArgs{QStringLiteral("--root"), root.root().root()};

    // For "10001" the output must equal the stored RSS fixture byte for byte, so the whole
    // composition is checked, not only its title.
    const Run r = tarnelFeed(
        rootArgs + QStringList{QStringLiteral("--weather-source"), QStringLiteral("10001")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, readFile(testData(QStringLiteral("../weather/source/data/ny-rain-day.rss"))));

    // An unknown code still yields a feed, titled for "City not found", rather than an error.
    const Run unknown = tarnelFeed(
        rootArgs + QStringList{QStringLiteral("--weather-source"), QStringLiteral("00000")});
    QCOMPARE(unknown.exitCode, 0);
    QVERIFY(unknown.out.contains("<title>Conditions for City not found</title>"));

    // Answering the same path again replaces the forecast answer with status 429; the program then
    // exits with 2, and stderr must mention the status.
    server.answer(QStringLiteral("/v1/forecast"), QByteArray("slow down"), 429);
    const Run limited = tarnelFeed(
        rootArgs + QStringList{QStringLiteral("--weather-source"), QStringLiteral("10001")});
    QCOMPARE(limited.exitCode, 2);
    QVERIFY2(limited.err.contains("429"), limited.err.constData());
}

void TestTarnelFeed::linksNoWidgetLibrary()
{
    // The command runs where no display and no widget library are: it links Qt Core and
    // Network and libcurl, not Gui, Widgets or WebEngine.
    QProcess ldd;
    // ldd prints the shared libraries that the binary loads; the 30 s wait keeps a hanging ldd
    // from stalling the run.
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(TARNEL_FEED)});
    QVERIFY(ldd.waitForFinished(30000));
    const QByteArray libraries = ldd.readAllStandardOutput();
    QVERIFY2(libraries.contains("libQt6Core"), libraries.constData());
    QVERIFY2(libraries.contains("libcurl"), libraries.constData());
    // Each forbidden name is passed as the failure message, so a failure says which library
    // slipped in.
    for (const char* library : {"libQt6Gui", "libQt6Widgets", "libQt6WebEngine"})
        QVERIFY2(!libraries.contains(library), library);
}

// The test runs without a GUI application object, in keeping with the program it checks.
QTEST_GUILESS_MAIN(TestTarnelFeed)
#include "tst_tarnelfeed.moc"
