#pragma once

#include "core/DocumentLoader.h"
#include "weather/source/AnswerCache.h"
#include "weather/source/Place.h"
#include "weather/source/TemperatureUnit.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <atomic>
#include <functional>

// The weather address answered without a weather service: the place for a text, one forecast
// request through the caller's fetch, and the RSS document composed from the answer. A US ZIP
// code in the shipped table is its place without any request; any other text is looked up
// through the geocoder first.
class BuiltInWeatherSource {
public:
    // Fetches an address, waiting for the answer; `cancelled` calls it off (see
    // DocumentLoader::fetch).
    using Fetch = std::function<FetchResult(const QUrl&, const std::atomic_bool& cancelled)>;
    static inline const std::atomic_bool NeverCancelled{false};

    explicit BuiltInWeatherSource(Fetch fetch, AnswerCache::Clock clock = {});

    // The API base of OpenMeteoForecast::forecastUrl; empty for the public service.
    void setApiBase(const QString& apiBase) { m_apiBase = apiBase; }
    // The API base of Geocoder::searchUrl; empty for the public service.
    void setGeocodingApiBase(const QString& apiBase);
    // Fahrenheit unless set.
    void setTemperatureUnit(TemperatureUnit unit) { m_unit = unit; }

    // The document for a place text: a ZIP code, a place name or a postal code. A text that
    // names no place (also an empty one, or one longer than Place::MaxTextLength) gives the
    // "City not found" document. Within a minute, the same request is answered from the last
    // good answer, and a place once found is kept for the life of the source; a failed fetch
    // or an answer that cannot be read is not kept.
    Result<QByteArray> document(QStringView text,
                                const std::atomic_bool& cancelled = NeverCancelled);

private:
    struct Resolved {
        enum class Outcome { Found, NotFound, Failed } outcome;
        Place place;   // when Found
        QString error; // when Failed
    };
    Resolved resolve(QStringView text, const std::atomic_bool& cancelled);
    std::optional<QByteArray> cached(const QString& key) const;
    void store(const QString& key, const QByteArray& answer);

    Fetch m_fetch;
    QString m_apiBase;
    QString m_geocodingApiBase;
    TemperatureUnit m_unit = TemperatureUnit::Fahrenheit;
    // Answers and places are asked for from more than one thread at a time: a refresh that has
    // been overtaken still runs to its end beside the one that overtook it.
    mutable QMutex m_mutex;
    AnswerCache m_cache;
    QHash<QString, Place> m_places; // by trimmed text
};
