#pragma once

#include <QDateTime>
#include <QList>
#include <QStringView>

#include <chrono>
#include <optional>

class XmlDocument;

// What a feed and its server say about how often the feed is worth asking for. A reader may
// wait longer than a hint says, never less: hints only ever lengthen the user's interval.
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
};

namespace HttpHints {

// max-age of a Cache-Control header ("public, max-age=600"); nothing when it has none, or
// when no-cache or no-store says the answer must not be reused at all.
std::optional<std::chrono::seconds> maxAge(QStringView cacheControl);

// The moment a Retry-After header names: a number of seconds after `now`, or an HTTP date
// (IMF-fixdate, RFC 850 or asctime form, always UTC). Nothing when it is neither.
std::optional<QDateTime> retryAfter(QStringView header, const QDateTime& now);

// An HTTP date in any of its three forms, as UTC; an invalid QDateTime when it is none.
QDateTime parseHttpDate(QStringView text);

} // namespace HttpHints
