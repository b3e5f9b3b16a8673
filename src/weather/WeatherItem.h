#pragma once

#include "core/ItemFields.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>

#include <optional>

// The texts made from one weather item: its list entry, the city caption, the address it is
// fetched from and the page that shows it.
class WeatherItem {
public:
    // The title the service gives (after its 15-character lead-in) for a code it does not know.
    static constexpr QLatin1StringView CityNotFound{"City not found"};

    // The first 33 characters of the title and "...", also for shorter titles.
    static QString listEntry(const QString& title);

    // The service's titles read "Local weather: <city> at <time>"; this drops the 15-character
    // lead-in and keeps at most 99 characters.
    static QString shortenedTitle(const QString& title);

    // The text before the first " at " (ignoring case) of a shortened title; empty when the
    // title starts with it, and no value when it does not occur, so the caption stays as it was.
    static std::optional<QString> cityCaption(const QString& shortenedTitle);

    static bool isCityNotFound(const QString& title);

    // service, "/forecastrss?p=" and the code, joined as they are: the service address is the
    // user's setting and is not second-guessed.
    static QString weatherAddress(const QString& service, const QString& code);

    // The weather page: 30 lines, each ended by CR LF, in the local 8-bit encoding. The item's
    // texts go in unescaped, because the service sends its description as markup to be shown.
    static QByteArray weatherPage(const ItemFields& item);

    // Writes weatherPage(item) to path through a temporary file; false when that fails, in which
    // case the earlier page is left as it was.
    static bool writeWeatherPage(const QString& path, const ItemFields& item);
};
