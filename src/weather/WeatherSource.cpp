#include "weather/WeatherSource.h"

#include "core/DocumentLoader.h"

#include <QUrl>

ServiceWeatherSource::ServiceWeatherSource(DocumentLoader& loader, QString service)
    : m_loader(loader)
    , m_service(std::move(service))
{
}

QString ServiceWeatherSource::address(const QString& service, const QString& code)
{
    // The code is percent-encoded: a place name's spaces would void the address, and its "&" or
    // "#" would add to or cut the query. Digits and letters pass unchanged.
    return service + QLatin1StringView("/forecastrss?p=") +
           QString::fromLatin1(QUrl::toPercentEncoding(code));
}

Result<XmlDocument> ServiceWeatherSource::fetch(const QString& code,
                                                const std::atomic_bool& cancelled)
{
    // A service's answer with a flaw of the kinds real feeds have is read as the reader reads
    // such a feed.
    return XmlDocument::loadRepairing(address(m_service, code), m_loader, &cancelled);
}
