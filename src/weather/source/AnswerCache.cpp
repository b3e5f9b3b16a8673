/*
 * A time-limited map of answers keyed by text. find() treats an entry as gone once the lifetime
 * has passed since it was stored but leaves it in place; store() drops all run-out entries before
 * inserting.
 */
#include "weather/source/AnswerCache.h"

AnswerCache::AnswerCache(std::chrono::milliseconds lifetime, Clock clock)
    : m_lifetime(lifetime)
    , m_clock(std::move(clock))
{
}

std::chrono::steady_clock::time_point AnswerCache::now() const
{
    // A test clock replaces the steady clock when one is given.
    return m_clock ? m_clock() : std::chrono::steady_clock::now();
}

bool AnswerCache::fresh(const Entry& entry, std::chrono::steady_clock::time_point at) const
{
    // This is strictly less: with a 60 s lifetime, an answer stored at t is fresh at t+59.999 s
    // and gone at t+60 s.
    return at - entry.storedAt < m_lifetime;
}

std::optional<QByteArray> AnswerCache::find(const QString& key) const
{
    const auto it = m_entries.constFind(key);
    if (it == m_entries.cend() || !fresh(*it, now()))
        return std::nullopt;
    return it->answer;
}

void AnswerCache::store(const QString& key, const QByteArray& answer)
{
    const auto at = now();
    // Expired entries are dropped only here, so the map never grows past what arrived within one
    // lifetime.
    m_entries.removeIf([&](QHash<QString, Entry>::iterator it) { return !fresh(it.value(), at); });
    m_entries.insert(key, Entry{answer, at});
}
