#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// Keeps each answer of the forecast and geocoding services for a short while. The panel
// refreshes twice for every accepted location (once at once, once from a timer), and the
// services ask their callers to be sparing, so the second request within the lifetime reuses the
// first answer.
class AnswerCache {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::seconds DefaultLifetime{60};

    // clock: where "now" comes from; the steady clock when empty (tests pass their own).
    explicit AnswerCache(std::chrono::milliseconds lifetime = DefaultLifetime, Clock clock = {});

    // The answer stored under key less than the lifetime ago. Reading does not extend it: the
    // lifetime counts from when the answer arrived.
    std::optional<QByteArray> find(const QString& key) const;

    // Replaces what key held; answers that have run out are dropped on the way.
    void store(const QString& key, const QByteArray& answer);

    qsizetype size() const { return m_entries.size(); }

private:
    struct Entry {
        QByteArray answer;
        std::chrono::steady_clock::time_point storedAt;
    };

    std::chrono::steady_clock::time_point now() const;
    bool fresh(const Entry& entry, std::chrono::steady_clock::time_point at) const;

    std::chrono::milliseconds m_lifetime;
    Clock m_clock;
    QHash<QString, Entry> m_entries;
};
