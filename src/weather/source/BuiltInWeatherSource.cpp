/*
 * Turns typed text into a place, then fetches its forecast and composes the answer document. A
 * place is resolved by checking, in order, the five-digit ZIP table, places found before, and the
 * geocoding service. Raw geocoding and forecast answers are cached under their full request URL.
 * The mutex guards the cache, the remembered places and the geocoding base, because fetches may
 * run on any thread. A NotFound place becomes the city-not-found document; a Failed one becomes a
 * failure.
 */
#include "weather/source/BuiltInWeatherSource.h"

#include "weather/source/Geocoder.h"
#include "weather/source/OpenMeteoForecast.h"
#include "weather/source/ZipTable.h"

#include <algorithm>

namespace {

bool isFiveDigits(QStringView text)
{
    // Only ASCII digits count, and exactly five of them: "1234" and "12a45" do not pass.
    return text.size() == 5 &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

BuiltInWeatherSource::BuiltInWeatherSource(Fetch fetch, AnswerCache::Clock clock)
    : m_fetch(std::move(fetch))
    , m_cache(AnswerCache::DefaultLifetime, std::move(clock))
{
}

std::optional<QByteArray> BuiltInWeatherSource::cached(const QString& key) const
{
    const QMutexLocker lock(&m_mutex);
    return m_cache.find(key);
}

void BuiltInWeatherSource::store(const QString& key, const QByteArray& answer)
{
    const QMutexLocker lock(&m_mutex);
    m_cache.store(key, answer);
}

void BuiltInWeatherSource::setGeocodingApiBase(const QString& apiBase)
{
    const QMutexLocker lock(&m_mutex);
    // Places found by another geocoder are not this one's answers.
    if (apiBase != m_geocodingApiBase)
        m_places.clear();
    m_geocodingApiBase = apiBase;
}

BuiltInWeatherSource::Resolved BuiltInWeatherSource::resolve(QStringView text,
                                                             const std::atomic_bool& cancelled)
{
    using Outcome = Resolved::Outcome;
    const QString trimmed = text.trimmed().toString();
    // Empty or overlong text is NotFound without any request.
    if (trimmed.isEmpty() || trimmed.size() > Place::MaxTextLength)
        return {Outcome::NotFound, {}, {}};
    // A five-digit code missing from the table falls through to the geocoder.
    if (isFiveDigits(trimmed)) {
        if (const std::optional<ZipPlace> zip = ZipTable::lookup(trimmed))
            return {Outcome::Found, *zip, {}};
    }
    {
        const QMutexLocker lock(&m_mutex);
        if (const auto known = m_places.constFind(trimmed); known != m_places.cend())
            return {Outcome::Found, *known, {}};
    }

    // Keyed by the whole request, like the forecast answers.
    const QUrl url = Geocoder::searchUrl(trimmed, m_geocodingApiBase);
    const QString key = url.toString(QUrl::FullyEncoded);
    std::optional<QByteArray> answer = cached(key);
    // Remembers whether the answer came from the network, so only a fresh answer is stored below.
    const bool fetched = !answer;
    if (fetched) {
        const FetchResult reply = m_fetch(url, cancelled);
        if (!reply)
            return {Outcome::Failed, {}, reply.error()};
        answer = reply.value();
    }
    const Result<std::optional<Place>> read = Geocoder::readAnswer(*answer);
    // An unreadable answer is a failure and is not stored, so the next request asks again.
    if (!read)
        return {
            Outcome::Failed, {}, QStringLiteral("unexpected geocoding answer: ") + read.error()};
    // "Nothing found" is kept for the minute too: the panel asks twice for every accepted text.
    if (fetched)
        store(key, *answer);
    if (!*read)
        return {Outcome::NotFound, {}, {}};
    {
        const QMutexLocker lock(&m_mutex);
        // Found places have no lifetime; they stay until the geocoding base changes.
        m_places.insert(trimmed, **read);
    }
    return {Outcome::Found, **read, {}};
}

Result<QByteArray> BuiltInWeatherSource::document(QStringView text,
                                                  const std::atomic_bool& cancelled)
{
    const Resolved resolved = resolve(text, cancelled);
    if (resolved.outcome == Resolved::Outcome::Failed)
        return failed(resolved.error);
    if (resolved.outcome == Resolved::Outcome::NotFound)
        return OpenMeteoForecast::composeCityNotFound();
    const Place& place = resolved.place;

    // Keyed by the whole request, so a changed API base or unit is never answered from the old
    // one.
    const QUrl url = OpenMeteoForecast::forecastUrl(place, m_apiBase, m_unit);
    const QString key = url.toString(QUrl::FullyEncoded);
    // A cached answer that no longer composes falls through to a fresh fetch.
    if (const std::optional<QByteArray> answer = cached(key)) {
        if (Result<QByteArray> composed = OpenMeteoForecast::compose(place, *answer, m_unit))
            return composed;
    }

    const FetchResult fetched = m_fetch(url, cancelled);
    // A fetch failure is returned as it is, with the fetcher's own reason.
    if (!fetched)
        return fetched;
    Result<QByteArray> composed = OpenMeteoForecast::compose(place, fetched.value(), m_unit);
    if (!composed)
        return failed(QStringLiteral("unexpected forecast answer: ") + composed.error());
    // The answer is cached only after it composes, so a bad answer is never reused.
    store(key, fetched.value());
    return composed;
}
