#pragma once

#include "weather/source/OpenMeteoForecast.h"

#include <QString>

#include <memory>

class DataRoot;
class DocumentLoader;
class WeatherSource;

// The weather settings of the program, in <root>/tarnel-rss.conf:
//   [weather]
//   service=http://host:port          a weather-forecast RSS service; empty: the built-in source
//   forecast-api=https://api.open-meteo.com   the forecast API the built-in source asks
struct WeatherSettings {
    QString service;
    QString forecastApi = OpenMeteoForecast::DefaultApiBase;

    static WeatherSettings read(const DataRoot& root);

    // The configured service, or the built-in source when none is set.
    std::unique_ptr<WeatherSource> makeSource(DocumentLoader& loader) const;
};
