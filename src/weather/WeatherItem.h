#pragma once

#include <QString>

#include <optional>

// The texts made from one weather item's title: its list entry, the shortened title and the
// city caption.
class WeatherItem {
public:
    // The first 33 characters of the title and "...", also for shorter titles.
    static QString listEntry(const QString& title);

    // The service's titles read "Local weather: <city> at <time>"; this drops the 15-character
    // lead-in and keeps at most 99 characters.
    static QString shortenedTitle(const QString& title);

    // The text before the first " at " (ignoring case) of a shortened title; empty when the
    // title starts with it, and no value when it does not occur, so the caption stays as it was.
    static std::optional<QString> cityCaption(const QString& shortenedTitle);

    // Whether a shortened title is the service's answer for a code it does not know.
    static bool isCityNotFound(const QString& shortenedTitle);
};
