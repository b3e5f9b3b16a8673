#include "weather/source/BuiltInWeatherSource.h"

#include "weather/source/OpenMeteoForecast.h"
#include "weather/source/ZipTable.h"

BuiltInWeatherSource::BuiltInWeatherSource(Fetch fetch, AnswerCache::Clock clock)
    : m_fetch(std::move(fetch))
    , m_cache(AnswerCache::DefaultLifetime, std::move(clock))
{
}

BuiltInWeatherSource::Result BuiltInWeatherSource::document(QStringView code)
{
    const std::optional<ZipPlace> place = ZipTable::lookup(code);
    if (!place)
        return {true, OpenMeteoForecast::composeCityNotFound(), {}};

    // Keyed by the whole request, so a changed API base is never answered from the old one.
    const QUrl url = OpenMeteoForecast::forecastUrl(*place, m_apiBase);
    const QString key = url.toString(QUrl::FullyEncoded);
    QString whyNot;
    if (const std::optional<QByteArray> cached = m_cache.find(key)) {
        if (auto composed = OpenMeteoForecast::compose(*place, *cached, &whyNot))
            return {true, *composed, {}};
    }

    const Fetched fetched = m_fetch(url);
    if (!fetched.ok)
        return {false, {}, fetched.error};
    std::optional<QByteArray> composed = OpenMeteoForecast::compose(*place, fetched.body, &whyNot);
    if (!composed)
        return {false, {}, QStringLiteral("unexpected forecast answer: ") + whyNot};
    m_cache.store(key, fetched.body);
    return {true, *composed, {}};
}
