#pragma once

#include "core/Failure.h"
#include "weather/source/Place.h"
#include "weather/source/TemperatureUnit.h"
#include "weather/source/WeatherAnswer.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

// The forecast request to the Open-Meteo API and the RSS document made from its answer, laid out
// the way the weather panel reads descriptions: the panel cuts the temperature and the
// conditions at fixed character positions and picks its icon from the first words.
class OpenMeteoForecast {
public:
    static constexpr QLatin1StringView DefaultApiBase{"https://api.open-meteo.com"};
    static constexpr QLatin1StringView SiteLink{"https://open-meteo.com/"};
    // The panel drops the first 15 characters of a title before it looks for the city.
    static constexpr QLatin1StringView TitleLeadIn{"Conditions for "};
    static_assert(TitleLeadIn.size() == WeatherAnswer::TitleLeadInLength);
    static constexpr int ForecastDays = 3;

    // apiBase/v1/forecast with the place's coordinates, asking for the current temperature,
    // weather code and day flag and for ForecastDays days of code, high and low, in unit and
    // the place's own time zone (its own, or the one the API finds when it has none). Slashes at
    // the end of apiBase are ignored; an empty base means DefaultApiBase.
    static QUrl forecastUrl(const Place& place, const QString& apiBase = {},
                            TemperatureUnit unit = TemperatureUnit::Fahrenheit);

    // The RSS 2.0 document (UTF-8) for place from the API's JSON answer, its temperatures in
    // unit; a failure saying why when the answer is not JSON of the expected shape.
    static Result<QByteArray> compose(const Place& place, const QByteArray& answer,
                                      TemperatureUnit unit = TemperatureUnit::Fahrenheit);

    // The document for a code with no place: its item title is TitleLeadIn +
    // WeatherAnswer::CityNotFound, which sends the panel back to its default code.
    static QByteArray composeCityNotFound();

    // The words for a WMO weather code. Day lines always use the day words.
    static QString conditions(int weatherCode, bool isDay);

    // Whole degrees, halves away from zero (48.5 is 49, -12.5 is -13).
    static int roundTemperature(double degrees);
};
