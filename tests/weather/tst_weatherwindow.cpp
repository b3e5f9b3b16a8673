// The weather panel in the real main window, with a weather service on the loopback server:
// what it shows, the weather icon and the ZIP box, the delayed second refresh and the ticker.

#include "support/WindowHarness.h"
#include "ui/ClickableLabel.h"
#include "weather/view/WeatherPanelView.h"
#include "weather/WeatherModel.h"
#include "web/view/AboutWindow.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

QByteArray weatherFixture(const QString& name)
{
    return fixture(QStringLiteral("weather/") + name);
}

QString forecastPath(const QString& code)
{
    return QStringLiteral("/forecastrss?p=") + code;
}

// A harness whose weather comes from an RSS weather service on the loopback server.
struct ServiceHarness : WindowHarness {
    ServiceHarness()
    {
        setWeatherSettings(server.base(), server.base());
        server.answer(forecastPath(QStringLiteral("10001")),
                      weatherFixture(QStringLiteral("service-sample-town.xml")));
    }
    WeatherModel& panel() { return window().weather(); }
    void clickIcon() { QTest::mouseClick(ui().weatherIcon, Qt::LeftButton); }
    void typeCode(const QString& code)
    {
        clickIcon();
        QTest::keyClicks(ui().zipBox, code);
        QTest::keyClick(ui().zipBox, Qt::Key_Return);
        waitForWeather();
    }
};

const QString SampleTownTicker =
    QStringLiteral("Forecast: Mon - Showers.  High: 55 Low: 41. Tue - Windy.  High: 50 Low: 38. ");

} // namespace

class TestWeatherWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startUpFillsThePanel();
    void serviceDownAtStartUpKeepsFirstCaptions();
    void enteredCodeFetchesTwiceAndHidesTheBox();
    void iconClicksWithoutEnterKeepTheCode();
    void placeNotFoundIsSaidAndChangesNothing();
    void entryBoxKeys();
    void tickerMoves();
    void windowAnswersWhileTheForecastHangs();
};

void TestWeatherWindow::startUpFillsThePanel()
{
    ServiceHarness h;
    h.start();
    QCOMPARE(h.ui().cityLabel->text(), QStringLiteral("Sample Town, ST"));
    QCOMPARE(h.ui().temperatureLabel->text(), QStringLiteral(" 48 F"));
    QCOMPARE(h.ui().conditionsLabel->text(), QStringLiteral("Light Rain: "));
    QCOMPARE(h.ui().forecastTicker->text(), SampleTownTicker);
    QCOMPARE(h.ui().forecastTicker->palette().color(QPalette::WindowText), QColor(Qt::black));
    QCOMPARE(h.panel().captions().icon, 4);
    QCOMPARE(h.ui().weatherIcon->pixmap().toImage(),
             QIcon(QStringLiteral(":/icons/weather-04.svg")).pixmap(QSize(50, 40)).toImage());
    QCOMPARE(WindowHarness::entries(h.ui().weatherEntries),
             QStringList{"Local weather: Sample Town, ST at..."});
    QCOMPARE(h.ui().weatherPageView->address(), h.root.root().weatherPage());
    const QByteArray page = h.root.read(QStringLiteral("VelmoraFeeds.html"));
    QVERIFY(page.contains("<title>Local weather: Sample Town, ST at 9:50 am</title>\r\n"));
    QCOMPARE(h.server.count(forecastPath(QStringLiteral("10001"))), 1);
}

void TestWeatherWindow::serviceDownAtStartUpKeepsFirstCaptions()
{
    ServiceHarness h;
    h.server.answer(forecastPath(QStringLiteral("10001")), QByteArray("down"), 503);
    h.start();
    // No weather read: nothing but the city caption, the "no data" picture, and why.
    WeatherCaptions first;
    first.conditions = WeatherCaptions::Unavailable.toString();
    QCOMPARE(h.ui().cityLabel->text(), QStringLiteral("Weather"));
    QCOMPARE(h.ui().temperatureLabel->text(), QString());
    QCOMPARE(h.ui().conditionsLabel->text(), QStringLiteral("Weather unavailable"));
    QCOMPARE(h.ui().forecastTicker->text(), QString());
    QCOMPARE(h.ui().weatherIcon->pixmap().toImage(),
             QIcon(QStringLiteral(":/icons/weather-none.svg")).pixmap(QSize(50, 40)).toImage());
    QCOMPARE(h.panel().captions(), first);
    QCOMPARE(h.ui().weatherPageView->address(), QStringLiteral("about:blank"));
    QVERIFY(!h.root.exists(QStringLiteral("VelmoraFeeds.html")));
}

void TestWeatherWindow::enteredCodeFetchesTwiceAndHidesTheBox()
{
    ServiceHarness h;
    h.server.answer(forecastPath(QStringLiteral("02115")),
                    weatherFixture(QStringLiteral("service-northfield.xml")));
    h.startShown();
    h.clickIcon();
    QVERIFY(h.ui().zipBox->isVisible());
    QCOMPARE(QApplication::focusWidget(), h.ui().zipBox);
    QTest::keyClicks(h.ui().zipBox, QStringLiteral("02115"));
    // The fetches when the first refresh ends, before the second one starts.
    int fetchesAtFirstEnd = 0;
    connect(
        &h.panel(), &WeatherModel::refreshed, this,
        [&] { fetchesAtFirstEnd = h.server.count(forecastPath(QStringLiteral("02115"))); },
        Qt::SingleShotConnection);
    QTest::keyClick(h.ui().zipBox, Qt::Key_Return);
    // Enter hides the box and restarts the ticker at once; the weather follows.
    QVERIFY(!h.ui().zipBox->isVisible());
    QCOMPARE(h.window().weatherView().tickerLeft(), 2100);
    h.waitForWeather();

    QCOMPARE(fetchesAtFirstEnd, 1);
    QCOMPARE(h.ui().cityLabel->text(), QStringLiteral("Northfield, MN"));
    QCOMPARE(h.ui().conditionsLabel->text(), QStringLiteral("Heavy Snow: "));
    QCOMPARE(h.panel().captions().icon, 6);
    // The second fetch follows on the next tick of the one-shot timer.
    QTRY_COMPARE(h.server.count(forecastPath(QStringLiteral("02115"))), 2);
    QCOMPARE(h.panel().zipCode(), QStringLiteral("02115"));

    h.window().close();
    QCOMPARE(h.root.read(QStringLiteral("Bar.ini")), QByteArray("02115\r\n"));
}

void TestWeatherWindow::iconClicksWithoutEnterKeepTheCode()
{
    ServiceHarness h;
    h.root.write(QStringLiteral("Bar.ini"), "02115\r\n");
    h.startShown();
    h.clickIcon();
    QVERIFY(h.ui().zipBox->isVisible());
    QTest::keyClicks(h.ui().zipBox, QStringLiteral("123"));
    h.clickIcon();
    QVERIFY(!h.ui().zipBox->isVisible());
    QCOMPARE(h.panel().zipCode(), QStringLiteral("02115"));
    h.window().close();
    QCOMPARE(h.root.read(QStringLiteral("Bar.ini")), QByteArray("02115\r\n"));
}

void TestWeatherWindow::placeNotFoundIsSaidAndChangesNothing()
{
    ServiceHarness h;
    h.server.answer(forecastPath(QStringLiteral("Xyzzyplugh")),
                    weatherFixture(QStringLiteral("service-city-not-found.xml")));
    h.startShown();
    const QRect conditionsPlace = h.ui().conditionsLabel->geometry();
    const QString page = h.ui().weatherPageView->address();
    const QImage icon = h.ui().weatherIcon->pixmap().toImage();
    QCOMPARE(h.ui().weatherIcon->toolTip(), QStringLiteral("Click to change the place"));

    h.typeCode(QStringLiteral("Xyzzyplugh"));
    QTRY_VERIFY(!h.ui().weatherRefreshTimer->isActive() && !h.panel().isRefreshing());
    const QString said = QStringLiteral("No place called 'Xyzzyplugh' was found.");
    QCOMPARE(h.ui().conditionsLabel->text(), said);
    QCOMPARE(h.ui().conditionsLabel->toolTip(), said);
    QVERIFY(captionsThatDoNotFit(&h.window()).isEmpty());
    // The rest of the panel is as it was, and nothing is fetched again.
    QCOMPARE(h.ui().cityLabel->text(), QStringLiteral("Sample Town, ST"));
    QCOMPARE(h.ui().temperatureLabel->text(), QStringLiteral(" 48 F"));
    QCOMPARE(h.ui().forecastTicker->text(), SampleTownTicker);
    QCOMPARE(h.ui().weatherPageView->address(), page);
    QCOMPARE(h.ui().weatherIcon->pixmap().toImage(), icon);
    QCOMPARE(h.server.count(forecastPath(QStringLiteral("Xyzzyplugh"))), 1);
    QCOMPARE(h.server.count(forecastPath(QStringLiteral("10001"))), 1);

    // A long name gives way in the middle; the tooltip keeps it whole.
    const QString longName(60, u'W');
    h.server.answer(forecastPath(longName),
                    weatherFixture(QStringLiteral("service-city-not-found.xml")));
    h.typeCode(longName);
    QTRY_VERIFY(!h.ui().weatherRefreshTimer->isActive() && !h.panel().isRefreshing());
    QVERIFY(h.ui().conditionsLabel->text().contains(u'\u2026'));
    QVERIFY(captionsThatDoNotFit(&h.window()).isEmpty());

    // A place that is found takes over, and the caption is the conditions' again.
    h.server.answer(forecastPath(QStringLiteral("02115")),
                    weatherFixture(QStringLiteral("service-northfield.xml")));
    h.typeCode(QStringLiteral("02115"));
    QCOMPARE(h.ui().conditionsLabel->text(), QStringLiteral("Heavy Snow: "));
    QCOMPARE(h.ui().conditionsLabel->toolTip(), QString());
    QCOMPARE(h.ui().conditionsLabel->geometry(), conditionsPlace);
    h.window().close();
    QCOMPARE(h.root.read(QStringLiteral("Bar.ini")), QByteArray("02115\r\n"));
}

void TestWeatherWindow::entryBoxKeys()
{
    ServiceHarness h;
    h.startShown();
    h.clickIcon();
    QCOMPARE(h.ui().zipBox->placeholderText(), QStringLiteral("ZIP code or place"));
    QTest::keyClicks(h.ui().zipBox, QStringLiteral("12a3"));
    QCOMPARE(h.ui().zipBox->text(), QStringLiteral("12a3")); // any text stays as typed

    // Enter on nothing, on blanks or on more than 80 characters does nothing at all.
    const int requests = h.server.requests().size();
    for (const QString& text : {QString(), QStringLiteral("   "), QString(81, u'x')}) {
        h.ui().zipBox->setText(text);
        QTest::keyClick(h.ui().zipBox, Qt::Key_Return);
        QCOMPARE(h.ui().zipBox->text(), text);
        QVERIFY(h.ui().zipBox->isVisible());
    }
    QCOMPARE(h.server.requests().size(), requests);
}

void TestWeatherWindow::tickerMoves()
{
    ServiceHarness h;
    h.startShown();
    WeatherPanelView& view = h.window().weatherView();
    view.setTickerLeft(300);
    view.advanceTicker(5); // a thousand twips a second
    QCOMPARE(view.tickerLeft(), 295);
    QCOMPARE(h.ui().forecastTicker->x(), 20); // 295 twips
    view.setTickerLeft(-h.ui().forecastTicker->width() * 15 + 5);
    view.advanceTicker(5);
    QCOMPARE(view.tickerLeft(), 4155); // gone past the left edge: back in at the right
    // And the timer drives it on its own while the window shows.
    QTRY_VERIFY(view.tickerLeft() < 4155);
}

void TestWeatherWindow::windowAnswersWhileTheForecastHangs()
{
    // A forecast service that takes the request and never answers.
    ServiceHarness h;
    LoopbackHttpServer::Answer never;
    never.held = true;
    h.server.answer(forecastPath(QStringLiteral("10001")), never);
    QSignalSpy asked(&h.server, &LoopbackHttpServer::requestReceived);
    h.create();
    h.window().show();
    QVERIFY(asked.wait());
    QVERIFY(h.panel().isRefreshing());

    // Meanwhile the window goes on: the ticker moves, the toolbar and the lists answer.
    WeatherPanelView& view = h.window().weatherView();
    const int left = view.tickerLeft();
    QTRY_VERIFY(view.tickerLeft() != left);
    h.window().toolbarAction(QStringLiteral("Help and About"))->trigger();
    QVERIFY(h.window().about().window() && h.window().about().window()->isVisible());
    h.window().about().window()->close();
    h.clickIcon();
    QVERIFY(h.ui().zipBox->isVisible());
    QVERIFY(h.panel().isRefreshing());
}

QTEST_MAIN(TestWeatherWindow)
#include "tst_weatherwindow.moc"
