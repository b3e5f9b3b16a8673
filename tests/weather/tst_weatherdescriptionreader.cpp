/*
 * Checks the static helpers that turn a weather service's HTML description into a panel update:
 * readWeatherDescription through a table of descriptions and expected WeatherPanelUpdate values,
 * stripMarkup through its own table, and iconPath and colourText directly. Most description rows
 * start with a 22-character lead-in, so positions inside the body can be counted from the first
 * character of the conditions. Rows are then cut short at each point where reading stops. A
 * QTest::toString specialization prints an update field by field, so a failing QCOMPARE shows
 * which part differs.
 */
#include "weather/WeatherDescriptionReader.h"

#include <QTest>

namespace QTest {

// QTest calls this to print both sides when a QCOMPARE of two updates fails; the text is allocated
// by qstrdup, and QTest frees it with delete[] after printing.
template <> char* toString(const WeatherPanelUpdate& update)
{
    // A missing field prints as a bare dash and a present one in quotes, so an empty string can be
    // told apart from no value. Line breaks are escaped to keep each field on one line of the
    // message.
    const auto text = [](const std::optional<QString>& value) {
        if (!value)
            return QStringLiteral("-");
        QString shown = *value;
        shown.replace(u'\n', QLatin1StringView("\\n")).replace(u'\r', QLatin1StringView("\\r"));
        return u'"' + shown + u'"';
    };
    // Icon and colour use the same dash for a missing value, and the colour goes through
    // colourText so it reads as in the colourText checks below.
    const QString icon = update.icon ? QString::number(*update.icon) : QStringLiteral("-");
    const QString colour = update.tickerColour
                               ? WeatherDescriptionReader::colourText(*update.tickerColour)
                               : QStringLiteral("-");
    const QString all = QStringLiteral("\n  temperature %1\n  conditions %2\n  forecast %3\n"
                                       "  icon %4\n  colour %5")
                            .arg(text(update.temperature), text(update.conditions),
                                 text(update.forecast), icon, colour);
    return qstrdup(all.toUtf8().constData());
}

} // namespace QTest

namespace {

// The plain lead-in of the service's descriptions: exactly 22 characters, so the conditions
// start the body.
const QString LeadIn = QStringLiteral("\nNow at Sample Town:\n\n");

// A description in the service's usual shape, with the conditions and the forecast lines
// (without their last line break) chosen by the test.
QString serviceAnswer(const QString& conditions, const QString& forecastLines)
{
    return QStringLiteral("<img src=\"sky/12.gif\"/><br />\nNow at Sample Town:<br />\n<br />\n") +
           conditions + QStringLiteral(", 48 F<BR />\n<b>Forecast:</b><BR />\n") + forecastLines +
           QStringLiteral("<br />\n<br />\n<a href=\"more.html\">Full Forecast</a><BR/>\n");
}

// Example1 stops before the Full Forecast link, and Example1Link holds that link alone. Example 1
// joins them, and example 5 drops the link to show that without it no forecast, icon or colour is
// read.
const QString Example1 = QStringLiteral("<img src=\"sky/12.gif\"/><br />\n"
                                        "Now at Sample Town:<br />\n"
                                        "<br />\n"
                                        "Light Rain, 48 F<BR />\n"
                                        "<b>Forecast:</b><BR />\n"
                                        "Mon - Showers. High: 55 Low: 41<br />\n"
                                        "Tue - Windy. High: 50 Low: 38<br />\n"
                                        "<br />\n");
const QString Example1Link = QStringLiteral("<a href=\"more.html\">Full Forecast</a><BR/>\n");

// As passed to colourText below, Red comes out as &H000000FF and Black as &H00000000.
constexpr BgrColour Black = 0x000000;
constexpr BgrColour Red = 0x0000FF;

} // namespace

class TestWeatherDescriptionReader : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void stripMarkup_data();
    void stripMarkup();
    void iconPathAndColourText();
};

void TestWeatherDescriptionReader::parse_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<WeatherPanelUpdate>("expected");

    // The forecast lines come back with a space after each period and '. ' where each line ended,
    // so 'Showers. High' reads 'Showers.  High' with two spaces.
    QTest::newRow("example 1: light rain")
        << Example1 + Example1Link
        << WeatherPanelUpdate{.temperature = " 48 F",
                              .conditions = "Light Rain: ",
                              .forecast = "Forecast: Mon - Showers.  High: 55 Low: 41. "
                                          "Tue - Windy.  High: 50 Low: 38. ",
                              .icon = 4,
                              .tickerColour = Black};

    // Stripped of its tag and the &amp; reference, the lead-in 'Northfield  vicinity:' plus its
    // line break is again 22 characters, so the body starts at 'Heavy Snow'. The 'low' inside
    // 'Blowing' is replaced too, so the replacement reaches inside words and ignores case.
    QTest::newRow("example 2: reference vanishes, low inside blowing, heavy snow last")
        << QStringLiteral("<p>Northfield &amp; vicinity:</p>\n"
                          "Heavy Snow, 28 F\n"
                          "Forecast:\n"
                          "Sat - Blowing Snow. High: 30 Low: 19\n"
                          "Sun - Partly Cloudy. High: 34 Low: 22\n"
                          "\n"
                          "Full Forecast")
        << WeatherPanelUpdate{.temperature = " 28 F",
                              .conditions = "Heavy Snow: ",
                              .forecast = "Forecast: Sat - BLow:ing Snow.  High: 30 Low: 19. "
                                          "Sun - Partly Cloudy.  High: 34 Low: 22. ",
                              .icon = 6,
                              .tickerColour = Black};

    // The lead-in 'Observed by the lake:' plus its line break is 22 characters. The row expects
    // black and icon 9, even though a tornado is named.
    QTest::newRow("example 3: thunder after tornado turns the ticker black")
        << QStringLiteral("<i>Observed by the lake:</i>\n"
                          "Thunder and Tornado, 71 F\n"
                          "Forecast:\n"
                          "Fri - Storms. High: 80 Low: 66\n"
                          "\n"
                          "Full Forecast")
        << WeatherPanelUpdate{.temperature = " 71 F",
                              .conditions = "Thunder and Tornado: ",
                              .forecast = "Forecast: Fri - Storms.  High: 80 Low: 66. ",
                              .icon = 9,
                              .tickerColour = Black};

    // Stripped, this reads 'No forecast in here at all', and its one 'forecast' lies within the
    // first 22 characters, before the body, so nothing is set.
    QTest::newRow("example 4: forecast only before the body")
        << QStringLiteral("No forecast in here <b>at all") << WeatherPanelUpdate{};

    QTest::newRow("example 5: no full forecast link")
        << Example1 << WeatherPanelUpdate{.temperature = " 48 F", .conditions = "Light Rain: "};

    // Cut short at each point where reading stops.
    QTest::newRow("empty") << QString() << WeatherPanelUpdate{};
    // Counting body characters from 1, 'Forecast' starts at 6, just after 'Rain ', and the
    // expected update is empty.
    QTest::newRow("forecast at body position 6")
        << LeadIn + "Rain Forecast:\nMon - Dry.\n\nFull Forecast" << WeatherPanelUpdate{};
    // One more character puts it at 7, and the row expects only a temperature: 'Rainy', the whole
    // text before it.
    QTest::newRow("forecast at body position 7 sets only the temperature")
        << LeadIn + "Rainy Forecast:\nMon - Dry.\n\nFull Forecast"
        << WeatherPanelUpdate{.temperature = "Rainy"};
    // At 8, with a comma, the expected temperature loses the body's first character ('ainy,') and
    // the conditions are a bare ': ', while forecast, icon and colour are all read.
    QTest::newRow("forecast at body position 8 gives a bare colon")
        << LeadIn + "Rainy, Forecast:\nMon - Dry.\n\nFull Forecast"
        << WeatherPanelUpdate{.temperature = "ainy,",
                              .conditions = ": ",
                              .forecast = "Forecast: Mon - Dry. . ",
                              .icon = 4,
                              .tickerColour = Black};
    // With 84 x, ', 48 F' fills body indices 84 to 89 (0-based), the line break 90, 'Forecast' 91
    // to 98 and its colon 99, the last character still read. No icon is set because the first 30
    // body characters are all x.
    QTest::newRow("forecast ending on the last character of the body")
        << LeadIn + QString(84, u'x') + ", 48 F\nForecast:\nMon - Dry.\n\nFull Forecast"
        << WeatherPanelUpdate{.temperature = " 48 F",
                              .conditions = QString(84, u'x') + ": ",
                              .forecast = "Forecast: Mon - Dry. . "};
    // The 85th x pushes that colon to body index 100, past the end, so nothing at all is read.
    QTest::newRow("forecast one character beyond the body")
        << LeadIn + QString(85, u'x') + ", 48 F\nForecast:\nMon - Dry.\n\nFull Forecast"
        << WeatherPanelUpdate{};
    // 'ab', 'Full Forecast' and 7 line breaks make 22 characters, the lead-in's length, so the
    // body still starts at 'Light Rain'. With the link text also found inside the lead-in, the row
    // expects only temperature and conditions, as in example 5.
    QTest::newRow("full forecast only at position 3 of the text")
        << "abFull Forecast" + QString(7, u'\n') +
               "Light Rain, 48 F\nForecast:\nMon - Dry.\n\nFull Forecast"
        << WeatherPanelUpdate{.temperature = " 48 F", .conditions = "Light Rain: "};
    // The body has 'Forecast' without a colon, and 'Forecast:' appears only inside 'Full Forecast:
    // more', so forecast, icon and colour stay unset.
    QTest::newRow("forecast colon only inside the full forecast link")
        << LeadIn + "Light Rain, 48 F\nForecast\nMon - Dry.\n\nFull Forecast: more"
        << WeatherPanelUpdate{.temperature = " 48 F", .conditions = "Light Rain: "};

    // The forecast text's replacements.
    QTest::newRow("below, highs, times and decimals")
        << serviceAnswer("Overcast", "Mon - highs Below 60 by 10:51, 1.5 in")
        << WeatherPanelUpdate{.temperature = " 48 F",
                              .conditions = "Overcast: ",
                              .forecast = "Forecast: Mon - High:s BeLow: 60 by 1051, 1. 5 in. "};
    // A carriage return is kept: each 'Dry.\r' reads 'Dry. \r', and the break after it still adds
    // '. '.
    QTest::newRow("carriage returns stay")
        << serviceAnswer("Overcast", "Mon - Dry.\r<br />\nTue - Dry.\r")
        << WeatherPanelUpdate{.temperature = " 48 F",
                              .conditions = "Overcast: ",
                              .forecast = "Forecast: Mon - Dry. \r. Tue - Dry. \r. "};
    // 2000 x after 'Forecast:' leave 998 characters: 'Forecast' with its colon gone, plus 990 x.
    // Icon and colour are still set.
    QTest::newRow("forecast text stops after 999 characters")
        << LeadIn + "Light Rain, 48 F\nForecast:" + QString(2000, u'x') + "\n\nFull Forecast"
        << WeatherPanelUpdate{.temperature = " 48 F",
                              .conditions = "Light Rain: ",
                              .forecast = "Forecast" + QString(990, u'x'),
                              .icon = 4,
                              .tickerColour = Black};

    // Only the first 30 characters of the body count for the icon.
    QTest::newRow("keyword ending on the head's last character")
        << serviceAnswer("Dry", "Mon - xFog")
        << WeatherPanelUpdate{.temperature = " 48 F",
                              .conditions = "Dry: ",
                              .forecast = "Forecast: Mon - xFog. ",
                              .icon = 11,
                              .tickerColour = Black};
    // Two x push 'Fog' to end at index 30, outside the head, so no icon or colour is set.
    QTest::newRow("keyword one character beyond the head")
        << serviceAnswer("Dry", "Mon - xxFog")
        << WeatherPanelUpdate{.temperature = " 48 F",
                              .conditions = "Dry: ",
                              .forecast = "Forecast: Mon - xxFog. "};

    // The icon, when the conditions are the only keyword text in the head.
    struct IconCase {
        // Empty icon and colour mean the update must leave both unset, as the Overcast case does.
        const char* conditions;
        std::optional<int> icon;
        std::optional<BgrColour> colour;
    };
    // Blizzard is the only case here that expects red; Heavy Snow in example 2 shares icon 6 but
    // stays black.
    const IconCase iconCases[] = {
        {"Partly Sunny", 2, Black}, {"Partly Cloudy", 3, Black}, {"Mostly Cloudy", 3, Black},
        {"Clear", 8, Black},        {"Blizzard", 6, Red},        {"Hazy", 10, Black},
        {"Overcast", {}, {}},
    };
    // Every case uses the same forecast line, and the Overcast case shows that this line sets no
    // icon within the head, so the conditions alone decide.
    for (const IconCase& c : iconCases) {
        const QString conditions = QString::fromLatin1(c.conditions);
        // The %s puts each conditions text into the row name, giving rows such as 'icon for
        // Clear'.
        QTest::addRow("icon for %s", c.conditions)
            << serviceAnswer(conditions, "Mon - Dry. High: 55 Low: 41")
            << WeatherPanelUpdate{.temperature = " 48 F",
                                  .conditions = conditions + ": ",
                                  .forecast = "Forecast: Mon - Dry.  High: 55 Low: 41. ",
                                  .icon = c.icon,
                                  .tickerColour = c.colour};
    }
}

void TestWeatherDescriptionReader::parse()
{
    QFETCH(QString, description);
    QFETCH(WeatherPanelUpdate, expected);
    // QCOMPARE needs WeatherPanelUpdate to support ==, and on a mismatch it prints both sides
    // through the toString above.
    QCOMPARE(WeatherDescriptionReader::readWeatherDescription(description), expected);
}

void TestWeatherDescriptionReader::stripMarkup_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("text");

    // A run from '<' to '>' or from '&' to ';' is removed whole.
    QTest::newRow("tags and references") << "a<b>c&amp;d"
                                         << "acd";
    // An '&' with no later ';' removes everything from it to the end, while the space before it
    // stays.
    QTest::newRow("ampersand never closed") << "Now: Rain & Snow"
                                            << "Now: Rain ";
    // An unclosed tag likewise removes the rest of the text.
    QTest::newRow("tag never closed") << "Rain <b class=x"
                                      << "Rain ";
    // Inside a tag, '&' starts nothing: the tag ends at '>', and the ';' after it stays.
    QTest::newRow("no reference inside a tag") << "a<b&c>d;e"
                                               << "ad;e";
    // Likewise '<' inside a reference is plain: the reference ends at ';', and the '>' after it
    // stays.
    QTest::newRow("no tag inside a reference") << "a&b<c;d>e"
                                               << "ad>e";
    QTest::newRow("closers outside a run stay") << "x>y;z"
                                                << "x>y;z";
    // Only the '<br />' tag goes; CR and LF pass through untouched.
    QTest::newRow("line ends untouched") << "a\r\n<br />\nb"
                                         << "a\r\n\nb";
}

void TestWeatherDescriptionReader::stripMarkup()
{
    QFETCH(QString, description);
    QFETCH(QString, text);
    QCOMPARE(WeatherDescriptionReader::stripMarkup(description), text);
}

void TestWeatherDescriptionReader::iconPathAndColourText()
{
    // Icon numbers 1 to 11 map to two-digit file names and 0 to the 'none' picture. Values outside
    // 0 to 11 give an empty path, as -1 and 12 show.
    QCOMPARE(WeatherDescriptionReader::iconPath(1), ":/icons/weather-01.svg");
    QCOMPARE(WeatherDescriptionReader::iconPath(11), ":/icons/weather-11.svg");
    QCOMPARE(WeatherDescriptionReader::iconPath(0), ":/icons/weather-none.svg");
    QVERIFY(WeatherDescriptionReader::iconPath(-1).isEmpty());
    QVERIFY(WeatherDescriptionReader::iconPath(12).isEmpty());

    // colourText writes '&H' followed by eight zero-padded, upper-case hex digits, so 0xabcdef
    // comes out as &H00ABCDEF.
    QCOMPARE(WeatherDescriptionReader::colourText(Red), "&H000000FF");
    QCOMPARE(WeatherDescriptionReader::colourText(Black), "&H00000000");
    QCOMPARE(WeatherDescriptionReader::colourText(0xabcdef), "&H00ABCDEF");
}

QTEST_GUILESS_MAIN(TestWeatherDescriptionReader)
#include "tst_weatherdescriptionreader.moc"
