#include "weather/WeatherSource.h"

#include "core/DocumentLoader.h"

ServiceWeatherSource::ServiceWeatherSource(DocumentLoader& loader, QString service)
    : m_loader(loader)
    , m_service(std::move(service))
{
}

QString ServiceWeatherSource::address(const QString& service, const QString& code)
{
    return service + QLatin1StringView("/forecastrss?p=") + code;
}

XmlDocument ServiceWeatherSource::fetch(const QString& code)
{
    XmlDocument document;
    document.load(address(m_service, code), m_loader);
    return document;
}
