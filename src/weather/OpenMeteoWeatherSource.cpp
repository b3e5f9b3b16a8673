#include "weather/OpenMeteoWeatherSource.h"

#include "core/DocumentLoader.h"
#include "core/Logging.h"

OpenMeteoWeatherSource::OpenMeteoWeatherSource(DocumentLoader& loader, const QString& apiBase,
                                               const QString& geocodingApiBase,
                                               TemperatureUnit unit)
    : m_source([&loader](const QUrl& url) {
        const FetchResult r = loader.fetch(url.toString(QUrl::FullyEncoded));
        return BuiltInWeatherSource::Fetched{r.ok, r.body, r.error};
    })
{
    m_source.setApiBase(apiBase);
    m_source.setGeocodingApiBase(geocodingApiBase);
    m_source.setTemperatureUnit(unit);
}

BuiltInWeatherSource::Result OpenMeteoWeatherSource::compose(const QString& code)
{
    return m_source.document(code);
}

XmlDocument OpenMeteoWeatherSource::fetch(const QString& code)
{
    XmlDocument document;
    const BuiltInWeatherSource::Result r = compose(code);
    if (r.ok)
        document.loadXml(r.document);
    else
        qCInfo(lcWeather, "no weather for %s: %s", qPrintable(code), qPrintable(r.error));
    return document;
}
