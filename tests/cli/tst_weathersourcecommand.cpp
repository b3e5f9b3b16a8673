// tarnel-feed --weather-source for place names and postal codes, and --units, against both
// Open-Meteo APIs on a loopback server.

#include "support/LoopbackHttpServer.h"
#include "support/ProgramRun.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QSignalSpy>
#include <QtTest>
#include <QUrlQuery>

namespace {

using Run = ProgramRun;

// Runs the built program from the TARNEL_FEED macro with these arguments and collects its exit
// code, stdout and stderr.
Run tarnelFeed(const QStringList& args)
{
    return runProgram(QStringLiteral(TARNEL_FEED), args);
}

// Reads a fixture from the weather source data folder; the same files serve as server answers and
// as the exact RSS expected on stdout.
QByteArray answer(const QString& name)
{
    return readFile(testData(QStringLiteral("../weather/source/data/") + name));
}

} // namespace

class TestWeatherSourceCommand : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void composesForAText_data();
    void composesForAText();
};

void TestWeatherSourceCommand::composesForAText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("moreArgs");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("printed");   // the fixture printed, or a text on stderr
    QTest::addColumn<QStringList>("asked"); // name searched for, or "unit=" the forecast's unit

    // Berlin with --units celsius: one search for Berlin, then a forecast asked in celsius, and
    // stdout must equal the fixture byte for byte.
    QTest::newRow("place name, units from the command line")
        << "Berlin" << QStringList{"--units", "celsius"} << 0 << "berlin-drizzle-celsius.rss"
        << QStringList{"Berlin", "unit=celsius"};
    // Without --units, the settings file's units=fahrenheit decides the forecast's unit.
    QTest::newRow("units from the settings file")
        << "Berlin" << QStringList{} << 0 << "<title>Conditions for Berlin, DE at 9:50 am CET"
        << QStringList{"Berlin", "unit=fahrenheit"};
    // Units are taken in any case, so FAHRENHEIT asks for fahrenheit; a five-digit code makes no
    // geocoding request, so only the forecast shows in the log.
    QTest::newRow("ZIP code: no search")
        << "10001" << QStringList{"--units", "FAHRENHEIT"} << 0
        << "<title>Conditions for New York, NY at" << QStringList{"unit=fahrenheit"};
    // "10115, DE" is searched for as written and matches neither name-specific answer, so the
    // plain /v1/search answer applies; only the search appears in the log, with no forecast
    // request after it.
    QTest::newRow("postal code with a country")
        << "10115, DE" << QStringList{"--units", "auto"} << 0
        << "<title>Conditions for City not found" << QStringList{"10115, DE"};
    // Unknown units are refused with exit code 1 before any request is made, so the log stays
    // empty.
    QTest::newRow("unknown units") << "Berlin" << QStringList{"--units", "kelvin"} << 1
                                   << "--units takes auto, celsius or fahrenheit" << QStringList{};
    // A failing geocoder ends the run with exit code 2 after the one search request; nothing
    // reaches stdout.
    QTest::newRow("geocoder down")
        << "Paris" << QStringList{} << 2 << "no weather for Paris: " << QStringList{"Paris"};
}

void TestWeatherSourceCommand::composesForAText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, moreArgs);
    QFETCH(int, exitCode);
    QFETCH(QString, printed);
    QFETCH(QStringList, asked);

    // Requests with a name other than Berlin or Paris get the plain /v1/search answer; those two
    // are registered with their whole target (name, count=1, language=en), so the program must ask
    // in exactly that form to get their answers.
    LoopbackHttpServer server;
    server.answer(QStringLiteral("/v1/search"), answer(QStringLiteral("geocoding-none.json")));
    server.answer(QStringLiteral("/v1/search?name=Berlin&count=1&language=en"),
                  answer(QStringLiteral("geocoding-berlin.json")));
    server.answer(QStringLiteral("/v1/search?name=Paris&count=1&language=en"), "busy", 500);
    server.answer(QStringLiteral("/v1/forecast"),
                  answer(QStringLiteral("berlin-drizzle-celsius.json")));
    TestRoot root;
    root.write(QStringLiteral("tarnel-rss.conf"),
               QStringLiteral("[weather]\nforecast-api=%1\ngeocoding-api=%1\nunits=fahrenheit\n")
                   .arg(server.base())
                   .toUtf8());

    const Run r = tarnelFeed(QStringList{QStringLiteral("--root"), root.root().root(),
                                         QStringLiteral("--weather-source"), text} +
                             moreArgs);
    QCOMPARE(r.exitCode, exitCode);
    // A printed value ending in ".rss" names a fixture for an exact comparison; otherwise a
    // success only has to contain the text on stdout, and a failure must contain it on stderr with
    // stdout empty.
    if (printed.endsWith(QLatin1StringView(".rss")))
        QCOMPARE(r.out, answer(printed));
    else if (exitCode == 0)
        QVERIFY2(r.out.contains(printed.toUtf8()), r.out.constData());
    else
        QVERIFY2(r.err.contains(printed.toUtf8()) && r.out.isEmpty(), r.err.constData());

    // Rebuilds what was asked from the server's request log, in order: each search adds its
    // decoded name, and every other request adds "unit=" followed by its temperature_unit value.
    // An extra or missing request therefore changes the list and fails the comparison.
    QStringList seen;
    for (const QString& target : server.requests()) {
        // The query is what follows the first '?', and it is empty for a target without one.
        const QUrlQuery query(target.section(u'?', 1));
        if (target.startsWith(QLatin1StringView("/v1/search?")))
            seen << query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
        else
            seen << QStringLiteral("unit=") +
                        query.queryItemValue(QStringLiteral("temperature_unit"));
    }
    QCOMPARE(seen, asked);
}

QTEST_GUILESS_MAIN(TestWeatherSourceCommand)
#include "tst_weathersourcecommand.moc"
