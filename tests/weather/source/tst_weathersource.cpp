/*
 * Tests AnswerCache, which keeps raw answers by code for a lifetime counted from when they were
 * stored. Also tests BuiltInWeatherSource, which turns a code into a composed document by fetching
 * through an injected function and caching the answer. ManualClock and ScriptedFetch stand in for
 * time and the network, so the tests can move time by exact steps and count every request.
 */
#include "weather/source/AnswerCache.h"
#include "weather/source/BuiltInWeatherSource.h"
#include "weather/source/OpenMeteoForecast.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QTest>

using namespace std::chrono_literals;
using TimePoint = std::chrono::steady_clock::time_point;

namespace {

QByteArray forecastAnswer(const QString& name)
{
    return ::fixture(QStringLiteral(WEATHERSOURCE_DATA "/") + name);
}

// A clock the test moves by hand.
struct ManualClock {
    // Starts at the clock's zero point. The returned function holds this, so the clock must
    // outlive whatever uses it.
    TimePoint now{};
    AnswerCache::Clock function()
    {
        return [this] { return now; };
    }
};

// Answers each request with the next scripted answer (the last one repeats) and records it.
struct ScriptedFetch {
    QList<FetchResult> answers;
    QList<QUrl> requests;
    BuiltInWeatherSource::Fetch function()
    {
        return [this](const QUrl& url, const std::atomic_bool&) {
            requests.append(url);
            // Once a single answer is left, every later request gets it again.
            return answers.size() > 1 ? answers.takeFirst() : answers.first();
        };
    }
};

// Read once, when the program starts, and shared by the tests below.
const FetchResult GoodAnswer(forecastAnswer("ny-rain-day.json"));

} // namespace

class TestWeatherSource : public QObject {
    Q_OBJECT
private slots:
    void cacheKeepsAnAnswerForAMinute_data();
    void cacheKeepsAnAnswerForAMinute();
    void cacheLifetimeCountsFromTheAnswerNotFromReading();
    void cacheKeepsCodesApartAndDropsOldAnswers();

    void sameCodeWithinAMinuteIsFetchedOnce();
    void noPlaceTextIsAnsweredWithoutFetching_data();
    void noPlaceTextIsAnsweredWithoutFetching();
    void failedFetchesAndUnreadableAnswersAreNotKept();
    void apiBaseDecidesTheRequest();
};

void TestWeatherSource::cacheKeepsAnAnswerForAMinute_data()
{
    // The boundary is exclusive: 59999 ms still finds the answer, while exactly 60000 ms does not.
    QTest::addColumn<int>("askedAfterMs");
    QTest::addColumn<bool>("reused");
    QTest::newRow("at once") << 0 << true;
    QTest::newRow("just within") << 59999 << true;
    QTest::newRow("a minute") << 60000 << false;
    QTest::newRow("much later") << 3600000 << false;
}

void TestWeatherSource::cacheKeepsAnAnswerForAMinute()
{
    QFETCH(int, askedAfterMs);
    QFETCH(bool, reused);
    ManualClock clock;
    AnswerCache cache(AnswerCache::DefaultLifetime, clock.function());
    cache.store("10001", "answer");
    clock.now += std::chrono::milliseconds(askedAfterMs);
    QCOMPARE(cache.find("10001"), reused ? std::optional<QByteArray>("answer") : std::nullopt);
}

// Reading at 50 s does not renew the entry, so 50 + 11 = 61 s is past the minute. A new store
// starts a fresh minute.
void TestWeatherSource::cacheLifetimeCountsFromTheAnswerNotFromReading()
{
    ManualClock clock;
    AnswerCache cache(AnswerCache::DefaultLifetime, clock.function());
    cache.store("10001", "first");
    clock.now += 50s;
    QCOMPARE(cache.find("10001"), QByteArray("first"));
    clock.now += 11s;
    QCOMPARE(cache.find("10001"), std::nullopt);
    cache.store("10001", "second");
    QCOMPARE(cache.find("10001"), QByteArray("second"));
}

// Entries are stored at 0 s and 30 s, and at 65 s only the first has run out. size() is checked
// before any find and is 2, so storing 02115 has already dropped the stale entry.
void TestWeatherSource::cacheKeepsCodesApartAndDropsOldAnswers()
{
    ManualClock clock;
    AnswerCache cache(AnswerCache::DefaultLifetime, clock.function());
    cache.store("10001", "new york");
    clock.now += 30s;
    cache.store("90210", "beverly hills");
    QCOMPARE(cache.find("10001"), QByteArray("new york"));
    QCOMPARE(cache.find("90210"), QByteArray("beverly hills"));
    QCOMPARE(cache.find("02115"), std::nullopt);

    clock.now += 35s; // 10001 has run out, 90210 has not
    cache.store("02115", "boston");
    QCOMPARE(cache.size(), 2);
    QCOMPARE(cache.find("10001"), std::nullopt);
    QCOMPARE(cache.find("90210"), QByteArray("beverly hills"));
}

void TestWeatherSource::sameCodeWithinAMinuteIsFetchedOnce()
{
    ManualClock clock;
    // The second refresh at 1 s is served from the cache. The third call, at exactly 60 s, has to
    // fetch again.
    ScriptedFetch fetch{{GoodAnswer}, {}};
    BuiltInWeatherSource source(fetch.function(), clock.function());

    const Result<QByteArray> first = source.document(u"10001");
    QVERIFY2(first.ok(), qPrintable(first.error()));
    // The document must equal compose run on the same answer with the default unit, so the source
    // adds nothing of its own.
    QCOMPARE(first.value(),
             OpenMeteoForecast::compose(*ZipTable::lookup(u"10001"), GoodAnswer.value()).value());
    clock.now += 1s; // the second refresh of an accepted Enter
    QCOMPARE(source.document(u"10001").value(), first.value());
    QCOMPARE(fetch.requests.size(), 1);

    clock.now += 59s;
    QVERIFY(source.document(u"10001").ok());
    QCOMPARE(fetch.requests.size(), 2);
}

// Codes the table lacks and other texts go to the geocoder (see tst_geocoder); these name no
// place at all.
void TestWeatherSource::noPlaceTextIsAnsweredWithoutFetching_data()
{
    QTest::addColumn<QString>("code");
    QTest::newRow("empty") << "";
    QTest::newRow("blank") << "   ";
}

void TestWeatherSource::noPlaceTextIsAnsweredWithoutFetching()
{
    QFETCH(QString, code);
    ScriptedFetch fetch{{GoodAnswer}, {}};
    // No clock is given here. Empty and blank text both get the city-not-found document without
    // any request.
    BuiltInWeatherSource source(fetch.function());
    const Result<QByteArray> result = source.document(code);
    QVERIFY(result.ok());
    QCOMPARE(result.value(), OpenMeteoForecast::composeCityNotFound());
    QVERIFY(fetch.requests.isEmpty());
}

void TestWeatherSource::failedFetchesAndUnreadableAnswersAreNotKept()
{
    // The first request fails, the second gets an unreadable answer, and the third gets a good
    // one. A fetch error reaches the caller unchanged, while a bad answer gets an "unexpected
    // forecast answer: " prefix. A third request proves neither failure was cached.
    ScriptedFetch fetch{{FetchResult(failed(QStringLiteral("HTTP 429 Too Many Requests"))),
                         FetchResult(forecastAnswer("not-json.txt")), GoodAnswer},
                        {}};
    BuiltInWeatherSource source(fetch.function());

    Result<QByteArray> result = source.document(u"10001");
    QVERIFY(!result.ok());
    QCOMPARE(result.error(), QStringLiteral("HTTP 429 Too Many Requests"));

    result = source.document(u"10001");
    QVERIFY(!result.ok());
    QVERIFY2(result.error().startsWith("unexpected forecast answer: not JSON"),
             qPrintable(result.error()));

    result = source.document(u"10001");
    QVERIFY(result.ok());
    QCOMPARE(fetch.requests.size(), 3);
}

void TestWeatherSource::apiBaseDecidesTheRequest()
{
    ScriptedFetch fetch{{GoodAnswer}, {}};
    BuiltInWeatherSource source(fetch.function());
    QVERIFY(source.document(u"10001").ok());
    // section('?', 0, 0) keeps only the part before the query, so the check looks at the host and
    // path alone.
    QCOMPARE(fetch.requests.value(0).toString().section('?', 0, 0),
             QStringLiteral("https://api.open-meteo.com/v1/forecast"));

    // A new base within the minute is asked at once, not answered from the old one.
    source.setApiBase("http://127.0.0.1:8123");
    QVERIFY(source.document(u"10001").ok());
    QCOMPARE(fetch.requests.size(), 2);
    QCOMPARE(fetch.requests.value(1).toString().section('?', 0, 0),
             QStringLiteral("http://127.0.0.1:8123/v1/forecast"));
}

QTEST_GUILESS_MAIN(TestWeatherSource)
#include "tst_weathersource.moc"
