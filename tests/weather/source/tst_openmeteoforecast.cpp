/*
 * Tests how OpenMeteoForecast builds request URLs and turns Open-Meteo JSON answers into a
 * one-item RSS document. Answers come from fixture files, often edited in memory first. Each
 * composed document is read back through the program's own XmlDocument, WeatherItem and
 * WeatherDescriptionReader, as the weather panel would read it, rather than being matched as text,
 * except in one whole-document check. Answers of the wrong shape must fail with a readable reason.
 * initTestCase sets TZ before any test runs, so the clock tests run in a zone with a
 * daylight-saving gap.
 */
#include "weather/source/OpenMeteoForecast.h"

#include "core/XmlDocument.h"
#include "weather/source/ZipTable.h"
#include "weather/WeatherDescriptionReader.h"
#include "weather/WeatherItem.h"

#include "support/TestSupport.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <functional>

namespace {

// Loads a fixture by file name from the directory given by the WEATHERSOURCE_DATA macro.
QByteArray forecastAnswer(const QString& name)
{
    return ::fixture(QStringLiteral(WEATHERSOURCE_DATA "/") + name);
}

// Parses a fixture into a JSON object, lets the caller change it, and writes it back compactly.
// The output's layout differs from the fixture's, so byte-for-byte checks use the unedited fixture
// instead.
QByteArray edited(const QString& name, const std::function<void(QJsonObject&)>& edit)
{
    QJsonObject root = QJsonDocument::fromJson(forecastAnswer(name)).object();
    edit(root);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// QJsonObject hands out copies, so a nested edit takes the object out and puts it back.
void editMember(QJsonObject& root, const QString& key,
                const std::function<void(QJsonObject&)>& edit)
{
    // A missing or non-object member comes out of toObject as an empty object, and the insert then
    // adds the edited result under the key.
    QJsonObject inner = root.value(key).toObject();
    edit(inner);
    root.insert(key, inner);
}

// qFatal ends the whole run, because no test can go on without the place its zip code names.
ZipPlace place(const QString& zip)
{
    const std::optional<ZipPlace> found = ZipTable::lookup(zip);
    if (!found)
        qFatal("no place for %s", qPrintable(zip));
    return *found;
}

// The item as the program's own XML reader gives it to the weather panel.
struct Item {
    QString title;
    QString link;
    QString pubDate;
    QString description;
};

// Gives nullopt when the bytes do not parse or hold zero or several items, so a caller's QVERIFY
// catches both. A missing pubDate becomes an empty string instead of failing.
std::optional<Item> onlyItem(const QByteArray& document)
{
    const Result<XmlDocument> xml = XmlDocument::parse(document);
    if (!xml)
        return std::nullopt;
    const XmlNodeList items = xml->selectNodes(u"rss/channel/item");
    if (items.size() != 1)
        return std::nullopt;
    const XmlNode& item = items.first();
    const XmlNode pubDate = item.selectSingleNode(u"pubDate");
    return Item{item.selectSingleNode(u"title").text(), item.selectSingleNode(u"link").text(),
                pubDate ? pubDate.text() : QString(), item.selectSingleNode(u"description").text()};
}

// Logs a compose failure with its reason before returning nullopt, so a failed QVERIFY(item) still
// shows why. The default is Fahrenheit, like the URL rows' temperature_unit.
std::optional<Item> composedItem(const QString& zip, const QByteArray& answer,
                                 TemperatureUnit unit = TemperatureUnit::Fahrenheit)
{
    const Result<QByteArray> document = OpenMeteoForecast::compose(place(zip), answer, unit);
    if (!document) {
        qWarning("compose failed: %s", qPrintable(document.error()));
        return std::nullopt;
    }
    return onlyItem(*document);
}

// Twenty-eight codes, each of which falls into exactly one group in fittingIcon. Together with the
// three unknown codes, that makes the 31 codes the icon test sweeps.
const QList<int> KnownCodes{0,  1,  2,  3,  45, 48, 51, 53, 55, 56, 57, 61, 63, 65,
                            66, 67, 71, 73, 75, 77, 80, 81, 82, 85, 86, 95, 96, 99};
const QList<int> UnknownCodes{4, 19, 100};

// What each code should look like in the panel, written out apart from the composer's words.
std::optional<int> fittingIcon(int code, bool isDay)
{
    // Only 0 and 1 depend on day or night: code 1 at night expects icon 8. Every other code
    // ignores isDay.
    if (code == 0 || code == 1)
        return isDay ? 1 : 8; // sun, moon
    // Each group maps its codes to one panel icon. A code found in no group falls through to
    // nullopt.
    const QList<std::pair<QList<int>, int>> groups{
        {{2, 3}, 3},                                               // clouds
        {{45, 48}, 11},                                            // fog
        {{51, 53, 55, 56, 57, 61, 63, 65, 66, 67, 80, 81, 82}, 4}, // rain
        {{71, 73, 77, 85}, 5},                                     // snow
        {{75, 86}, 6},                                             // heavy snow
        {{95, 96, 99}, 9},                                         // thunder
    };
    for (const auto& [codes, icon] : groups) {
        if (codes.contains(code))
            return icon;
    }
    return std::nullopt; // unknown: the panel keeps its icon
}

} // namespace

class TestOpenMeteoForecast : public QObject {
    Q_OBJECT
private slots:
    // QTest runs these slots in the order declared, after initTestCase. Each _data slot supplies
    // the rows for the slot of the same name without the suffix.
    void initTestCase();
    void forecastUrl_data();
    void forecastUrl();
    void forecastUrlForAFoundPlaceInCelsius();
    void composesWhatThePanelReads_data();
    void composesWhatThePanelReads();
    void composesTheWholeDocument();
    void temperatureKeepsTheFixedCuts_data();
    void temperatureKeepsTheFixedCuts();
    void titleAndDateFollowTheReadingsClock_data();
    void titleAndDateFollowTheReadingsClock();
    void iconFitsTheCurrentConditionsWhateverTheFirstDay_data();
    void iconFitsTheCurrentConditionsWhateverTheFirstDay();
    void escapesTheCity();
    void cityNotFoundSendsThePanelToItsDefault();
    void rejectsAnswersOfAnotherShape_data();
    void rejectsAnswersOfAnotherShape();
};

// Runs once before every other slot, so each row below sees the same zone.
void TestOpenMeteoForecast::initTestCase()
{
    // The readings' times are the place's wall clock, never this machine's: run in a zone with
    // a daylight-saving gap that one of the readings falls into.
    qputenv("TZ", "America/New_York");
}

void TestOpenMeteoForecast::forecastUrl_data()
{
    QTest::addColumn<QString>("zip");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("expected");

    // Asks for Fahrenheit, lets the service choose the zone from the coordinates, and asks for
    // three days, which matches the three-day tickers below.
    const QString query =
        QStringLiteral("current=temperature_2m,weather_code,is_day"
                       "&daily=weather_code,temperature_2m_max,temperature_2m_min"
                       "&temperature_unit=fahrenheit&timezone=auto&forecast_days=3");
    QTest::newRow("default base") << "10001"
                                  << ""
                                  << "https://api.open-meteo.com/v1/forecast?latitude=40.7484"
                                     "&longitude=-73.9967&" +
                                         query;
    QTest::newRow("loopback, slash at the end")
        << "85001"
        << "http://127.0.0.1:8123/"
        << "http://127.0.0.1:8123/v1/forecast?latitude=33.4484&longitude=-112.0740&" + query;
    QTest::newRow("base with a path") << "00601"
                                      << "http://127.0.0.1:8123/meteo"
                                      << "http://127.0.0.1:8123/meteo/v1/forecast?latitude=18.1600"
                                         "&longitude=-66.7200&" +
                                             query;
}

void TestOpenMeteoForecast::forecastUrl()
{
    QFETCH(QString, zip);
    QFETCH(QString, base);
    // Compares the fully encoded form, so any change in escaping fails here.
    QTEST(OpenMeteoForecast::forecastUrl(place(zip), base).toString(QUrl::FullyEncoded),
          "expected");
}

void TestOpenMeteoForecast::forecastUrlForAFoundPlaceInCelsius()
{
    // A place that carries its own zone sends that zone instead of auto. Its coordinates go out
    // rounded to four places: 52.52437 becomes 52.5244 and 13.41053 becomes 13.4105. The empty
    // base {} again means the public host.
    const Place berlin(QStringLiteral("Berlin"), QStringLiteral("DE"), 52.52437, 13.41053,
                       QStringLiteral("Europe/Berlin"));
    QCOMPARE(OpenMeteoForecast::forecastUrl(berlin, {}, TemperatureUnit::Celsius)
                 .toString(QUrl::FullyEncoded),
             QStringLiteral("https://api.open-meteo.com/v1/forecast?latitude=52.5244"
                            "&longitude=13.4105&current=temperature_2m,weather_code,is_day"
                            "&daily=weather_code,temperature_2m_max,temperature_2m_min"
                            "&temperature_unit=celsius&timezone=Europe/Berlin&forecast_days=3"));
}

// Temperature is a string because the panel shows a fixed-width field before the unit letter, so
// 48 shows as " 48 F" and 102 as "102 F". The icon is the panel's number for the picture.
void TestOpenMeteoForecast::composesWhatThePanelReads_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("zip");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("pubDate");
    QTest::addColumn<QString>("city");
    QTest::addColumn<QString>("temperature");
    QTest::addColumn<QString>("conditions");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("ticker");

    // The title takes its zone letters from the answer and shows the hour without a leading zero.
    // pubDate carries the answer's offset in the RFC 822 style.
    QTest::newRow("rain by day")
        << "ny-rain-day.json"
        << "10001"
        << "Conditions for New York, NY at 2:15 pm EST"
        << "Sat, 06 Jan 2024 14:15:00 -0500"
        << "New York, NY"
        << " 48 F"
        << "Moderate Rain: " << 4
        << "Forecast: Sat - Moderate Rain.  High: 55 Low: 41. Sun - Partly Cloudy.  High: 50 "
           "Low: 38. Mon - Sunny.  High: 52 Low: 40. Weather data by Open-Meteo";
    QTest::newRow("clear night")
        << "clear-night.json"
        << "90210"
        << "Conditions for Beverly Hills, CA at 11:45 pm PDT"
        << "Thu, 04 Jul 2024 23:45:00 -0700"
        << "Beverly Hills, CA"
        << " 65 F"
        << "Clear: " << 8
        << "Forecast: Thu - Sunny.  High: 84 Low: 63. Fri - Mostly Sunny.  High: 86 Low: 64. "
           "Sat - Partly Cloudy.  High: 84 Low: 63. Weather data by Open-Meteo";
    QTest::newRow("heavy snow")
        << "heavy-snow.json"
        << "14201"
        << "Conditions for Buffalo, NY at 6:05 am EST"
        << "Sat, 13 Jan 2024 06:05:00 -0500"
        << "Buffalo, NY"
        << " 23 F"
        << "Heavy Snow: " << 6
        << "Forecast: Sat - Heavy Snow.  High: 25 Low: 18. Sun - Moderate Snow.  High: 21 "
           "Low: 12. Mon - Cloudy.  High: 20 Low: 10. Weather data by Open-Meteo";
    QTest::newRow("thunderstorm")
        << "thunderstorm.json"
        << "33101"
        << "Conditions for Miami, FL at 4:30 pm EDT"
        << "Thu, 15 Aug 2024 16:30:00 -0400"
        << "Miami, FL"
        << " 88 F"
        << "Thunderstorm: " << 9
        << "Forecast: Thu - Thunderstorm.  High: 92 Low: 80. Fri - Thunder and Hail.  High: 91 "
           "Low: 80. Sat - Moderate Rain Showers.  High: 90 Low: 79. Weather data by Open-Meteo";
    QTest::newRow("102 F")
        << "hot-102.json"
        << "85001"
        << "Conditions for Phoenix, AZ at 3:00 pm MST"
        << "Thu, 20 Jun 2024 15:00:00 -0700"
        << "Phoenix, AZ"
        << "102 F"
        << "Sunny: " << 1
        << "Forecast: Thu - Sunny.  High: 110 Low: 84. Fri - Sunny.  High: 111 Low: 86. "
           "Sat - Mostly Sunny.  High: 109 Low: 85. Weather data by Open-Meteo";
    QTest::newRow("-12 F")
        << "cold-minus12.json"
        << "99701"
        << "Conditions for Fairbanks, AK at 8:00 am AKST"
        << "Sat, 20 Jan 2024 08:00:00 -0900"
        << "Fairbanks, AK"
        << "-12 F"
        << "Light Snow: " << 5
        << "Forecast: Sat - Light Snow.  High: -4 Low: -22. Sun - Cloudy.  High: 1 Low: -19. "
           "Mon - Fog.  High: 0 Low: -15. Weather data by Open-Meteo";
}

// Follows the panel's own path: the title is shortened and then turned into a city caption, and
// the description is read into a panel update. value_or("(none)") turns a missing field into a
// readable mismatch instead of a failed optional access.
void TestOpenMeteoForecast::composesWhatThePanelReads()
{
    QFETCH(QString, answer);
    QFETCH(QString, zip);
    const std::optional<Item> item = composedItem(zip, forecastAnswer(answer));
    QVERIFY(item);
    QTEST(item->title, "title");
    QCOMPARE(item->link, QStringLiteral("https://open-meteo.com/"));
    QTEST(item->pubDate, "pubDate");
    QTEST(WeatherItem::cityCaption(WeatherItem::shortenedTitle(item->title)).value_or("(none)"),
          "city");

    const WeatherPanelUpdate panel =
        WeatherDescriptionReader::readWeatherDescription(item->description);
    QTEST(panel.temperature.value_or("(none)"), "temperature");
    QTEST(panel.conditions.value_or("(none)"), "conditions");
    QTEST(panel.forecast.value_or("(none)"), "ticker");
    QTEST(panel.icon.value_or(0), "icon");
    QCOMPARE(panel.tickerColour, WeatherDescriptionReader::Black);
}

// The document as a whole, so that a change to its layout shows up in review.
void TestOpenMeteoForecast::composesTheWholeDocument()
{
    // Compared as decoded text, so a mismatch prints readable strings instead of raw bytes.
    const Result<QByteArray> document =
        OpenMeteoForecast::compose(place("10001"), forecastAnswer("ny-rain-day.json"));
    QVERIFY(document);
    QCOMPARE(QString::fromUtf8(*document), QString::fromUtf8(forecastAnswer("ny-rain-day.rss")));
}

// The reading is rounded half away from zero and right-aligned in three characters, followed by a
// space and the unit. For example, 48.5 gives " 49 F", -12.5 gives "-13 F", and -0.4 rounds to 0
// and shows no minus sign. A four-character number loses the space, as in "-101F".
void TestOpenMeteoForecast::temperatureKeepsTheFixedCuts_data()
{
    QTest::addColumn<double>("temperature");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("celsius");

    QTest::newRow("one digit") << 5.0 << "  5 F" << false;
    QTest::newRow("two digits") << 48.0 << " 48 F" << false;
    QTest::newRow("three digits") << 102.0 << "102 F" << false;
    QTest::newRow("minus two digits") << -12.0 << "-12 F" << false;
    QTest::newRow("minus one digit") << -5.0 << " -5 F" << false;
    QTest::newRow("just below zero") << -0.4 << "  0 F" << false;
    QTest::newRow("half rounds up") << 48.5 << " 49 F" << false;
    QTest::newRow("minus half rounds down") << -12.5 << "-13 F" << false;
    QTest::newRow("four characters") << -101.0 << "-101F" << false;
    QTest::newRow("celsius, one digit") << 8.6 << "  9 C" << true;
    QTest::newRow("celsius, two digits") << 12.0 << " 12 C" << true;
    QTest::newRow("celsius, three digits") << 100.0 << "100 C" << true;
    QTest::newRow("celsius, minus one digit") << -3.5 << " -4 C" << true;
    QTest::newRow("celsius, minus two digits") << -21.0 << "-21 C" << true;
}

// Only current.temperature_2m changes, so the conditions stay those of the fixture's weather code,
// and the unit only switches the letter.
void TestOpenMeteoForecast::temperatureKeepsTheFixedCuts()
{
    QFETCH(double, temperature);
    QFETCH(bool, celsius);
    const QByteArray answer = edited("ny-rain-day.json", [&](QJsonObject& root) {
        editMember(root, "current",
                   [&](QJsonObject& current) { current.insert("temperature_2m", temperature); });
    });
    const std::optional<Item> item = composedItem(
        "10001", answer, celsius ? TemperatureUnit::Celsius : TemperatureUnit::Fahrenheit);
    QVERIFY(item);
    const WeatherPanelUpdate panel =
        WeatherDescriptionReader::readWeatherDescription(item->description);
    QTEST(panel.temperature.value_or("(none)"), "shown");
    QCOMPARE(panel.conditions.value_or("(none)"), QStringLiteral("Moderate Rain: "));
    // The highs and lows are the answer's numbers, in whichever unit it was asked for.
    QVERIFY2(panel.forecast.value_or("").contains("High: 55 Low: 41"),
             qPrintable(panel.forecast.value_or("(none)")));
}

void TestOpenMeteoForecast::titleAndDateFollowTheReadingsClock_data()
{
    QTest::addColumn<QString>("time");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("pubDate");

    QTest::newRow("after midnight") << "2024-12-31T00:05" << 0 << "GMT"
                                    << "Conditions for New York, NY at 12:05 am GMT"
                                    << "Tue, 31 Dec 2024 00:05:00 +0000";
    QTest::newRow("noon") << "2024-02-29T12:00" << 19800 << "IST"
                          << "Conditions for New York, NY at 12:00 pm IST"
                          << "Thu, 29 Feb 2024 12:00:00 +0530";
    QTest::newRow("half-hour offset west") << "2024-03-10T09:07:30" << -12600 << "NST"
                                           << "Conditions for New York, NY at 9:07 am NST"
                                           << "Sun, 10 Mar 2024 09:07:30 -0330";
    // 02:30 on 10 March 2024 does not exist in this machine's zone, which TZ sets to New York. It
    // must still come out unchanged, because the offset is the answer's own.
    QTest::newRow("in this machine's spring-forward gap")
        << "2024-03-10T02:30" << -25200 << "MST"
        << "Conditions for New York, NY at 2:30 am MST"
        << "Sun, 10 Mar 2024 02:30:00 -0700";
    QTest::newRow("no abbreviation") << "2024-03-10T23:59" << -18000 << ""
                                     << "Conditions for New York, NY at 11:59 pm"
                                     << "Sun, 10 Mar 2024 23:59:00 -0500";
}

// Changes only the answer's offset, zone letters and current time. The city stays New York,
// whatever zone is given.
void TestOpenMeteoForecast::titleAndDateFollowTheReadingsClock()
{
    QFETCH(QString, time);
    QFETCH(int, offset);
    QFETCH(QString, zone);
    const QByteArray answer = edited("ny-rain-day.json", [&](QJsonObject& root) {
        root.insert("utc_offset_seconds", offset);
        root.insert("timezone_abbreviation", zone);
        editMember(root, "current", [&](QJsonObject& current) { current.insert("time", time); });
    });
    const std::optional<Item> item = composedItem("10001", answer);
    QVERIFY(item);
    QTEST(item->title, "title");
    QTEST(item->pubDate, "pubDate");
}

void TestOpenMeteoForecast::iconFitsTheCurrentConditionsWhateverTheFirstDay_data()
{
    QTest::addColumn<bool>("celsius");
    QTest::addColumn<QString>("temperature");
    // The fixture's current reading is 48. compose uses the number as given, so only the letter
    // follows the unit.
    QTest::newRow("fahrenheit") << false << " 48 F";
    QTest::newRow("celsius") << true << " 48 C";
}

// The panel's icon comes from the first 30 characters after the lead-in, where the last keyword
// found wins. After short conditions the first day line reaches into those characters, so every
// pairing of current and first-day weather, on every weekday, in either unit, must still show
// the current one.
void TestOpenMeteoForecast::iconFitsTheCurrentConditionsWhateverTheFirstDay()
{
    QFETCH(bool, celsius);
    QFETCH(QString, temperature);
    const TemperatureUnit unit = celsius ? TemperatureUnit::Celsius : TemperatureUnit::Fahrenheit;
    // Parsed once and copied into root on every pass, so each combination starts from the unedited
    // fixture.
    const QJsonObject base = QJsonDocument::fromJson(forecastAnswer("ny-rain-day.json")).object();
    const ZipPlace newYork = place("10001");
    // Thirty-one codes, each used both for the current weather and for the first day.
    const QList<int> codes = KnownCodes + UnknownCodes;
    int checked = 0;
    for (const int currentCode : codes) {
        for (const bool isDay : {true, false}) {
            // Worked out once for each current code and day or night, then expected back from the
            // panel as its conditions text.
            const QString words = OpenMeteoForecast::conditions(currentCode, isDay);
            for (const int firstDayCode : codes) {
                for (int weekday = 0; weekday < 7; ++weekday) {
                    QJsonObject root = base;
                    editMember(root, "current", [&](QJsonObject& current) {
                        current.insert("weather_code", currentCode);
                        current.insert("is_day", isDay ? 1 : 0);
                    });
                    editMember(root, "daily", [&](QJsonObject& daily) {
                        // 2024-01-01 was a Monday, so weekdays 0 to 6 start the ticker on each day
                        // name in turn. The name's length moves the first day line within the
                        // characters the icon is read from. Only the first day gets the tested
                        // code; the other two days are given code 0.
                        const QDate first = QDate(2024, 1, 1).addDays(weekday);
                        daily.insert("time", QJsonArray{first.toString(Qt::ISODate),
                                                        first.addDays(1).toString(Qt::ISODate),
                                                        first.addDays(2).toString(Qt::ISODate)});
                        daily.insert("weather_code", QJsonArray{firstDayCode, 0, 0});
                    });
                    const Result<QByteArray> document = OpenMeteoForecast::compose(
                        newYork, QJsonDocument(root).toJson(QJsonDocument::Compact), unit);
                    QVERIFY(document);
                    const std::optional<Item> item = onlyItem(*document);
                    QVERIFY(item);
                    const WeatherPanelUpdate panel =
                        WeatherDescriptionReader::readWeatherDescription(item->description);
                    // Names the combination in each failure message, because thousands of checks
                    // share one test function.
                    const QByteArray where =
                        QStringLiteral("current %1 (%2, %3), first day %4 "
                                       "(%5), weekday %6")
                            .arg(currentCode)
                            .arg(isDay ? "day" : "night", words)
                            .arg(firstDayCode)
                            .arg(OpenMeteoForecast::conditions(firstDayCode, true))
                            .arg(weekday)
                            .toUtf8();
                    // An unknown current code must leave the icon empty, as fittingIcon's nullopt
                    // does, rather than pick one up from the first day.
                    QVERIFY2(panel.icon == fittingIcon(currentCode, isDay), where.constData());
                    QVERIFY2(panel.conditions == words + QLatin1StringView(": "),
                             where.constData());
                    QVERIFY2(panel.temperature == temperature, where.constData());
                    QVERIFY2(panel.forecast, where.constData());
                    ++checked;
                }
            }
        }
    }
    // Proves the loops ran in full: 31 codes × 2 × 31 codes × 7 weekdays = 13454.
    QCOMPARE(checked, codes.size() * 2 * codes.size() * 7);
}

// The place for 97259 has an ampersand in its name. The raw bytes must hold the entity, and the
// XML reader must turn it back into "&".
void TestOpenMeteoForecast::escapesTheCity()
{
    const Result<QByteArray> document =
        OpenMeteoForecast::compose(place("97259"), forecastAnswer("ny-rain-day.json"));
    QVERIFY(document);
    QVERIFY(document->contains("At&amp;t, OR"));
    const std::optional<Item> item = onlyItem(*document);
    QVERIFY(item);
    QCOMPARE(item->title, QStringLiteral("Conditions for At&t, OR at 2:15 pm EST"));
}

void TestOpenMeteoForecast::cityNotFoundSendsThePanelToItsDefault()
{
    // Built without any answer. Its title has no " at" time part, which is how WeatherItem
    // recognises it and gives no city caption.
    const std::optional<Item> item = onlyItem(OpenMeteoForecast::composeCityNotFound());
    QVERIFY(item);
    QCOMPARE(item->title, QStringLiteral("Conditions for City not found"));
    QCOMPARE(item->link, QStringLiteral("https://open-meteo.com/"));
    QVERIFY(WeatherItem::isCityNotFound(WeatherItem::shortenedTitle(item->title)));
    QCOMPARE(WeatherItem::cityCaption(WeatherItem::shortenedTitle(item->title)), std::nullopt);
    // Nothing in the panel changes before the fallback fetches the default code.
    QCOMPARE(WeatherDescriptionReader::readWeatherDescription(item->description),
             WeatherPanelUpdate{});
}

void TestOpenMeteoForecast::rejectsAnswersOfAnotherShape_data()
{
    // reason only needs to appear somewhere in the error, so each row names just the fault.
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("reason");

    QTest::newRow("HTML error page") << forecastAnswer("not-json.txt") << "not JSON";
    QTest::newRow("empty") << QByteArray() << "not JSON";
    QTest::newRow("list") << QByteArray("[]") << "not a JSON object";
    QTest::newRow("service error")
        << forecastAnswer("error.json")
        << "error: Latitude must be in range of -90 to 90°. Given: 91.0.";
    QTest::newRow("temperature as text")
        << forecastAnswer("wrong-types.json") << "current.temperature_2m is not a number";

    // Each helper starts from the good New York fixture and breaks one thing, so any failure comes
    // from that one change.
    const auto without = [](const QString& key) {
        return edited("ny-rain-day.json", [&](QJsonObject& root) { root.remove(key); });
    };
    const auto withCurrent = [](const std::function<void(QJsonObject&)>& edit) {
        return edited("ny-rain-day.json",
                      [&](QJsonObject& root) { editMember(root, "current", edit); });
    };
    const auto withDaily = [](const std::function<void(QJsonObject&)>& edit) {
        return edited("ny-rain-day.json",
                      [&](QJsonObject& root) { editMember(root, "daily", edit); });
    };
    // One row per required top-level member, each expecting "no <member>".
    for (const char* key : {"utc_offset_seconds", "timezone_abbreviation", "current", "daily"})
        QTest::addRow("no %s", key) << without(key) << QStringLiteral("no %1").arg(key);
    // The same check for each member that current needs.
    for (const char* key : {"time", "temperature_2m", "weather_code", "is_day"}) {
        QTest::addRow("no current.%s", key)
            << withCurrent([&](QJsonObject& current) { current.remove(key); })
            << QStringLiteral("no current.%1").arg(key);
    }
    // The same check for each list that daily needs.
    for (const char* key : {"time", "weather_code", "temperature_2m_max", "temperature_2m_min"}) {
        QTest::addRow("no daily.%s", key)
            << withDaily([&](QJsonObject& daily) { daily.remove(key); })
            << QStringLiteral("no daily.%1").arg(key);
    }
    // A null current reading counts as missing, so the reason is "no", not "is not a number".
    QTest::newRow("null temperature")
        << withCurrent([](QJsonObject& current) { current.insert("temperature_2m", QJsonValue()); })
        << "no current.temperature_2m";
    QTest::newRow("current is a list") << edited("ny-rain-day.json", [](QJsonObject& root) {
        root.insert("current", QJsonArray());
    }) << "current is not an object";
    QTest::newRow("time without a date")
        << withCurrent([](QJsonObject& current) { current.insert("time", "14:15"); })
        << "current.time is not a date and time";
    QTest::newRow("fractional weather code")
        << withCurrent([](QJsonObject& current) { current.insert("weather_code", 2.5); })
        << "current.weather_code is not a whole number";
    // -1000 needs five characters. -101 is the widest that fits the four-character cut shown
    // above.
    QTest::newRow("temperature beyond four characters")
        << withCurrent([](QJsonObject& current) { current.insert("temperature_2m", -1000.0); })
        << "current.temperature_2m is out of range";
    QTest::newRow("daily list is an object")
        << withDaily([](QJsonObject& daily) { daily.insert("weather_code", QJsonObject()); })
        << "daily.weather_code is not a list";
    // A one-entry high list against three days of dates and lows makes the daily lists unequal.
    QTest::newRow("daily lists differ")
        << withDaily([](QJsonObject& daily) { daily.insert("temperature_2m_max", QJsonArray{55}); })
        << "the daily lists differ in length";
    // The error names the failing entry's index, here the second date.
    QTest::newRow("day without a date") << withDaily([](QJsonObject& daily) {
        daily.insert("time", QJsonArray{"2024-01-06", "tomorrow", "2024-01-08"});
    }) << "daily.time[1] is not a date";
    // Inside a daily list, a null entry is "not a number" at its index, unlike the null current
    // reading above, which counts as missing.
    QTest::newRow("day without a low") << withDaily([](QJsonObject& daily) {
        daily.insert("temperature_2m_min", QJsonArray{40.6, 38.2, QJsonValue()});
    }) << "daily.temperature_2m_min[2] is not a number";
}

void TestOpenMeteoForecast::rejectsAnswersOfAnotherShape()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, reason);
    // Every row expects failure. The other file shows BuiltInWeatherSource adding its own wording
    // in front of compose's reasons.
    const Result<QByteArray> document = OpenMeteoForecast::compose(place("10001"), answer);
    QVERIFY(!document);
    QVERIFY2(document.error().contains(reason), qPrintable(document.error()));
}

// Builds main around a QCoreApplication, without a GUI. The moc include that follows is needed
// because the Q_OBJECT class lives in this .cpp.
QTEST_GUILESS_MAIN(TestOpenMeteoForecast)
#include "tst_openmeteoforecast.moc"
