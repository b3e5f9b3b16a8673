/*
 * Checks WeatherItem's text helpers, the service address, and the HTML page built from a feed item
 * and how it is written to disk. The title helpers form a chain: shortenedTitle drops the title's
 * first 15 characters and keeps at most 99. cityCaption and isCityNotFound are tested on that
 * result, so each row gives the whole title. The page is compared with a stored fixture, and
 * writing is checked over an existing longer file and under a missing folder.
 */
#include "weather/WeatherItem.h"

#include "core/DataRoot.h"
#include "weather/WeatherPage.h"
#include "weather/WeatherSource.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The item that tests/data/weather/weather-page.html was written for: a bare LF, markup, an
// unescaped "&" and characters beyond ASCII, all of which must reach the page untouched.
ItemFields sampleItem()
{
    return ItemFields{
        .title = "Local weather: Sample Town, ST at 9:50 am",
        .link = "http://weather.example/forecast?p=02115&u=f",
        .description =
            "<img src=\"sky/12.gif\"/><br />\nLight Rain & Drizzle, 48 F \u2013 caf\u00e9",
        .published = "Mon, 01 Jan 2024 9:50 am EST",
    };
}

} // namespace

class TestWeatherItem : public QObject {
    Q_OBJECT

private slots:
    void listEntry_data();
    void listEntry();
    void cityCaption_data();
    void cityCaption();
    void cityNotFound();
    void weatherAddress();
    void weatherPage();
    void writeWeatherPage();
};

void TestWeatherItem::listEntry_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("entry");

    // An entry keeps the title's first 33 characters and adds '...'. For example, 'Local weather:
    // ' is 15 characters and 'Sample Town, ST at' is 18. Shorter titles, the empty one included,
    // get the dots too.
    QTest::newRow("20 characters") << "Local weather: Ridge"
                                   << "Local weather: Ridge...";
    QTest::newRow("cut after 33") << "Local weather: Sample Town, ST at 9:50 am"
                                  << "Local weather: Sample Town, ST at...";
    QTest::newRow("empty") << ""
                           << "...";
}

void TestWeatherItem::listEntry()
{
    QFETCH(QString, title);
    QFETCH(QString, entry);
    QCOMPARE(WeatherItem::listEntry(title), entry);
}

void TestWeatherItem::cityCaption_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("city");

    // The city is the text before the first ' at', matched in any case. '  at 9:50 am' shortens to
    // ' at 9:50 am', giving an empty city that still counts as found.
    QTest::newRow("usual title") << "Local weather: Sample Town, ST at 9:50 am" << true
                                 << "Sample Town, ST";
    QTest::newRow("any case") << "Local weather: Sample Town AT noon" << true << "Sample Town";
    QTest::newRow("first of two") << "Local weather: Oak at Elm at 9:50 am" << true << "Oak";
    QTest::newRow("shortened title starts with it") << "Local weather:  at 9:50 am" << true << "";
    QTest::newRow("not there") << "Local weather: Sample Town" << false << "";
    // A 15-character title shortens to nothing, and 'Conditions at X' is dropped whole, so neither
    // finds ' at'. With 99 x kept, ' at' would start at index 99 of the shortened title, one past
    // what is kept.
    QTest::newRow("exactly 15 characters") << "Local weather: " << false << "";
    QTest::newRow("only in the dropped lead-in") << "Conditions at X, Sample Town" << false << "";
    QTest::newRow("beyond the 99 kept characters")
        << "Local weather: " + QString(99, u'x') + " at 9:50 am" << false << "";
}

void TestWeatherItem::cityCaption()
{
    QFETCH(QString, title);
    QFETCH(bool, found);
    QFETCH(QString, city);

    const std::optional<QString> caption =
        WeatherItem::cityCaption(WeatherItem::shortenedTitle(title));
    QCOMPARE(caption.has_value(), found);
    if (found)
        QCOMPARE(*caption, city);
}

void TestWeatherItem::cityNotFound()
{
    // The match is on the whole text in any case; a trailing period or a leading space fails.
    QVERIFY(WeatherItem::isCityNotFound("City not found"));
    QVERIFY(WeatherItem::isCityNotFound("CITY NOT FOUND"));
    QVERIFY(!WeatherItem::isCityNotFound("City not found."));
    QVERIFY(!WeatherItem::isCityNotFound(" City not found"));

    // The check runs on the shortened title: only a 15-character lead-in before it qualifies.
    QVERIFY(
        WeatherItem::isCityNotFound(WeatherItem::shortenedTitle("Local weather: City not found")));
    QVERIFY(!WeatherItem::isCityNotFound(WeatherItem::shortenedTitle("City not found")));
}

void TestWeatherItem::weatherAddress()
{
    // The address is the base, then '/forecastrss?p=', then the code: the same path the model
    // tests answer on.
    QCOMPARE(ServiceWeatherSource::address("http://127.0.0.1:8080", "02115"),
             "http://127.0.0.1:8080/forecastrss?p=02115");
}

void TestWeatherItem::weatherPage()
{
    QCOMPARE(WeatherPage::page(sampleItem()), fixture("weather/weather-page.html"));
}

void TestWeatherItem::writeWeatherPage()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const DataRoot root(folder.path());

    // A 10000-byte file is already there, so the comparison shows that the write replaces its
    // content rather than leaving a longer tail.
    QFile older(root.weatherPage());
    QVERIFY(older.open(QIODevice::WriteOnly));
    older.write(QByteArray(10000, 'x'));
    older.close();

    WeatherPage::write(root, sampleItem());
    QCOMPARE(readFile(root.weatherPage()), WeatherPage::page(sampleItem()));

    // Writing under a folder that does not exist throws OperationFailed. The listing then shows
    // that no 'missing' folder or other file was created next to the page.
    QVERIFY_THROWS_EXCEPTION(
        OperationFailed, WeatherPage::write(DataRoot(folder.filePath("missing")), sampleItem()));
    QCOMPARE(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{"VelmoraFeeds.html"});
}

QTEST_GUILESS_MAIN(TestWeatherItem)
#include "tst_weatheritem.moc"
