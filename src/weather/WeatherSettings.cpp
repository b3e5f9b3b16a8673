#include "weather/WeatherSettings.h"

#include "core/DataRoot.h"
#include "weather/OpenMeteoWeatherSource.h"
#include "weather/WeatherSource.h"

#include <QSettings>

WeatherSettings WeatherSettings::read(const DataRoot& root)
{
    QSettings file(root.settingsFile(), QSettings::IniFormat);
    WeatherSettings s;
    s.service = file.value(QStringLiteral("weather/service")).toString().trimmed();
    const QString api = file.value(QStringLiteral("weather/forecast-api")).toString().trimmed();
    if (!api.isEmpty())
        s.forecastApi = api;
    return s;
}

std::unique_ptr<WeatherSource> WeatherSettings::makeSource(DocumentLoader& loader) const
{
    if (!service.isEmpty())
        return std::make_unique<ServiceWeatherSource>(loader, service);
    return std::make_unique<OpenMeteoWeatherSource>(loader, forecastApi);
}
