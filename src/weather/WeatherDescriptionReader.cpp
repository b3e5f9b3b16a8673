#include "weather/WeatherDescriptionReader.h"

namespace {

// 1-based position of needle in haystack ignoring case, 0 when absent: the arithmetic below is
// written against these positions.
qsizetype position(const QString& haystack, QLatin1StringView needle)
{
    return haystack.indexOf(needle, 0, Qt::CaseInsensitive) + 1;
}

struct Replacement {
    QLatin1StringView from;
    QLatin1StringView to;
};

// Order matters: the colons go first so that "High:" and "Low:" come out with exactly one, and
// line ends become periods before the periods gain their spaces.
constexpr std::array<Replacement, 6> ForecastReplacements{{
    {QLatin1StringView(":"), QLatin1StringView("")},
    {QLatin1StringView("High"), QLatin1StringView("High:")},
    {QLatin1StringView("Low"), QLatin1StringView("Low:")},
    {QLatin1StringView("\n"), QLatin1StringView(".")},
    {QLatin1StringView("Forecast."), QLatin1StringView("Forecast: ")},
    {QLatin1StringView("."), QLatin1StringView(". ")},
}};

} // namespace

QString WeatherDescriptionReader::stripMarkup(const QString& description)
{
    QString text;
    text.reserve(description.size());
    QChar closing;
    bool inRun = false;
    for (const QChar c : description) {
        if (inRun) {
            inRun = c != closing;
        } else if (c == u'<') {
            inRun = true;
            closing = u'>';
        } else if (c == u'&') {
            inRun = true;
            closing = u';';
        } else {
            text.append(c);
        }
    }
    return text;
}

WeatherPanelUpdate WeatherDescriptionReader::readWeatherDescription(const QString& description)
{
    WeatherPanelUpdate update;
    const QString text = stripMarkup(description);

    // The service opens with a fixed 22-character lead-in ("Now at <place>:" and line ends);
    // the conditions, the temperature and the first "Forecast" follow it.
    const QString body = text.mid(22, 99);
    const QString head = body.left(30);
    const qsizetype p = position(body, QLatin1StringView("Forecast"));
    if (p < 7)
        return update;
    update.temperature = body.mid(p - 7, 5);
    if (p < 8)
        return update;
    update.conditions = body.left(p - 8) + QLatin1StringView(": ");

    const qsizetype q = position(text, QLatin1StringView("Full Forecast"));
    if (q < 4)
        return update;
    QString forecast = text.mid(2, q - 4);
    const qsizetype r = position(forecast, QLatin1StringView("Forecast:"));
    if (r == 0)
        return update;
    forecast = forecast.mid(r - 1, 999);
    // QString::replace matches in the text as it was before the call, so an inserted "Low:"
    // is never matched again by the same pass.
    for (const Replacement& replacement : ForecastReplacements)
        forecast.replace(replacement.from, replacement.to, Qt::CaseInsensitive);
    update.forecast = forecast;

    for (const WeatherKeyword& row : Keywords) {
        if (head.contains(row.keyword, Qt::CaseInsensitive)) {
            update.icon = row.icon;
            update.tickerColour = row.colour;
        }
    }
    return update;
}

QString WeatherDescriptionReader::iconPath(int icon)
{
    if (icon == NoDataIcon)
        return QStringLiteral(":/icons/weather-none.svg");
    if (icon < 1 || icon > IconCount)
        return {};
    return QStringLiteral(":/icons/weather-%1.svg").arg(icon, 2, 10, QLatin1Char('0'));
}

QString WeatherDescriptionReader::colourText(BgrColour colour)
{
    return QStringLiteral("&H%1").arg(colour, 8, 16, QLatin1Char('0')).toUpper();
}
