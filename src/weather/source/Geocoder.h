#pragma once

#include "core/Failure.h"
#include "weather/source/Place.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

// The Open-Meteo geocoding API (GeoNames' places): the search for a place text and the place read
// from its answer. The API takes a name or a postal code, optionally narrowed by a country or a
// first-level area after a comma ("Springfield, IL", "10115, DE").
class Geocoder {
public:
    static constexpr QLatin1StringView DefaultApiBase{"https://geocoding-api.open-meteo.com"};

    // apiBase/v1/search asking for the one best match of text, with English names. Slashes at
    // the end of apiBase are ignored; an empty base means DefaultApiBase.
    static QUrl searchUrl(QStringView text, const QString& apiBase = {});

    // The first result's place; no value when the API found nothing; a failure when the answer
    // is not JSON of the expected shape.
    static Result<std::optional<Place>> readAnswer(const QByteArray& answer);

    // The two letters of a US state or of the District of Columbia, from its English name in
    // any case; empty for any other name.
    static QString stateCode(QStringView admin1);
};
