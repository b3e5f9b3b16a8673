// The weather panel's model with a weather-forecast RSS service on the loopback server: the
// location code and its file, the refresh and its one fallback, and what a failure keeps.

#include "core/DocumentLoader.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestSupport.h"
#include "support/WeatherRefresh.h"
#include "weather/WeatherModel.h"
#include "weather/WeatherSource.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// The path the loopback server records for a code, matching what ServiceWeatherSource::address
// appends to the base.
QString forecastPath(const QString& code)
{
    return QStringLiteral("/forecastrss?p=") + code;
}

// A model whose answers come from a service on the loopback server, which knows 10001.
struct ServiceModel {
    // Members are built in declaration order, so server, root and loader exist before source and
    // model are built from them. Reordering the fields would pass unbuilt objects to those
    // constructors.
    ServiceModel()
        : source(loader, server.base())
        , model(root.root(), source)
    {
        answer(QStringLiteral("10001"), QStringLiteral("service-sample-town.xml"));
    }
    // Adds a canned answer from the weather fixtures for one code's path; codes given no answer
    // fail on the server, which the failing-fetch test relies on.
    void answer(const QString& code, const QString& fixtureName)
    {
        server.answer(forecastPath(code), fixture(QStringLiteral("weather/") + fixtureName));
    }
    // A QVERIFY failure inside this helper returns only from the helper, so the calling test runs
    // on, already marked failed.
    void refreshFor(const QString& code)
    {
        model.setZipCode(code);
        QVERIFY(refreshAndWait(model));
    }

    LoopbackHttpServer server;
    TestRoot root;
    DocumentLoader loader;
    ServiceWeatherSource source;
    WeatherModel model;
};

} // namespace

class TestWeatherModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void refreshShowsTheFirstEntryOnce();
    void unknownCityFallsBackToDefaultOnce();
    void failedFetchKeepsWhatWasShown();
    void placeTypedIsTakenOnlyWhenFound();
    void answerWithAFlawIsRepaired();
    void locationCodeFileRoundTrips_data();
    void locationCodeFileRoundTrips();
};

void TestWeatherModel::refreshShowsTheFirstEntryOnce()
{
    ServiceModel s;
    QSignalSpy pages(&s.model, &WeatherModel::pageChanged);
    QVERIFY(refreshAndWait(s.model));

    QCOMPARE(s.model.entries(), QStringList{"Local weather: Sample Town, ST at..."});
    QCOMPARE(s.model.selectedEntry(), 0);
    const WeatherCaptions& c = s.model.captions();
    QCOMPARE(c.city, QStringLiteral("Sample Town, ST"));
    QCOMPARE(c.temperature, QStringLiteral(" 48 F"));
    QCOMPARE(c.conditions, QStringLiteral("Light Rain: "));
    QCOMPARE(c.icon, 4);
    // pageChanged fires first with about:blank and then with the written page's path, once each.
    QCOMPARE(firstArguments(pages), (QStringList{"about:blank", s.root.root().weatherPage()}));
    QVERIFY(s.root.read(QStringLiteral("VelmoraFeeds.html"))
                .contains("<title>Local weather: Sample Town, ST at 9:50 am</title>\r\n"));
    // Exactly one request is made, because a place that is found needs no fallback.
    QCOMPARE(s.server.requests(), QStringList{forecastPath("10001")});
}

void TestWeatherModel::unknownCityFallsBackToDefaultOnce()
{
    ServiceModel s;
    s.answer(QStringLiteral("99999"), QStringLiteral("service-city-not-found.xml"));
    // The service answers 'city not found' for 99999, so the model asks for the default 10001 and
    // keeps that as its code.
    s.refreshFor(QStringLiteral("99999"));
    QCOMPARE(s.model.zipCode(), QStringLiteral("10001"));
    QCOMPARE(s.model.captions().city, QStringLiteral("Sample Town, ST"));
    QCOMPARE(s.server.requests(), (QStringList{forecastPath("99999"), forecastPath("10001")}));

    // A service that knows no code at all, the default included: one fallback per refresh.
    s.answer(QStringLiteral("10001"), QStringLiteral("service-city-not-found.xml"));
    s.refreshFor(QStringLiteral("99999"));
    // mid(2) skips the first refresh's two requests. The second refresh also makes two and then
    // stops, even though the default is not found either.
    QCOMPARE(s.server.requests().mid(2),
             (QStringList{forecastPath("99999"), forecastPath("10001")}));
}

void TestWeatherModel::failedFetchKeepsWhatWasShown()
{
    ServiceModel s;
    QVERIFY(refreshAndWait(s.model));
    const WeatherCaptions before = s.model.captions();
    QSignalSpy pages(&s.model, &WeatherModel::pageChanged);

    s.refreshFor(QStringLiteral("60601")); // the server does not know this path: 404

    // Only the conditions caption changes, to Unavailable; city, temperature and icon keep the
    // last good answer. The entry list empties, the page view goes to about:blank, and the old
    // page file stays on disk.
    WeatherCaptions unavailable = before;
    unavailable.conditions = WeatherCaptions::Unavailable.toString();
    QCOMPARE(s.model.captions(), unavailable);
    QVERIFY(s.model.entries().isEmpty());
    QCOMPARE(firstArguments(pages), QStringList{"about:blank"});
    QVERIFY(s.root.read(QStringLiteral("VelmoraFeeds.html")).contains("Sample Town"));

    // Until a refresh succeeds again.
    s.refreshFor(QStringLiteral("10001"));
    // A good answer restores every caption to exactly what was shown before.
    QCOMPARE(s.model.captions(), before);
}

void TestWeatherModel::placeTypedIsTakenOnlyWhenFound()
{
    ServiceModel s;
    s.answer(QStringLiteral("Xyzzyplugh"), QStringLiteral("service-city-not-found.xml"));
    s.answer(QStringLiteral("02115"), QStringLiteral("service-northfield.xml"));
    QVERIFY(refreshAndWait(s.model));
    const WeatherCaptions before = s.model.captions();
    const QStringList entries = s.model.entries();
    QSignalSpy pages(&s.model, &WeatherModel::pageChanged);
    QSignalSpy refreshed(&s.model, &WeatherModel::refreshed);

    // Not found: nothing changes, not even for a moment, and the model says why.
    s.model.changePlace(QStringLiteral("Xyzzyplugh"));
    // changePlace only starts the fetch: the model is still refreshing when it returns, so the
    // checks wait for refreshed.
    QVERIFY(s.model.isRefreshing());
    QVERIFY(refreshed.wait());
    QCOMPARE(s.model.zipCode(), QStringLiteral("10001"));
    QCOMPARE(s.model.captions(), before);
    QCOMPARE(s.model.entries(), entries);
    // No pageChanged at all shows that the failed try did not blank the page even briefly.
    QCOMPARE(pages.size(), 0);
    QCOMPARE(s.model.notice(), QStringLiteral("No place called 'Xyzzyplugh' was found."));
    QCOMPARE(s.server.requests().last(), forecastPath("Xyzzyplugh"));

    // Found: it becomes the place, and the notice goes.
    s.model.changePlace(QStringLiteral("02115"));
    QVERIFY(refreshed.wait());
    QCOMPARE(s.model.zipCode(), QStringLiteral("02115"));
    QCOMPARE(s.model.captions().city, QStringLiteral("Northfield, MN"));
    QCOMPARE(s.model.notice(), QString());

    // A place that cannot be asked about (the service fails) is taken as typed, as before.
    s.model.changePlace(QStringLiteral("60601"));
    QVERIFY(refreshed.wait());
    QCOMPARE(s.model.zipCode(), QStringLiteral("60601"));
    QCOMPARE(s.model.captions().conditions, WeatherCaptions::Unavailable);
    QCOMPARE(s.model.notice(), QString());

    // A refresh started meanwhile overtakes a place being tried: the place is not taken.
    LoopbackHttpServer::Answer held;
    held.body = fixture(QStringLiteral("weather/service-northfield.xml"));
    held.held = true;
    s.server.answer(forecastPath("55057"), held);
    QSignalSpy asked(&s.server, &LoopbackHttpServer::requestReceived);
    s.model.changePlace(QStringLiteral("55057"));
    // Waiting for the request to reach the server ensures the place is being tried before the
    // competing refresh starts.
    QVERIFY(asked.wait());
    s.refreshFor(QStringLiteral("10001"));
    s.server.release(forecastPath("55057"));
    QTest::qWait(100);
    QCOMPARE(s.model.zipCode(), QStringLiteral("10001"));
    QCOMPARE(s.model.captions().city, QStringLiteral("Sample Town, ST"));
}

void TestWeatherModel::answerWithAFlawIsRepaired()
{
    // Output of the service's script before its answer, as real feeds have it.
    ServiceModel s;
    // A notice line comes before the XML. The model still reads the feed, and the single request
    // shows it neither retried nor fell back.
    s.server.answer(forecastPath("02115"),
                    "Notice: undefined index on line 3\n" +
                        fixture(QStringLiteral("weather/service-sample-town.xml")));
    s.refreshFor(QStringLiteral("02115"));
    QCOMPARE(s.model.captions().city, QStringLiteral("Sample Town, ST"));
    QCOMPARE(s.server.requests(), QStringList{forecastPath("02115")});
}

void TestWeatherModel::locationCodeFileRoundTrips_data()
{
    QTest::addColumn<QByteArray>("barIni"); // empty: no file
    QTest::addColumn<QString>("code");
    // '0' counts as no code and gives the default. Surrounding spaces are trimmed, while a leading
    // zero and plain text are kept as they are.
    QTest::newRow("missing") << QByteArray() << "10001";
    QTest::newRow("zero") << QByteArray("0\r\n") << "10001";
    QTest::newRow("leading zero kept") << QByteArray("02115\r\n") << "02115";
    QTest::newRow("number between spaces") << QByteArray(" 2115 \r\n") << "2115";
    QTest::newRow("text") << QByteArray("Springfield\r\n") << "Springfield";
}

void TestWeatherModel::locationCodeFileRoundTrips()
{
    QFETCH(QByteArray, barIni);
    QFETCH(QString, code);
    ServiceModel s;
    if (!barIni.isEmpty())
        s.root.write(QStringLiteral("Bar.ini"), barIni);
    s.model.readLocationCode();
    QVERIFY(refreshAndWait(s.model));
    // value(0) gives an empty string when nothing was asked, so a missing request fails the
    // comparison instead of reading past the list.
    QCOMPARE(s.server.requests().value(0), forecastPath(code));
    s.model.writeLocationCode();
    // The code is written back as UTF-8 with a CRLF ending, so ' 2115 ' returns as '2115' followed
    // by CRLF.
    QCOMPARE(s.root.read(QStringLiteral("Bar.ini")), code.toUtf8() + "\r\n");
}

QTEST_GUILESS_MAIN(TestWeatherModel)
#include "tst_weathermodel.moc"
