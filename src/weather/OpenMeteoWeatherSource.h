#pragma once

#include "weather/source/BuiltInWeatherSource.h"
#include "weather/WeatherSource.h"

// The built-in source: the weather answer composed from the Open-Meteo forecast API, fetched
// through the program's loader with its limits.
class OpenMeteoWeatherSource : public WeatherSource {
public:
    OpenMeteoWeatherSource(DocumentLoader& loader, const QString& apiBase);

    XmlDocument fetch(const QString& code) override;
    // The composed RSS document, or why there is none.
    BuiltInWeatherSource::Result compose(const QString& code);

private:
    BuiltInWeatherSource m_source;
};
