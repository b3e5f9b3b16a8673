// Places for the built-in weather source: the geocoding request and answer, and how a place text
// becomes a place (the ZIP table, the geocoder, nothing) with the requests that costs.

#include "weather/source/BuiltInWeatherSource.h"
#include "weather/source/Geocoder.h"
#include "weather/source/OpenMeteoForecast.h"

#include <QFile>
#include <QTest>
#include <QUrlQuery>

using namespace std::chrono_literals;

namespace {

// Reads a file from the directory WEATHERSOURCE_DATA names. A missing file ends the whole test run
// through qFatal rather than failing one case.
QByteArray fixture(const QString& name)
{
    QFile file(QStringLiteral(WEATHERSOURCE_DATA "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// The value is fully decoded, so percent escapes compare as plain text. It is empty when the key
// is absent.
QString queryValue(const QUrl& url, const QString& key)
{
    return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded);
}

// A clock the test moves by hand.
struct ManualClock {
    // A default time_point: the clock starts at the steady clock's epoch and only moves when a
    // test adds to now.
    std::chrono::steady_clock::time_point now{};
    // The function captures this, so the clock must outlive the source that was given it.
    AnswerCache::Clock function()
    {
        return [this] { return now; };
    }
};

// Both APIs: the geocoder answers by the name searched for (nothing found for other names), the
// forecast API with Berlin's answer in Celsius. Records every request.
struct FakeApis {
    // Keys are the name as decoded from the search query. failedSearchesAreNotKept replaces
    // entries between calls.
    QHash<QString, FetchResult> places{
        {QStringLiteral("Berlin"), FetchResult(fixture("geocoding-berlin.json"))},
        {QStringLiteral("Springfield, IL"), FetchResult(fixture("geocoding-springfield-il.json"))},
        {QStringLiteral("S\u00e3o Paulo"), FetchResult(fixture("geocoding-sao-paulo.json"))},
    };
    FetchResult forecast{fixture("berlin-drizzle-celsius.json")};
    QList<QUrl> requests;

    BuiltInWeatherSource::Fetch function()
    {
        // The second argument of the fetch is ignored. Every request is recorded before it is
        // answered, failures included.
        return [this](const QUrl& url, const std::atomic_bool&) -> FetchResult {
            requests.append(url);
            // Only the path is matched, so a forecast request to any host gets Berlin's answer.
            if (url.path() == QLatin1StringView("/v1/forecast"))
                return forecast;
            // A name the table lacks is answered with the fixture for nothing found, not with a
            // failure.
            return places.value(queryValue(url, QStringLiteral("name")),
                                FetchResult(fixture("geocoding-none.json")));
        };
    }
    // Counts by path alone, ignoring host and query, so requests to different bases count
    // together.
    qsizetype count(QLatin1StringView path) const
    {
        return std::count_if(requests.begin(), requests.end(),
                             [&](const QUrl& url) { return url.path() == path; });
    }
    qsizetype searches() const { return count(QLatin1StringView("/v1/search")); }
    qsizetype forecasts() const { return count(QLatin1StringView("/v1/forecast")); }
};

// Takes the title of the first item as the document lays it out: "<item>", a newline, six spaces,
// then "<title>". start + 6 lands just past "<item>", so the next '>' closes "<title>", and the
// text runs up to the following '<'. For example, "<item>\n      <title>Conditions for X</title>"
// gives "Conditions for X". Without an item the result is empty.
QString titleOf(const QByteArray& document)
{
    const QString text = QString::fromUtf8(document);
    const qsizetype start = text.indexOf(QLatin1StringView("<item>\n      <title>"));
    if (start < 0)
        return {};
    const qsizetype from = text.indexOf(u'>', start + 6) + 1;
    return text.mid(from, text.indexOf(u'<', from) - from);
}

} // namespace

class TestGeocoder : public QObject {
    Q_OBJECT
private slots:
    void searchUrl_data();
    void searchUrl();
    void readsTheFirstPlace_data();
    void readsTheFirstPlace();
    void rejectsAnswersOfAnotherShape_data();
    void rejectsAnswersOfAnotherShape();

    void placeTexts_data();
    void placeTexts();
    void forecastAsksForThePlaceFoundInItsUnit();
    void placeIsKeptForTheRunAnswersForAMinute();
    void failedSearchesAreNotKept();
};

// The address is compared without its query and fully encoded. An empty base means the public
// geocoding host, and a base's trailing slash does not double before v1/search.
void TestGeocoder::searchUrl_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("address"); // without the query
    QTest::addColumn<QString>("name");

    QTest::newRow("default base") << "Berlin"
                                  << ""
                                  << "https://geocoding-api.open-meteo.com/v1/search"
                                  << "Berlin";
    QTest::newRow("loopback, slash at the end") << "Berlin"
                                                << "http://127.0.0.1:8123/"
                                                << "http://127.0.0.1:8123/v1/search"
                                                << "Berlin";
    QTest::newRow("comma and space") << "Springfield, IL"
                                     << ""
                                     << "https://geocoding-api.open-meteo.com/v1/search"
                                     << "Springfield, IL";
    QTest::newRow("not ASCII") << "S\u00e3o Paulo"
                               << ""
                               << "https://geocoding-api.open-meteo.com/v1/search"
                               << "S\u00e3o Paulo";
    // Surrounding white space is trimmed from the name sent.
    QTest::newRow("white space around") << " SW1A 1AA "
                                        << ""
                                        << "https://geocoding-api.open-meteo.com/v1/search"
                                        << "SW1A 1AA";
    // '&', '=', '+', '#' and '?' stay inside the name value rather than splitting the query or
    // starting a fragment.
    QTest::newRow("query characters stay in the name")
        << "A&B=C+D #1?"
        << ""
        << "https://geocoding-api.open-meteo.com/v1/search"
        << "A&B=C+D #1?";
}

void TestGeocoder::searchUrl()
{
    QFETCH(QString, text);
    QFETCH(QString, base);
    const QUrl url = Geocoder::searchUrl(text, base);
    // QTEST compares against the row's column of that name.
    QTEST(url.toString(QUrl::RemoveQuery | QUrl::FullyEncoded), "address");
    // Exactly these three, in this order.
    const QList<QPair<QString, QString>> items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    QCOMPARE(items.size(), 3);
    QCOMPARE(items[0].first, QStringLiteral("name"));
    QTEST(items[0].second, "name");
    QCOMPARE(items[1], (QPair<QString, QString>{"count", "1"}));
    QCOMPARE(items[2], (QPair<QString, QString>{"language", "en"}));
    // Servers read a plus sign in a query as a space.
    QVERIFY(!url.query(QUrl::FullyEncoded).contains(u'+'));
}

// Only the first result is read. Outside the US the display name adds the country code; inside it
// adds the state, with Washington, D.C. given as DC. US without a state falls back to US, and no
// country leaves the name alone. A missing time zone reads as empty. An empty list or no results
// is a success with no place, not an error.
void TestGeocoder::readsTheFirstPlace_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("shown"); // the place as titles name it; "(none)": nothing found
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<QString>("timeZone");

    QTest::newRow("outside the US: the country") << fixture("geocoding-berlin.json") << "Berlin, DE"
                                                 << 52.52437 << 13.41053 << "Europe/Berlin";
    QTest::newRow("in the US: the state")
        << fixture("geocoding-springfield-il.json") << "Springfield, IL" << 39.80172 << -89.64371
        << "America/Chicago";
    QTest::newRow("not ASCII") << fixture("geocoding-sao-paulo.json") << "S\u00e3o Paulo, BR"
                               << -23.5475 << -46.63611 << "America/Sao_Paulo";
    QTest::newRow("the capital") << QByteArray(R"({"results":[{"name":"Washington","latitude":38.9,
        "longitude":-77.04,"country_code":"US","admin1":"Washington, D.C."}]})")
                                 << "Washington, DC" << 38.9 << -77.04 << "";
    QTest::newRow("US without a state") << QByteArray(R"({"results":[{"name":"Reef","latitude":0,
        "longitude":-160,"country_code":"US","timezone":"Pacific/Honolulu"}]})")
                                        << "Reef, US" << 0.0 << -160.0 << "Pacific/Honolulu";
    QTest::newRow("no country") << QByteArray(R"({"results":[{"name":"Sea","latitude":-89.5,
        "longitude":179.9}]})") << "Sea"
                                << -89.5 << 179.9 << "";
    QTest::newRow("several: the first") << QByteArray(R"({"results":[
        {"name":"Paris","latitude":48.85,"longitude":2.35,"country_code":"FR"},
        {"name":"Paris","latitude":33.66,"longitude":-95.56,"country_code":"US","admin1":"Texas"}]})")
                                        << "Paris, FR" << 48.85 << 2.35 << "";
    QTest::newRow("nothing found")
        << fixture("geocoding-none.json") << "(none)" << 0.0 << 0.0 << "";
    QTest::newRow("empty list") << QByteArray(R"({"results":[]})") << "(none)" << 0.0 << 0.0 << "";
}

void TestGeocoder::readsTheFirstPlace()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, shown);
    // read converts to false on failure, and QVERIFY2 then prints its error text.
    const Result<std::optional<Place>> read = Geocoder::readAnswer(answer);
    QVERIFY2(read, qPrintable(read.error()));
    if (shown == QLatin1StringView("(none)")) {
        QCOMPARE(*read, std::nullopt);
        return;
    }
    QVERIFY(read->has_value());
    const Place& place = **read;
    QCOMPARE(place.displayName(), shown);
    QTEST(place.latitude, "latitude");
    QTEST(place.longitude, "longitude");
    QTEST(place.timeZone, "timeZone");
}

// Each row's expected text is only part of the error, which names the field by its path, such as
// results[0].name.
void TestGeocoder::rejectsAnswersOfAnotherShape_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("reason");

    QTest::newRow("HTML error page") << fixture("not-json.txt") << "not JSON";
    QTest::newRow("list") << QByteArray("[]") << "not a JSON object";
    QTest::newRow("service error")
        << fixture("geocoding-error.json") << "error: Parameter count must be between 1 and 100.";
    QTest::newRow("results not a list")
        << QByteArray(R"({"results":{}})") << "results is not a list";
    QTest::newRow("result not an object")
        << QByteArray(R"({"results":[1]})") << "results[0] is not an object";
    QTest::newRow("no name") << QByteArray(R"({"results":[{"latitude":1,"longitude":2}]})")
                             << "no results[0].name";
    // A name of white space only is refused like a name that is not text.
    QTest::newRow("blank name") << QByteArray(R"({"results":[{"name":" ","latitude":1,
        "longitude":2}]})") << "results[0].name is not a text";
    QTest::newRow("no latitude") << QByteArray(R"({"results":[{"name":"X","longitude":2}]})")
                                 << "no results[0].latitude";
    QTest::newRow("latitude as text") << QByteArray(R"({"results":[{"name":"X","latitude":"1",
        "longitude":2}]})") << "results[0].latitude is not a coordinate";
    // 180.5 is rejected as not a coordinate.
    QTest::newRow("longitude out of range") << QByteArray(R"({"results":[{"name":"X",
        "latitude":1,"longitude":180.5}]})") << "results[0].longitude is not a coordinate";
}

void TestGeocoder::rejectsAnswersOfAnotherShape()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, reason);
    const Result<std::optional<Place>> read = Geocoder::readAnswer(answer);
    QVERIFY(!read);
    QVERIFY2(read.error().contains(reason), qPrintable(read.error()));
}

// Trimmed five-digit codes found in the ZIP table resolve without the geocoder. Other text of up
// to 80 characters is searched. Empty, blank and longer text is never searched and gives City not
// found, as does a search that finds nothing; neither case asks for a forecast.
void TestGeocoder::placeTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("searched"); // the geocoder was asked
    QTest::addColumn<QString>("place"); // in the item title; empty: "City not found"

    QTest::newRow("ZIP code in the table") << "02115" << false << "Boston, MA";
    QTest::newRow("ZIP code, white space around") << " 10001 " << false << "New York, NY";
    QTest::newRow("name") << "Berlin" << true << "Berlin, DE";
    QTest::newRow("name with a comma") << "Springfield, IL" << true << "Springfield, IL";
    QTest::newRow("not ASCII") << "S\u00e3o Paulo" << true << "S\u00e3o Paulo, BR";
    QTest::newRow("unknown") << "Nowhere Town" << true << "";
    // Five digits the table lacks still go to the geocoder, as does a four-digit postal code.
    QTest::newRow("five digits the table lacks") << "00000" << true << "";
    QTest::newRow("four digits: a postal code") << "1010" << true << "";
    QTest::newRow("80 characters") << QString(80, u'x') << true << "";
    QTest::newRow("empty") << "" << false << "";
    QTest::newRow("blank") << " \t " << false << "";
    QTest::newRow("81 characters") << QString(81, u'x') << false << "";
}

// document() succeeds for every row, a place not found included. The name searched is the text
// trimmed.
void TestGeocoder::placeTexts()
{
    QFETCH(QString, text);
    QFETCH(bool, searched);
    QFETCH(QString, place);
    FakeApis apis;
    BuiltInWeatherSource source(apis.function());
    const Result<QByteArray> result = source.document(text);
    QVERIFY2(result.ok(), qPrintable(result.error()));
    QCOMPARE(apis.searches(), searched ? 1 : 0);
    if (searched)
        QCOMPARE(queryValue(apis.requests.first(), "name"), text.trimmed());
    if (place.isEmpty()) {
        QCOMPARE(result.value(), OpenMeteoForecast::composeCityNotFound());
        QCOMPARE(apis.forecasts(), 0);
    } else {
        // A found place shows in the first item's title as "Conditions for <place> at …", and
        // exactly one forecast was asked.
        QVERIFY2(titleOf(result.value()).startsWith("Conditions for " + place + " at "),
                 qPrintable(titleOf(result.value())));
        QCOMPARE(apis.forecasts(), 1);
    }
}

// The geocoder and the forecast API have separate bases, and each request goes to its own.
void TestGeocoder::forecastAsksForThePlaceFoundInItsUnit()
{
    FakeApis apis;
    BuiltInWeatherSource source(apis.function());
    source.setApiBase("http://127.0.0.1:8123");
    source.setGeocodingApiBase("http://127.0.0.1:8124");
    source.setTemperatureUnit(TemperatureUnit::Celsius);
    const Result<QByteArray> result = source.document(u"Berlin");
    QVERIFY2(result.ok(), qPrintable(result.error()));
    QCOMPARE(apis.requests.size(), 2);
    QCOMPARE(apis.requests[0].authority(), QStringLiteral("127.0.0.1:8124"));
    const QUrl forecast = apis.requests[1];
    QCOMPARE(forecast.authority(), QStringLiteral("127.0.0.1:8123"));
    // Coordinates are sent at four decimals: 52.52437 becomes 52.5244 and 13.41053 becomes
    // 13.4105. The unit and the place's time zone go with them.
    QCOMPARE(queryValue(forecast, "latitude"), QStringLiteral("52.5244"));
    QCOMPARE(queryValue(forecast, "longitude"), QStringLiteral("13.4105"));
    QCOMPARE(queryValue(forecast, "temperature_unit"), QStringLiteral("celsius"));
    QCOMPARE(queryValue(forecast, "timezone"), QStringLiteral("Europe/Berlin"));

    QCOMPARE(titleOf(result.value()), QStringLiteral("Conditions for Berlin, DE at 9:50 am CET"));
    QVERIFY(result.value().contains("Weather - Berlin, DE"));
    // The description's line breaks appear escaped in the document.
    QVERIFY(result.value().contains("Light Rain,  9 C&lt;br /&gt;"));
    QVERIFY(result.value().contains("Tue - Light Rain. High: 12 Low: 4&lt;br /&gt;"));
    QVERIFY(result.value().contains("Wed - Cloudy. High: 6 Low: -1&lt;br /&gt;"));
}

// Places found are kept for the source's whole life; answers, and "nothing found", for a minute.
// Berlin costs a search and a forecast and Nowhere Town a search: three requests. One second on, "
// Berlin " trims to the same key and both texts are answered with no request. Sixty-one seconds
// in, Berlin's forecast is asked again without a search, while Nowhere Town is searched again.
void TestGeocoder::placeIsKeptForTheRunAnswersForAMinute()
{
    ManualClock clock;
    FakeApis apis;
    BuiltInWeatherSource source(apis.function(), clock.function());

    QVERIFY(source.document(u"Berlin").ok());
    QVERIFY(source.document(u"Nowhere Town").ok());
    QCOMPARE(apis.searches(), 2);
    QCOMPARE(apis.forecasts(), 1);

    // The second refresh of an accepted Enter asks nobody.
    clock.now += 1s;
    QVERIFY(source.document(u" Berlin ").ok());
    QCOMPARE(source.document(u"Nowhere Town").value(), OpenMeteoForecast::composeCityNotFound());
    QCOMPARE(apis.requests.size(), 3);

    // A minute on, the forecast is asked again, the place found is not; "nothing found" is.
    clock.now += 60s;
    QVERIFY(source.document(u"Berlin").ok());
    QVERIFY(source.document(u"Nowhere Town").ok());
    QCOMPARE(apis.forecasts(), 2);
    QCOMPARE(apis.searches(), 3);
    QCOMPARE(queryValue(apis.requests.last(), "name"), QStringLiteral("Nowhere Town"));

    // Another geocoder's places are not this one's.
    source.setGeocodingApiBase("http://127.0.0.1:8124");
    QVERIFY(source.document(u"Berlin").ok());
    QCOMPARE(apis.searches(), 4);
}

// A failed fetch passes its error on unchanged. An unreadable answer fails with the prefix
// "unexpected geocoding answer: ". No forecast is asked after either, and since neither is kept,
// the third call searches again and succeeds.
void TestGeocoder::failedSearchesAreNotKept()
{
    FakeApis apis;
    BuiltInWeatherSource source(apis.function());
    // insert replaces the Berlin entry, so each call sees the answer set just before it.
    apis.places.insert("Berlin",
                       FetchResult(failed(QStringLiteral("HTTP 500 Internal Server Error"))));
    Result<QByteArray> result = source.document(u"Berlin");
    QVERIFY(!result.ok());
    QCOMPARE(result.error(), QStringLiteral("HTTP 500 Internal Server Error"));

    apis.places.insert("Berlin", FetchResult(fixture("not-json.txt")));
    result = source.document(u"Berlin");
    QVERIFY(!result.ok());
    QVERIFY2(result.error().startsWith("unexpected geocoding answer: not JSON"),
             qPrintable(result.error()));
    QCOMPARE(apis.forecasts(), 0);

    apis.places.insert("Berlin", FetchResult(fixture("geocoding-berlin.json")));
    QVERIFY(source.document(u"Berlin").ok());
    QCOMPARE(apis.searches(), 3);
}

QTEST_GUILESS_MAIN(TestGeocoder)
#include "tst_geocoder.moc"
