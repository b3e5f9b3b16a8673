#pragma once

#include <QString>
#include <QStringView>

#include <optional>

struct ZipPlace {
    QString zip; // always five digits
    QString city;
    QString state; // two letters
    double latitude = 0;
    double longitude = 0;

    bool operator==(const ZipPlace&) const = default;
};

// US ZIP codes and their places, shipped with the program (tools/zipcodes builds the table).
// The table is read on the first look-up and kept for the life of the program.
class ZipTable {
public:
    // White space around the code is ignored. One to five ASCII digits are read as a ZIP code
    // with its leading zeros restored ("2115" is 02115): the settings file keeps codes as
    // numbers, so a Boston code would otherwise never be found again. Anything else, and a code
    // the table does not hold, gives no value.
    static std::optional<ZipPlace> lookup(QStringView code);

    // The normalised five-digit form lookup() searches for, or no value when code is no code.
    static std::optional<QString> normalize(QStringView code);

    static qsizetype size();
};
