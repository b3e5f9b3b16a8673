/*
 * Reads the [weather] section of the settings file into WeatherSettings and turns the units word
 * into an enum and then into a temperature unit. It also picks the weather source: the configured
 * RSS service when one is set, otherwise the Open-Meteo source built from the API bases and the
 * unit. Missing or empty values leave the defaults set in the header.
 */
#include "weather/WeatherSettings.h"

#include "core/DataRoot.h"
#include "core/Logging.h"
#include "weather/OpenMeteoWeatherSource.h"
#include "weather/WeatherSource.h"

#include <QLocale>
#include <QSettings>

WeatherSettings WeatherSettings::read(const DataRoot& root)
{
    QSettings file(root.settingsFile(), QSettings::IniFormat);
    WeatherSettings s;
    // Every key is read under the "weather/" group and trimmed, so a value of only spaces counts
    // as empty.
    const auto text = [&file](const char* key) {
        return file.value(QLatin1StringView("weather/") + QLatin1StringView(key))
            .toString()
            .trimmed();
    };
    s.service = text("service");
    // An empty API setting keeps the built-in default base.
    if (const QString api = text("forecast-api"); !api.isEmpty())
        s.forecastApi = api;
    if (const QString api = text("geocoding-api"); !api.isEmpty())
        s.geocodingApi = api;
    // An unknown word, such as "kelvin", is logged and the units stay Auto.
    if (const QString units = text("units"); !units.isEmpty()) {
        if (const std::optional<Units> parsed = parseUnits(units))
            s.units = *parsed;
        else
            qCInfo(lcWeather, "units=%s is none of auto, celsius, fahrenheit; auto instead",
                   qPrintable(units));
    }
    return s;
}

std::optional<WeatherSettings::Units> WeatherSettings::parseUnits(QStringView text)
{
    // The text is trimmed here too, so callers other than read() may pass untrimmed text.
    const QStringView word = text.trimmed();
    const auto is = [&](const char* name) {
        return word.compare(QLatin1StringView(name), Qt::CaseInsensitive) == 0;
    };
    if (is("auto"))
        return Units::Auto;
    if (is("celsius"))
        return Units::Celsius;
    if (is("fahrenheit"))
        return Units::Fahrenheit;
    return std::nullopt;
}

TemperatureUnit WeatherSettings::temperatureUnit() const
{
    switch (units) {
    case Units::Celsius:
        return TemperatureUnit::Celsius;
    case Units::Fahrenheit:
        return TemperatureUnit::Fahrenheit;
    case Units::Auto:
        break;
    }
    // Auto is settled when this is called, from the current locale's measurement system.
    return QLocale().measurementSystem() == QLocale::ImperialUSSystem ? TemperatureUnit::Fahrenheit
                                                                      : TemperatureUnit::Celsius;
}

std::unique_ptr<WeatherSource> WeatherSettings::makeSource(DocumentLoader& loader) const
{
    // A non-empty service wins, and then the API bases and units go unused.
    if (!service.isEmpty())
        return std::make_unique<ServiceWeatherSource>(loader, service);
    return std::make_unique<OpenMeteoWeatherSource>(loader, forecastApi, geocodingApi,
                                                    temperatureUnit());
}
