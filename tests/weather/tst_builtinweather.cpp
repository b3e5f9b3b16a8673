// The built-in weather source end to end: a forecast API on the loopback server, the program's
// loader, the composed answer, and what the weather panel makes of it.

#include "core/DocumentLoader.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestSupport.h"
#include "support/WeatherRefresh.h"
#include "support/WindowHarness.h"
#include "weather/OpenMeteoWeatherSource.h"
#include "weather/WeatherModel.h"

#include <QLabel>
#include <QtTest>

namespace {

// Forecast fixtures live with the source's own tests, so names resolve under
// ../weather/source/data/.
QByteArray answer(const QString& name)
{
    return fixture(QStringLiteral("../weather/source/data/") + name);
}

} // namespace

class TestBuiltInWeather : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void panelReadsComposedAnswer_data();
    void panelReadsComposedAnswer();
    void failedForecastKeepsThePanel_data();
    void failedForecastKeepsThePanel();
    void unknownZipFallsBackToDefault();
    void startUpFillsThePanelFromTheBuiltInSource();
};

void TestBuiltInWeather::panelReadsComposedAnswer_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("city");
    QTest::addColumn<QString>("temperature");
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("icon");
    // Temperatures are right-aligned to three characters before the unit: " 48 F", "102 F" and
    // "-12 F" all take five.
    QTest::newRow("New York, rain by day") << "10001"
                                           << "ny-rain-day.json"
                                           << "New York, NY"
                                           << " 48 F"
                                           << "Moderate Rain: " << 4;
    QTest::newRow("clear night") << "90210"
                                 << "clear-night.json"
                                 << "Beverly Hills, CA"
                                 << " 65 F"
                                 << "Clear: " << 8;
    QTest::newRow("heavy snow") << "14201"
                                << "heavy-snow.json"
                                << "Buffalo, NY"
                                << " 23 F"
                                << "Heavy Snow: " << 6;
    QTest::newRow("thunderstorm") << "33101"
                                  << "thunderstorm.json"
                                  << "Miami, FL"
                                  << " 88 F"
                                  << "Thunderstorm: " << 9;
    QTest::newRow("102 F") << "85001"
                           << "hot-102.json"
                           << "Phoenix, AZ"
                           << "102 F"
                           << "Sunny: " << 1;
    QTest::newRow("-12 F") << "99701"
                           << "cold-minus12.json"
                           << "Fairbanks, AK"
                           << "-12 F"
                           << "Light Snow: " << 5;
}

void TestBuiltInWeather::panelReadsComposedAnswer()
{
    QFETCH(QString, code);
    QFETCH(QString, fixture);
    QFETCH(QString, city);
    QFETCH(QString, temperature);
    QFETCH(QString, current);
    QFETCH(int, icon);

    // Each row builds a fresh server, loader, source and model, so request counts start at zero.
    LoopbackHttpServer server;
    server.answer(QStringLiteral("/v1/forecast"), answer(fixture));
    TestRoot root;
    DocumentLoader loader;
    // Only the forecast API points at the loopback server here.
    OpenMeteoWeatherSource source(loader, server.base());
    WeatherModel panel(root.root(), source);
    panel.setZipCode(code);
    QVERIFY(refreshAndWait(panel));

    const WeatherCaptions& c = panel.captions();
    QCOMPARE(c.city, city);
    QCOMPARE(c.temperature, temperature);
    QCOMPARE(c.conditions, current);
    QCOMPARE(c.icon, icon);
    // The ticker colour is black on every row, whatever the weather.
    QCOMPARE(c.tickerColour, std::optional<BgrColour>(0x000000));
    QVERIFY2(c.forecast.startsWith(QStringLiteral("Forecast: ")), qPrintable(c.forecast));
    QVERIFY2(c.forecast.endsWith(QStringLiteral("Weather data by Open-Meteo")),
             qPrintable(c.forecast));
    // Exactly one request reached the server: the forecast path, with latitude first in its query.
    QCOMPARE(server.requests().size(), 1);
    QVERIFY(server.requests().first().startsWith(QStringLiteral("/v1/forecast?latitude=")));

    // Asked again within the minute, the last answer serves.
    QVERIFY(refreshAndWait(panel));
    QCOMPARE(server.requests().size(), 1);
}

void TestBuiltInWeather::failedForecastKeepsThePanel_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("fixture");
    // Two HTTP error statuses, then three 200 answers whose body can't be used.
    QTest::newRow("HTTP 429") << 429 << "ny-rain-day.json";
    QTest::newRow("HTTP 500") << 500 << "ny-rain-day.json";
    QTest::newRow("not JSON") << 200 << "not-json.txt";
    QTest::newRow("wrong types") << 200 << "wrong-types.json";
    QTest::newRow("error answer") << 200 << "error.json";
}

void TestBuiltInWeather::failedForecastKeepsThePanel()
{
    QFETCH(int, status);
    QFETCH(QString, fixture);
    LoopbackHttpServer server;
    // The third argument sets the HTTP status of the answer.
    server.answer(QStringLiteral("/v1/forecast"), answer(fixture), status);
    TestRoot root;
    DocumentLoader loader;
    OpenMeteoWeatherSource source(loader, server.base());
    WeatherModel panel(root.root(), source);
    panel.setZipCode(QStringLiteral("10001"));
    QVERIFY(refreshAndWait(panel));
    // After a failure the captions equal a default WeatherCaptions with only conditions set to the
    // Unavailable text; nothing from the fixture survives.
    WeatherCaptions unavailable;
    unavailable.conditions = WeatherCaptions::Unavailable.toString();
    QCOMPARE(panel.captions(), unavailable);
    QVERIFY(panel.entries().isEmpty());
    // One request only: the failed refresh is not retried.
    QCOMPARE(server.requests().size(), 1);
    // The source's own compose for the same code is not ok either.
    QVERIFY(!source.compose(QStringLiteral("10001")).ok());
}

void TestBuiltInWeather::unknownZipFallsBackToDefault()
{
    LoopbackHttpServer server;
    server.answer(QStringLiteral("/v1/forecast"), answer(QStringLiteral("ny-rain-day.json")));
    server.answer(QStringLiteral("/v1/search"), answer(QStringLiteral("geocoding-none.json")));
    TestRoot root;
    DocumentLoader loader;
    // The second base is the geocoding API, which gets asked because 00000 is not in the ZIP
    // table.
    OpenMeteoWeatherSource source(loader, server.base(), server.base());
    WeatherModel panel(root.root(), source);
    panel.setZipCode(QStringLiteral("00000"));
    QVERIFY(refreshAndWait(panel));
    // With nothing found, the model switches its code to the default 10001 and shows New York.
    QCOMPARE(panel.zipCode(), QStringLiteral("10001"));
    QCOMPARE(panel.captions().city, QStringLiteral("New York, NY"));
    // Five digits the ZIP table lacks may be a postal code elsewhere: the geocoder is asked.
    QCOMPARE(server.requests().size(), 2);
    // The search comes first and carries the code as the place name.
    QVERIFY(server.requests().first().startsWith(QStringLiteral("/v1/search?name=00000&")));
}

void TestBuiltInWeather::startUpFillsThePanelFromTheBuiltInSource()
{
    WindowHarness h; // no service set: the built-in source asks the loopback server
    h.server.answer(QStringLiteral("/v1/forecast"), answer(QStringLiteral("ny-rain-day.json")));
    // No wait follows start, so start-up must have filled the labels by the time it returns.
    h.start();
    QCOMPARE(h.ui().cityLabel->text(), QStringLiteral("New York, NY"));
    QCOMPARE(h.ui().temperatureLabel->text(), QStringLiteral(" 48 F"));
    QCOMPARE(h.ui().conditionsLabel->text(), QStringLiteral("Moderate Rain: "));
    // Each day reads "Day - Conditions.  High: n Low: n." with two spaces after the conditions,
    // and the attribution closes the ticker.
    QCOMPARE(h.ui().forecastTicker->text(),
             QStringLiteral("Forecast: Sat - Moderate Rain.  High: 55 Low: 41. Sun - Partly "
                            "Cloudy.  High: 50 Low: 38. Mon - Sunny.  High: 52 Low: 40. Weather "
                            "data by Open-Meteo"));
    QCOMPARE(h.window().weather().captions().icon, 4);
    // The weather page view must show the root's weather page.
    QCOMPARE(h.ui().weatherPageView->address(), h.root.root().weatherPage());
}

QTEST_MAIN(TestBuiltInWeather)
#include "tst_builtinweather.moc"
