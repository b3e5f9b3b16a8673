#include "weather/OpenMeteoWeatherSource.h"

#include "core/DocumentLoader.h"
#include "core/Logging.h"

OpenMeteoWeatherSource::OpenMeteoWeatherSource(DocumentLoader& loader, const QString& apiBase,
                                               const QString& geocodingApiBase,
                                               TemperatureUnit unit)
    : m_source(
          [&loader](const QUrl& url) { return loader.fetch(url.toString(QUrl::FullyEncoded)); })
{
    m_source.setApiBase(apiBase);
    m_source.setGeocodingApiBase(geocodingApiBase);
    m_source.setTemperatureUnit(unit);
}

Result<QByteArray> OpenMeteoWeatherSource::compose(const QString& code)
{
    return m_source.document(code);
}

Result<XmlDocument> OpenMeteoWeatherSource::fetch(const QString& code)
{
    const Result<QByteArray> composed = compose(code);
    if (!composed)
        return failed(composed.error());
    return XmlDocument::parse(composed.value());
}
