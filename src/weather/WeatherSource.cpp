#include "weather/WeatherSource.h"

#include "core/DocumentLoader.h"
#include "weather/WeatherItem.h"

ServiceWeatherSource::ServiceWeatherSource(DocumentLoader& loader, QString service)
    : m_loader(loader)
    , m_service(std::move(service))
{
}

XmlDocument ServiceWeatherSource::fetch(const QString& code)
{
    XmlDocument document;
    document.load(WeatherItem::weatherAddress(m_service, code), m_loader);
    return document;
}

FixedAddressWeatherSource::FixedAddressWeatherSource(DocumentLoader& loader, QString address)
    : m_loader(loader)
    , m_address(std::move(address))
{
}

XmlDocument FixedAddressWeatherSource::fetch(const QString&)
{
    XmlDocument document;
    document.load(m_address, m_loader);
    return document;
}
