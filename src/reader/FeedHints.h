#pragma once

#include <QList>

#include <chrono>

class QString;
class XmlDocument;
class XmlNode;

// What a feed says about how often it is worth asking for: a reader may wait longer than a
// hint says, never less.
struct FeedHints {
    // The feed's own update interval: RSS <ttl> (minutes), or sy:updatePeriod divided by
    // sy:updateFrequency, whichever is longer. Zero when the feed says nothing.
    std::chrono::seconds interval{0};
    // Hours (0-23, UTC) and days (Qt::DayOfWeek, 1 = Monday) in which the feed asks not to be
    // read: RSS <skipHours> and <skipDays>.
    QList<int> skipHours;
    QList<int> skipDays;

    bool operator==(const FeedHints&) const = default;

    // The hints of a parsed feed: RSS 2.0 (and RSS without its version), RSS 1.0 and 0.90, and
    // Atom, whose feed element may carry the syndication module's elements too. Values that
    // cannot be read are left out, as if the feed had not written them.
    static FeedHints fromDocument(const XmlDocument& document);
    // The same, read from the elements of the channel (RSS, RDF) or feed (Atom) one at a time,
    // in document order: for a reading that meets them as the parse goes.
    class Reading {
    public:
        void read(const XmlNode& element);
        FeedHints result() const;

    private:
        std::chrono::seconds m_ttl{0};
        std::chrono::seconds m_period{0};
        long long m_frequency = 1;
        bool m_syndication = false;
        QList<int> m_skipHours;
        QList<int> m_skipDays;
    };
    // An English day's name in full, in any case ("Sunday"), as Qt::DayOfWeek; 0 for anything
    // else. Feeds name their skipped days so, and HTTP dates their weekday.
    static int dayOfWeek(const QString& name);
};
