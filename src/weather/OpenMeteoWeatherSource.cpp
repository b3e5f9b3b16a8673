/*
 * Adapts the built-in source to the weather-source interface: the constructor hands it the API
 * bases and unit, its downloads go through the shared loader with the caller's cancel flag, and
 * fetch parses the composed document as XML.
 */
#include "weather/OpenMeteoWeatherSource.h"

#include "core/DocumentLoader.h"

OpenMeteoWeatherSource::OpenMeteoWeatherSource(DocumentLoader& loader, const QString& apiBase,
                                               const QString& geocodingApiBase,
                                               TemperatureUnit unit)
    : m_source([&loader](const QUrl& url, const std::atomic_bool& cancelled) {
        // The loader is held by reference, so it must outlive this source.
        return loader.fetch(url.toString(QUrl::FullyEncoded), &cancelled);
    })
{
    m_source.setApiBase(apiBase);
    m_source.setGeocodingApiBase(geocodingApiBase);
    m_source.setTemperatureUnit(unit);
}

Result<QByteArray> OpenMeteoWeatherSource::compose(const QString& code,
                                                   const std::atomic_bool& cancelled)
{
    return m_source.document(code, cancelled);
}

Result<XmlDocument> OpenMeteoWeatherSource::fetch(const QString& code,
                                                  const std::atomic_bool& cancelled)
{
    const Result<QByteArray> composed = compose(code, cancelled);
    // A compose failure is returned unchanged, without parsing.
    if (!composed)
        return failed(composed.error());
    return XmlDocument::parse(composed.value());
}
