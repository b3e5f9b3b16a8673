#pragma once

#include "core/Failure.h"

#include <QLatin1StringView>
#include <QString>
#include <QStringView>

#include <optional>

// The weather location and its settings file: one line holding the location as it was typed, a
// ZIP code ("02115") or a place ("Berlin", "SW1A 1AA"), then CR LF. The location is always kept
// as text, so a code with leading zeros survives a round trip.
class LocationCode {
public:
    static constexpr QLatin1StringView DefaultCode{"10001"};

    // The code held by the settings file at path. Only the first line counts (the text before
    // the first CR or LF), read in the local 8-bit encoding. Digits, with or without spaces
    // around, give those digits; digits that are all zeros, an empty line, or a missing,
    // unreadable or empty file give DefaultCode; any other line gives its text without the
    // white space around it.
    static QString read(const QString& path);

    // The same rule applied to an already decoded first line.
    static QString fromFirstLine(const QString& line);

    // Writes the code as given, then CR LF, replacing the file through a temporary one. When
    // that fails, the earlier file is left as it was.
    static Result<void> write(const QString& path, const QString& code);

    // What Enter in the entry box accepts as the new location: the box's text without the white
    // space around it, when that is not empty and at most Place::MaxTextLength characters long
    // (the longest text the built-in source looks up). No value: Enter does nothing.
    static std::optional<QString> acceptedText(QStringView boxText);
};
