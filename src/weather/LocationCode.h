#pragma once

#include "core/Failure.h"

#include <QLatin1StringView>
#include <QString>
#include <QStringView>

// The weather location (a ZIP code) and its settings file: one line holding the code, then CR LF.
// The code is always kept as text, so a code with leading zeros ("02115") survives a round trip.
class LocationCode {
public:
    static constexpr QLatin1StringView DefaultCode{"10001"};
    static constexpr int EnterKey = 13;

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

    // One or more ASCII digits and nothing else.
    static bool isZipCode(QStringView text);

    enum class KeyAction {
        Accept,        // Enter on a ZIP code: apply the code, fetch, hide the box
        Type,          // the key goes into the box as usual
        EmptyThenType, // empty the box first, then the key goes in as usual (Enter adds nothing)
    };

    // What a key typed into the entry box does, judged on the box's text before the key lands.
    // Emptying on anything but a ZIP code keeps stray letters from accumulating in the box.
    static KeyAction keyAction(QStringView boxText, int key);
};
