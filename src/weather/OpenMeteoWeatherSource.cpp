#include "weather/OpenMeteoWeatherSource.h"

#include "core/DocumentLoader.h"

OpenMeteoWeatherSource::OpenMeteoWeatherSource(DocumentLoader& loader, const QString& apiBase)
    : m_source([&loader](const QUrl& url) {
        const FetchResult r = loader.fetch(url.toString(QUrl::FullyEncoded));
        return BuiltInWeatherSource::Fetched{r.ok, r.body, r.error};
    })
{
    m_source.setApiBase(apiBase);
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
    return document;
}
