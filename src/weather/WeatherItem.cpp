/*
 * Derives display texts from a weather item's title with fixed cuts and case-insensitive matches.
 */
#include "weather/WeatherItem.h"

#include "weather/source/WeatherAnswer.h"

QString WeatherItem::listEntry(const QString& title)
{
    return title.left(33) + QLatin1StringView("...");
}

QString WeatherItem::shortenedTitle(const QString& title)
{
    return title.mid(WeatherAnswer::TitleLeadInLength, 99);
}

std::optional<QString> WeatherItem::cityCaption(const QString& shortenedTitle)
{
    // For "Boston at 3:00 PM" this gives "Boston"; the spaces around "at" are needed, so "Atlanta"
    // alone gives no value.
    const qsizetype at = shortenedTitle.indexOf(QLatin1StringView(" at "), 0, Qt::CaseInsensitive);
    if (at < 0)
        return std::nullopt;
    return shortenedTitle.left(at);
}

bool WeatherItem::isCityNotFound(const QString& shortenedTitle)
{
    return shortenedTitle.compare(WeatherAnswer::CityNotFound, Qt::CaseInsensitive) == 0;
}
