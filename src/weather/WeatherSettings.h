#pragma once

#include "weather/source/Geocoder.h"
#include "weather/source/OpenMeteoForecast.h"
#include "weather/source/TemperatureUnit.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

class DataRoot;
class DocumentLoader;
class WeatherSource;

// The weather settings of the program, in <root>/tarnel-rss.conf:
//   [weather]
//   service=http://host:port          a weather-forecast RSS service; empty: the built-in source
//   forecast-api=https://api.open-meteo.com   the forecast API the built-in source asks
//   geocoding-api=https://geocoding-api.open-meteo.com   where it looks up place names
//   units=auto|celsius|fahrenheit     the built-in source's temperatures; auto: by the locale
struct WeatherSettings {
    enum class Units { Auto, Celsius, Fahrenheit };

    QString service;
    QString forecastApi = OpenMeteoForecast::DefaultApiBase;
    QString geocodingApi = Geocoder::DefaultApiBase;
    Units units = Units::Auto;

    static WeatherSettings read(const DataRoot& root);

    // "auto", "celsius" or "fahrenheit", in any case and with white space around; no value for
    // anything else.
    static std::optional<Units> parseUnits(QStringView text);

    // The unit the built-in source uses: Auto is Fahrenheit where the locale measures in US
    // units, Celsius everywhere else.
    TemperatureUnit temperatureUnit() const;

    // The configured service, or the built-in source when none is set.
    std::unique_ptr<WeatherSource> makeSource(DocumentLoader& loader) const;
};
