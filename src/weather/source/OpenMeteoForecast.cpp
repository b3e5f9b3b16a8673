#include "weather/source/OpenMeteoForecast.h"

#include "weather/source/ApiAddress.h"
#include "weather/source/JsonAnswer.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QTime>
#include <QUrlQuery>
#include <QXmlStreamWriter>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

struct CodeWords {
    int code;
    const char* day;
    const char* night; // nullptr: the same as by day
};

// The panel picks its icon from keywords in the first 30 characters after the lead-in, the last
// matching keyword winning. So every entry carries the keyword of its own icon ("Rain", "Snow",
// "Heavy Snow", "Fog", "Thunder", "Sunny" by day and "Clear" by night), and none begins with a
// keyword that comes later in the panel's list than "fog" ("fair", "hot", "rain", "snow"): after
// the shortest conditions, "Fog", the first four characters of the first day's words still fall
// inside those 30 characters. Hence "Moderate Rain" rather than a bare "Rain", and so on.
constexpr std::array<CodeWords, 28> Words{{
    {0, "Sunny", "Clear"},
    {1, "Mostly Sunny", "Mostly Clear"},
    {2, "Partly Cloudy", nullptr},
    {3, "Cloudy", nullptr},
    {45, "Fog", nullptr},
    {48, "Freezing Fog", nullptr},
    {51, "Light Rain", nullptr},
    {53, "Drizzle Rain", nullptr},
    {55, "Heavy Drizzle Rain", nullptr},
    {56, "Light Freezing Rain", nullptr},
    {57, "Freezing Rain", nullptr},
    {61, "Light Rain", nullptr},
    {63, "Moderate Rain", nullptr},
    {65, "Heavy Rain", nullptr},
    {66, "Light Freezing Rain", nullptr},
    {67, "Heavy Freezing Rain", nullptr},
    {71, "Light Snow", nullptr},
    {73, "Moderate Snow", nullptr},
    {75, "Heavy Snow", nullptr},
    {77, "Granular Snow", nullptr},
    {80, "Light Rain Showers", nullptr},
    {81, "Moderate Rain Showers", nullptr},
    {82, "Heavy Rain Showers", nullptr},
    {85, "Light Snow Showers", nullptr},
    {86, "Heavy Snow Showers", nullptr},
    {95, "Thunderstorm", nullptr},
    {96, "Thunder and Hail", nullptr},
    {99, "Thunder and Heavy Hail", nullptr},
}};

// Seven characters, so that for an unknown code no part of the first day line reaches the
// panel's keyword head: the icon then stays as it was rather than following tomorrow.
constexpr const char* UnknownWords = "Unknown";

constexpr std::array<const char*, 7> WeekDays{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<const char*, 12> Months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

QJsonValue member(const QJsonObject& object, const QString& path, const char* key)
{
    const QJsonValue value = object.value(QLatin1StringView(key));
    if (value.isUndefined() || value.isNull())
        throw BadAnswer{QStringLiteral("no %1%2").arg(path, QLatin1StringView(key))};
    return value;
}

QJsonObject objectMember(const QJsonObject& object, const char* key)
{
    const QJsonValue value = member(object, {}, key);
    if (!value.isObject())
        throw BadAnswer{QStringLiteral("%1 is not an object").arg(QLatin1StringView(key))};
    return value.toObject();
}

double numberValue(const QJsonValue& value, const QString& name)
{
    if (!value.isDouble())
        throw BadAnswer{QStringLiteral("%1 is not a number").arg(name)};
    return value.toDouble();
}

int integerValue(const QJsonValue& value, const QString& name)
{
    const double number = numberValue(value, name);
    if (number != std::trunc(number) || std::abs(number) > 1e9)
        throw BadAnswer{QStringLiteral("%1 is not a whole number").arg(name)};
    return int(number);
}

QString stringValue(const QJsonValue& value, const QString& name)
{
    if (!value.isString())
        throw BadAnswer{QStringLiteral("%1 is not a text").arg(name)};
    return value.toString();
}

QJsonArray arrayMember(const QJsonObject& object, const char* key)
{
    const QJsonValue value = member(object, QStringLiteral("daily."), key);
    if (!value.isArray())
        throw BadAnswer{QStringLiteral("daily.%1 is not a list").arg(QLatin1StringView(key))};
    return value.toArray();
}

QDate dateValue(const QJsonValue& value, const QString& name)
{
    const QDate date = QDate::fromString(stringValue(value, name), Qt::ISODate);
    if (!date.isValid())
        throw BadAnswer{QStringLiteral("%1 is not a date").arg(name)};
    return date;
}

struct Day {
    QDate date;
    int code;
    int high;
    int low;
};

struct Reading {
    // The place's wall clock, kept as a plain date and time: as a QDateTime it would be taken
    // for this machine's local time, where a daylight-saving gap can shift or void it.
    QDate localDate;
    QTime localTime;
    int utcOffsetSeconds;
    QString zoneAbbreviation;
    int temperature;
    int code;
    bool isDay;
    std::vector<Day> days;
};

Reading readAnswer(const QByteArray& answer)
{
    const QJsonObject root = jsonAnswerRoot(answer);

    Reading reading;
    reading.utcOffsetSeconds =
        integerValue(member(root, {}, "utc_offset_seconds"), QStringLiteral("utc_offset_seconds"));
    reading.zoneAbbreviation = stringValue(member(root, {}, "timezone_abbreviation"),
                                           QStringLiteral("timezone_abbreviation"));

    const QJsonObject current = objectMember(root, "current");
    const QString currentPath = QStringLiteral("current.");
    const QString time =
        stringValue(member(current, currentPath, "time"), QStringLiteral("current.time"));
    const qsizetype separator = time.indexOf(u'T');
    reading.localDate = QDate::fromString(time.left(separator), Qt::ISODate);
    reading.localTime = QTime::fromString(time.mid(separator + 1), Qt::ISODate);
    if (separator < 0 || !reading.localDate.isValid() || !reading.localTime.isValid())
        throw BadAnswer{QStringLiteral("current.time is not a date and time")};
    const double temperature = numberValue(member(current, currentPath, "temperature_2m"),
                                           QStringLiteral("current.temperature_2m"));
    // The current line has room for four characters of temperature (see currentLine).
    if (!(temperature > -999.5 && temperature < 9999.5))
        throw BadAnswer{QStringLiteral("current.temperature_2m is out of range")};
    reading.temperature = OpenMeteoForecast::roundTemperature(temperature);
    reading.code = integerValue(member(current, currentPath, "weather_code"),
                                QStringLiteral("current.weather_code"));
    const QJsonValue isDay = member(current, currentPath, "is_day");
    reading.isDay = isDay.isBool() ? isDay.toBool()
                                   : integerValue(isDay, QStringLiteral("current.is_day")) != 0;

    const QJsonObject daily = objectMember(root, "daily");
    const QJsonArray dates = arrayMember(daily, "time");
    const QJsonArray codes = arrayMember(daily, "weather_code");
    const QJsonArray highs = arrayMember(daily, "temperature_2m_max");
    const QJsonArray lows = arrayMember(daily, "temperature_2m_min");
    if (codes.size() != dates.size() || highs.size() != dates.size() ||
        lows.size() != dates.size()) {
        throw BadAnswer{QStringLiteral("the daily lists differ in length")};
    }
    const qsizetype dayCount = std::min<qsizetype>(dates.size(), OpenMeteoForecast::ForecastDays);
    for (qsizetype i = 0; i < dayCount; ++i) {
        const QString at = QStringLiteral("[%1]").arg(i);
        reading.days.push_back(
            Day{dateValue(dates[i], QStringLiteral("daily.time") + at),
                integerValue(codes[i], QStringLiteral("daily.weather_code") + at),
                OpenMeteoForecast::roundTemperature(
                    numberValue(highs[i], QStringLiteral("daily.temperature_2m_max") + at)),
                OpenMeteoForecast::roundTemperature(
                    numberValue(lows[i], QStringLiteral("daily.temperature_2m_min") + at))});
    }
    return reading;
}

// "2:15 pm": the reading's wall-clock time as the panel's titles have always shown it.
QString clockText(QTime time)
{
    const int hour12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(hour12)
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.hour() < 12 ? QLatin1StringView("am") : QLatin1StringView("pm"));
}

// "Sat, 06 Jan 2024 14:15:00 -0500", written by hand so that no locale changes the names.
QString pubDateText(QDate date, QTime time, int utcOffsetSeconds)
{
    const int offsetMinutes = std::abs(utcOffsetSeconds) / 60;
    return QStringLiteral("%1, %2 %3 %4 %5 %6%7%8")
        .arg(QLatin1StringView(WeekDays[date.dayOfWeek() - 1]))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(QLatin1StringView(Months[date.month() - 1]))
        .arg(date.year())
        .arg(time.toString(QStringLiteral("HH:mm:ss")))
        .arg(utcOffsetSeconds < 0 ? QLatin1StringView("-") : QLatin1StringView("+"))
        .arg(offsetMinutes / 60, 2, 10, QLatin1Char('0'))
        .arg(offsetMinutes % 60, 2, 10, QLatin1Char('0'));
}

// The panel reads the temperature as the five characters that end two before "Forecast", and
// the conditions as everything before the six characters that precede the line end. A comma
// and a temperature field of three characters, right-aligned, then a space and the unit's letter
// fill those six for every temperature up to three characters ("Rain, 48 F", "Rain,  5 C",
// "Rain,102 F", "Rain,-12 C"); four characters lose the space before the unit instead
// ("Snow,-101F").
QString currentLine(const QString& conditions, int temperature, TemperatureUnit unit)
{
    const QString degrees = QString::number(temperature);
    const QChar letter = QLatin1Char(TemperatureUnits::letter(unit));
    if (degrees.size() <= 3)
        return conditions + u',' + degrees.rightJustified(3, u' ') + u' ' + letter;
    return conditions + u',' + degrees + letter;
}

void writeDocument(QByteArray* out, const QString& channelTitle, const QString& itemTitle,
                   const QString& description, const QString& pubDate)
{
    QXmlStreamWriter xml(out);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("rss"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
    xml.writeStartElement(QStringLiteral("channel"));
    xml.writeTextElement(QStringLiteral("title"), channelTitle);
    xml.writeTextElement(QStringLiteral("link"), OpenMeteoForecast::SiteLink);
    xml.writeTextElement(QStringLiteral("description"),
                         QStringLiteral("Current conditions and forecast from Open-Meteo"));
    xml.writeTextElement(QStringLiteral("language"), QStringLiteral("en-us"));
    xml.writeStartElement(QStringLiteral("item"));
    xml.writeTextElement(QStringLiteral("title"), itemTitle);
    xml.writeTextElement(QStringLiteral("link"), OpenMeteoForecast::SiteLink);
    if (!pubDate.isEmpty())
        xml.writeTextElement(QStringLiteral("pubDate"), pubDate);
    xml.writeTextElement(QStringLiteral("description"), description);
    xml.writeEndElement(); // item
    xml.writeEndElement(); // channel
    xml.writeEndElement(); // rss
    xml.writeEndDocument();
}

} // namespace

QUrl OpenMeteoForecast::forecastUrl(const Place& place, const QString& apiBase,
                                    TemperatureUnit unit)
{
    QUrl url = apiAddress(apiBase, DefaultApiBase, QLatin1StringView("/v1/forecast"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("latitude"), QString::number(place.latitude, 'f', 4));
    query.addQueryItem(QStringLiteral("longitude"), QString::number(place.longitude, 'f', 4));
    query.addQueryItem(QStringLiteral("current"),
                       QStringLiteral("temperature_2m,weather_code,is_day"));
    query.addQueryItem(QStringLiteral("daily"),
                       QStringLiteral("weather_code,temperature_2m_max,temperature_2m_min"));
    query.addQueryItem(QStringLiteral("temperature_unit"), TemperatureUnits::apiName(unit));
    query.addQueryItem(QStringLiteral("timezone"),
                       place.timeZone.isEmpty() ? QStringLiteral("auto") : place.timeZone);
    query.addQueryItem(QStringLiteral("forecast_days"), QString::number(ForecastDays));
    url.setQuery(query);
    return url;
}

QString OpenMeteoForecast::conditions(int weatherCode, bool isDay)
{
    for (const CodeWords& words : Words) {
        if (words.code == weatherCode)
            return QLatin1StringView(!isDay && words.night ? words.night : words.day);
    }
    return QLatin1StringView(UnknownWords);
}

int OpenMeteoForecast::roundTemperature(double degrees)
{
    return int(std::lround(degrees));
}

Result<QByteArray> OpenMeteoForecast::compose(const Place& place, const QByteArray& answer,
                                              TemperatureUnit unit)
{
    Reading reading;
    try {
        reading = readAnswer(answer);
    } catch (const BadAnswer& bad) {
        return failed(bad.why);
    }

    const QString placeName = place.displayName();
    QString itemTitle =
        TitleLeadIn + placeName + QLatin1StringView(" at ") + clockText(reading.localTime);
    if (!reading.zoneAbbreviation.isEmpty())
        itemTitle += u' ' + reading.zoneAbbreviation;

    // After its markup is removed the panel expects exactly 22 characters before the
    // conditions: the heading line is 21 characters and its line end.
    QString description = QStringLiteral("<b>Current Observations:</b><br />\n");
    description += currentLine(conditions(reading.code, reading.isDay), reading.temperature, unit) +
                   QLatin1StringView("<br />\n");
    description += QStringLiteral("<b>Forecast:</b><br />\n");
    for (const Day& day : reading.days) {
        description += QStringLiteral("%1 - %2. High: %3 Low: %4<br />\n")
                           .arg(QLatin1StringView(WeekDays[day.date.dayOfWeek() - 1]),
                                conditions(day.code, true))
                           .arg(day.high)
                           .arg(day.low);
    }
    // No period in the credit: the ticker puts a space after every period, which would split
    // a domain name.
    description += QStringLiteral("Weather data by Open-Meteo<br />\n");
    description +=
        QStringLiteral("<a href=\"%1\">Full Forecast at Open-Meteo</a><br />\n").arg(SiteLink);

    QByteArray document;
    writeDocument(&document, QStringLiteral("Weather - ") + placeName, itemTitle, description,
                  pubDateText(reading.localDate, reading.localTime, reading.utcOffsetSeconds));
    return document;
}

QByteArray OpenMeteoForecast::composeCityNotFound()
{
    QByteArray document;
    // The description has no forecast in it, so the panel changes nothing before it falls
    // back to its default code.
    using WeatherAnswer::CityNotFound;
    writeDocument(&document, QStringLiteral("Weather - ") + CityNotFound,
                  TitleLeadIn + CityNotFound, CityNotFound, {});
    return document;
}
