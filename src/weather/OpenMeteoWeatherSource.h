#pragma once

#include "weather/source/BuiltInWeatherSource.h"
#include "weather/WeatherSource.h"

// The built-in source: the weather answer composed from the Open-Meteo forecast API, for a place
// found in the ZIP table or through the Open-Meteo geocoding API, fetched through the program's
// loader with its limits.
class OpenMeteoWeatherSource : public WeatherSource {
public:
    // An empty API base means the public service.
    OpenMeteoWeatherSource(DocumentLoader& loader, const QString& apiBase,
                           const QString& geocodingApiBase = {},
                           TemperatureUnit unit = TemperatureUnit::Fahrenheit);

    // code: a ZIP code, a place name or a postal code.
    Result<XmlDocument> fetch(const QString& code, const std::atomic_bool& cancelled) override;
    // The composed RSS document, or why there is none.
    Result<QByteArray>
    compose(const QString& code,
            const std::atomic_bool& cancelled = BuiltInWeatherSource::NeverCancelled);

private:
    BuiltInWeatherSource m_source;
};
