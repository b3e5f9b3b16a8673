// Weather for a place name or a postal code: the settings, both Open-Meteo APIs on the loopback
// server, the weather model and the panel in the real main window.

#include "core/DocumentLoader.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestSupport.h"
#include "support/WeatherRefresh.h"
#include "support/WindowHarness.h"
#include "ui/ClickableLabel.h"
#include "weather/OpenMeteoWeatherSource.h"
#include "weather/WeatherModel.h"
#include "weather/WeatherSettings.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTimer>
#include <QtTest>
#include <QUrlQuery>

namespace {

// These are the same fixtures the built-in source tests use.
QByteArray answer(const QString& name)
{
    return readFile(testData(QStringLiteral("../weather/source/data/") + name));
}

// Request paths of the geocoding and forecast APIs on the loopback server.
const QString Search = QStringLiteral("/v1/search");
const QString Forecast = QStringLiteral("/v1/forecast");

// What the loopback server received for path, as decoded query items.
QList<QUrlQuery> queries(const LoopbackHttpServer& server, const QString& path)
{
    QList<QUrlQuery> found;
    for (const QString& target : server.requests()) {
        // Only the part before '?' must equal path; a target with no '?' yields an empty query.
        if (target.section(u'?', 0, 0) == path)
            found.append(QUrlQuery(target.section(u'?', 1)));
    }
    return found;
}

QString value(const QUrlQuery& query, const QString& key)
{
    // Fully decoded, so escaped characters in a place name come back as typed.
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

// The geocoder knows Berlin only; the forecast API answers Berlin's weather in Celsius, whatever
// it is asked for.
void serveBothApis(LoopbackHttpServer& server)
{
    // Plain Search finds nothing; Berlin's answer is registered under the whole target, name,
    // count and language included.
    server.answer(Search, answer(QStringLiteral("geocoding-none.json")));
    server.answer(Search + QStringLiteral("?name=Berlin&count=1&language=en"),
                  answer(QStringLiteral("geocoding-berlin.json")));
    server.answer(Forecast, answer(QStringLiteral("berlin-drizzle-celsius.json")));
}

// The real window with both APIs on its loopback server.
struct PlaceHarness : WindowHarness {
    // The configuration points both APIs at the loopback server and sets the units; fahrenheit
    // unless a test asks otherwise.
    explicit PlaceHarness(const QString& units = QStringLiteral("fahrenheit"))
    {
        serveBothApis(server);
        root.write(QStringLiteral("tarnel-rss.conf"),
                   QStringLiteral("[weather]\nforecast-api=%1\ngeocoding-api=%1\nunits=%2\n")
                       .arg(server.base(), units)
                       .toUtf8());
    }
    WeatherModel& panel() { return window().weather(); }
    void typePlace(const QString& text)
    {
        // Clicking the icon opens the entry box; Return accepts the typed text, and waitForWeather
        // lets the first refresh finish.
        QTest::mouseClick(ui().weatherIcon, Qt::LeftButton);
        QTest::keyClicks(ui().zipBox, text);
        QTest::keyClick(ui().zipBox, Qt::Key_Return);
        waitForWeather();
    }
    // The refresh that follows an accepted Enter on the timer's next tick.
    bool secondRefreshDone()
    {
        // True once the timer has stopped and no refresh is running, which is when the follow-up
        // refresh is done.
        return QTest::qWaitFor(
            [&] { return !ui().weatherRefreshTimer->isActive() && !panel().isRefreshing(); });
    }
};

} // namespace

class TestPlaceWeather : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void settings_data();
    void settings();
    void autoUnitsFollowTheLocale_data();
    void autoUnitsFollowTheLocale();

    void placeNameThroughBothApis();
    void zipCodeAsksOnlyTheForecast();
    void windowShowsTheTypedPlaceAndKeepsIt();
    void oldZipCodeFileStillGivesBoston();
    void unknownPlaceChangesNothing();
    void unknownStoredPlaceFallsBackToNewYork();
    void failedSearchKeepsThePanel();
    void serviceGetsThePlaceAsTyped();
};

void TestPlaceWeather::cleanup()
{
    // Puts the system locale back after each test, so autoUnitsFollowTheLocale's setDefault leaks
    // into no other test.
    QLocale::setDefault(QLocale::system());
}

void TestPlaceWeather::settings_data()
{
    QTest::addColumn<QByteArray>("conf");
    QTest::addColumn<QString>("geocodingApi");
    // The enum is stored as int so QTEST can compare it.
    QTest::addColumn<int>("units"); // WeatherSettings::Units

    // Without a file, the geocoder is the public Open-Meteo API and the units are Auto.
    QTest::newRow("no file") << QByteArray() << "https://geocoding-api.open-meteo.com"
                             << int(WeatherSettings::Units::Auto);
    // Values are trimmed of spaces, and "Celsius" matches whatever its case.
    QTest::newRow("both set") << QByteArray("[weather]\ngeocoding-api= http://127.0.0.1:9/ \n"
                                            "units=Celsius\n")
                              << "http://127.0.0.1:9/" << int(WeatherSettings::Units::Celsius);
    QTest::newRow("fahrenheit") << QByteArray("[weather]\nunits=fahrenheit\n")
                                << "https://geocoding-api.open-meteo.com"
                                << int(WeatherSettings::Units::Fahrenheit);
    // Empty values and an unknown unit both fall back to the defaults.
    QTest::newRow("empty values") << QByteArray("[weather]\ngeocoding-api=\nunits=\n")
                                  << "https://geocoding-api.open-meteo.com"
                                  << int(WeatherSettings::Units::Auto);
    QTest::newRow("unknown units")
        << QByteArray("[weather]\nunits=kelvin\n") << "https://geocoding-api.open-meteo.com"
        << int(WeatherSettings::Units::Auto);
}

void TestPlaceWeather::settings()
{
    QFETCH(QByteArray, conf);
    TestRoot root;
    // The "no file" row writes nothing, so read finds no configuration.
    if (!conf.isEmpty())
        root.write(QStringLiteral("tarnel-rss.conf"), conf);
    const WeatherSettings s = WeatherSettings::read(root.root());
    QTEST(s.geocodingApi, "geocodingApi");
    QTEST(int(s.units), "units");
}

void TestPlaceWeather::autoUnitsFollowTheLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("fahrenheit");
    // Of these locales only en_US gives Fahrenheit under Auto; Canada gets Celsius.
    QTest::newRow("United States") << "en_US" << true;
    QTest::newRow("Germany") << "de_DE" << false;
    QTest::newRow("United Kingdom") << "en_GB" << false;
    QTest::newRow("Canada") << "en_CA" << false;
}

void TestPlaceWeather::autoUnitsFollowTheLocale()
{
    QFETCH(QString, locale);
    QFETCH(bool, fahrenheit);
    QLocale::setDefault(QLocale(locale));
    WeatherSettings s;
    QCOMPARE(s.temperatureUnit(),
             fahrenheit ? TemperatureUnit::Fahrenheit : TemperatureUnit::Celsius);
    // A setting other than auto wins over the locale.
    s.units = fahrenheit ? WeatherSettings::Units::Celsius : WeatherSettings::Units::Fahrenheit;
    QCOMPARE(s.temperatureUnit(),
             fahrenheit ? TemperatureUnit::Celsius : TemperatureUnit::Fahrenheit);
}

void TestPlaceWeather::placeNameThroughBothApis()
{
    LoopbackHttpServer server;
    serveBothApis(server);
    TestRoot root;
    DocumentLoader loader;
    // Both bases and Celsius are passed directly, without reading the settings.
    OpenMeteoWeatherSource source(loader, server.base(), server.base(), TemperatureUnit::Celsius);
    WeatherModel panel(root.root(), source);
    panel.setZipCode(QStringLiteral("Berlin"));
    QVERIFY(refreshAndWait(panel));

    const WeatherCaptions& c = panel.captions();
    QCOMPARE(c.city, QStringLiteral("Berlin, DE"));
    // Right-aligned to three characters, so a single digit gets two leading spaces.
    QCOMPARE(c.temperature, QStringLiteral("  9 C"));
    QCOMPARE(c.conditions, QStringLiteral("Light Rain: "));
    QCOMPARE(c.icon, 4);
    QCOMPARE(c.forecast,
             QStringLiteral("Forecast: Tue - Light Rain.  High: 12 Low: 4. Wed - Cloudy.  High: 6 "
                            "Low: -1. Thu - Light Snow.  High: 1 Low: -4. Weather data by "
                            "Open-Meteo"));
    // The model's only entry names the place and the local time of the answer.
    QCOMPARE(panel.entries(), QStringList{"Conditions for Berlin, DE at 9:50..."});

    // Two requests in all: one search with exactly these three items in this order, then one
    // forecast that uses the geocoder's coordinates and timezone.
    QCOMPARE(server.requests().size(), 2);
    const QList<QUrlQuery> searches = queries(server, Search);
    QCOMPARE(searches.size(), 1);
    QCOMPARE(
        searches[0].queryItems(QUrl::FullyDecoded),
        (QList<QPair<QString, QString>>{{"name", "Berlin"}, {"count", "1"}, {"language", "en"}}));
    const QList<QUrlQuery> forecasts = queries(server, Forecast);
    QCOMPARE(forecasts.size(), 1);
    QCOMPARE(value(forecasts[0], "temperature_unit"), QStringLiteral("celsius"));
    QCOMPARE(value(forecasts[0], "latitude"), QStringLiteral("52.5244"));
    QCOMPARE(value(forecasts[0], "longitude"), QStringLiteral("13.4105"));
    QCOMPARE(value(forecasts[0], "timezone"), QStringLiteral("Europe/Berlin"));
}

void TestPlaceWeather::zipCodeAsksOnlyTheForecast()
{
    LoopbackHttpServer server;
    serveBothApis(server);
    // Registering Forecast again replaces Berlin's answer, as the New York captions below confirm.
    server.answer(Forecast, answer(QStringLiteral("ny-rain-day.json")));
    TestRoot root;
    DocumentLoader loader;
    OpenMeteoWeatherSource source(loader, server.base(), server.base(),
                                  TemperatureUnit::Fahrenheit);
    WeatherModel panel(root.root(), source);
    panel.setZipCode(QStringLiteral("10001"));
    QVERIFY(refreshAndWait(panel));
    QCOMPARE(panel.captions().city, QStringLiteral("New York, NY"));
    QCOMPARE(panel.captions().temperature, QStringLiteral(" 48 F"));
    // A code from the ZIP table needs no search, and its forecast asks for timezone auto where
    // Berlin sent its geocoded zone.
    QCOMPARE(server.requests().size(), 1);
    const QList<QUrlQuery> forecasts = queries(server, Forecast);
    QCOMPARE(forecasts.size(), 1);
    QCOMPARE(value(forecasts[0], "temperature_unit"), QStringLiteral("fahrenheit"));
    QCOMPARE(value(forecasts[0], "timezone"), QStringLiteral("auto"));
}

void TestPlaceWeather::windowShowsTheTypedPlaceAndKeepsIt()
{
    {
        // The inner block destroys the first window before the second starts, like quitting and
        // starting again.
        PlaceHarness h(QStringLiteral("celsius"));
        h.startShown();
        h.typePlace(QStringLiteral("Berlin"));
        QCOMPARE(h.ui().cityLabel->text(), QStringLiteral("Berlin, DE"));
        QCOMPARE(h.ui().temperatureLabel->text(), QStringLiteral("  9 C"));
        // An accepted Enter hides the entry box.
        QVERIFY(!h.ui().zipBox->isVisible());
        // The page title carries the place and the local time with its zone.
        QVERIFY(h.root.read(QStringLiteral("VelmoraFeeds.html"))
                    .contains("<title>Conditions for Berlin, DE at 9:50 am CET</title>"));
        // The second refresh finds the place and the forecast kept.
        const int requests = h.server.requests().size();
        QVERIFY(h.secondRefreshDone());
        // The follow-up refresh added no request, so the found place and its forecast were reused.
        QCOMPARE(h.server.requests().size(), requests);
        QCOMPARE(h.panel().zipCode(), QStringLiteral("Berlin"));
        h.window().close();
        // Closing the window saves the typed place to Bar.ini as one CRLF line.
        QCOMPARE(h.root.read(QStringLiteral("Bar.ini")), QByteArray("Berlin\r\n"));
    }
    PlaceHarness h(QStringLiteral("celsius"));
    h.root.write(QStringLiteral("Bar.ini"), "Berlin\r\n");
    // The second window starts from the saved Bar.ini.
    h.start();
    QCOMPARE(h.ui().cityLabel->text(), QStringLiteral("Berlin, DE"));
    // A stored place name is geocoded again at start-up, with a single search.
    QCOMPARE(queries(h.server, Search).size(), 1);
}

void TestPlaceWeather::oldZipCodeFileStillGivesBoston()
{
    PlaceHarness h;
    h.root.write(QStringLiteral("Bar.ini"), "02115\r\n");
    h.start();
    QCOMPARE(h.ui().cityLabel->text(), QStringLiteral("Boston, MA"));
    // 02115 comes from the ZIP table, so the only request is the forecast.
    QCOMPARE(h.server.requests().size(), 1);
    const QList<QUrlQuery> forecasts = queries(h.server, Forecast);
    QCOMPARE(forecasts.size(), 1);
    // This is Boston's latitude from the ZIP table.
    QCOMPARE(value(forecasts[0], "latitude"), QStringLiteral("42.3427"));
}

void TestPlaceWeather::unknownPlaceChangesNothing()
{
    PlaceHarness h;
    h.root.write(QStringLiteral("Bar.ini"), "Berlin\r\n");
    h.startShown();
    QCOMPARE(h.server.requests().size(), 2); // start-up: Berlin's search and forecast
    const WeatherCaptions before = h.panel().captions();
    QCOMPARE(before.city, QStringLiteral("Berlin, DE"));

    h.typePlace(QStringLiteral("Nowhere Town"));
    // Waiting for the follow-up refresh gives any extra request time to show up.
    QVERIFY(h.secondRefreshDone());
    // The panel stays on Berlin, and says what became of the place typed.
    QCOMPARE(h.panel().zipCode(), QStringLiteral("Berlin"));
    QCOMPARE(h.panel().captions(), before);
    QCOMPARE(h.ui().cityLabel->text(), QStringLiteral("Berlin, DE"));
    QCOMPARE(h.ui().conditionsLabel->toolTip(),
             QStringLiteral("No place called 'Nowhere Town' was found."));
    // One search, and no forecast asked again.
    const QList<QUrlQuery> searches = queries(h.server, Search);
    // The start-up search for Berlin, then the one for the typed place.
    QCOMPARE(searches.size(), 2);
    QCOMPARE(value(searches[1], "name"), QStringLiteral("Nowhere Town"));
    QCOMPARE(queries(h.server, Forecast).size(), 1);
    h.window().close();
    // The unfound place is never saved; Bar.ini still holds Berlin.
    QCOMPARE(h.root.read(QStringLiteral("Bar.ini")), QByteArray("Berlin\r\n"));
}

void TestPlaceWeather::unknownStoredPlaceFallsBackToNewYork()
{
    // A place kept from before that is no longer found: the panel shows New York, as it did.
    PlaceHarness h;
    h.root.write(QStringLiteral("Bar.ini"), "Nowhere Town\r\n");
    h.start();
    QCOMPARE(h.panel().zipCode(), QStringLiteral("10001"));
    QCOMPARE(h.ui().cityLabel->text(), QStringLiteral("New York, NY"));
    // A stored place that isn't found falls back with no notice, unlike a typed one, which sets
    // the tooltip.
    QCOMPARE(h.panel().notice(), QString());
}

void TestPlaceWeather::failedSearchKeepsThePanel()
{
    PlaceHarness h;
    // Only Berlin's search fails; the harness's other answers stay as they were.
    h.server.answer(Search + QStringLiteral("?name=Berlin&count=1&language=en"), QByteArray("busy"),
                    500);
    h.startShown();
    const WeatherCaptions before = h.panel().captions();
    QCOMPARE(before.city, QStringLiteral("New York, NY"));
    h.typePlace(QStringLiteral("Berlin"));
    // Only the conditions change to the Unavailable text; city and the rest stay from before.
    WeatherCaptions unavailable = before;
    unavailable.conditions = WeatherCaptions::Unavailable.toString();
    QCOMPARE(h.panel().captions(), unavailable);
    QCOMPARE(h.ui().cityLabel->text(), QStringLiteral("New York, NY"));
    // Unlike a place that isn't found, a failed search still keeps the typed text as the code.
    QCOMPARE(h.panel().zipCode(), QStringLiteral("Berlin"));
    QCOMPARE(queries(h.server, Forecast).size(), 1); // start-up's only
}

void TestPlaceWeather::serviceGetsThePlaceAsTyped()
{
    WindowHarness h;
    // With a service set, requests go to /forecastrss; the final check shows that no geocoder
    // search is made.
    h.setWeatherSettings(h.server.base(), h.server.base());
    h.server.answer(QStringLiteral("/forecastrss"),
                    readFile(testData(QStringLiteral("weather/service-sample-town.xml"))));
    h.startShown();
    QTest::mouseClick(h.ui().weatherIcon, Qt::LeftButton);
    // The comma, spaces, '&' and '#' would each break a query built without escaping.
    QTest::keyClicks(h.ui().zipBox, QStringLiteral("Springfield, IL & #2"));
    QTest::keyClick(h.ui().zipBox, Qt::Key_Return);
    // Start-up's request, then the two refreshes of an accepted Enter.
    QTRY_COMPARE(queries(h.server, QStringLiteral("/forecastrss")).size(), 3);
    const QList<QUrlQuery> asked = queries(h.server, QStringLiteral("/forecastrss"));
    // A single item, so the '&' did not split the query, and p holds the text exactly as typed.
    QCOMPARE(asked[1].queryItems().size(), 1);
    QCOMPARE(value(asked[1], "p"), QStringLiteral("Springfield, IL & #2"));
    QCOMPARE(queries(h.server, Search).size(), 0);
}

QTEST_MAIN(TestPlaceWeather)
#include "tst_placeweather.moc"
