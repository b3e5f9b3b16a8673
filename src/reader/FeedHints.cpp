/*
 * Reads a feed's scheduling hints from its channel (RSS, RDF) or its feed element (Atom).
 * fromDocument walks that element's children and hands each one not taken as an item to a Reading.
 * The Reading keeps the ttl, the syndication period and frequency, and the skipped hours and days
 * as it meets them, in document order. result() then folds these into one interval and two sorted
 * lists.
 */
#include "reader/FeedHints.h"

#include "core/XmlDocument.h"

#include <QString>

#include <optional>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

constexpr QStringView SyndicationNamespace = u"http://purl.org/rss/1.0/modules/syndication/";

// The element that holds a feed's own elements: RSS's and RDF's channel, Atom's feed.
XmlNode channelOf(const XmlDocument& document)
{
    const XmlNode root = document.root();
    if (root.isNull())
        return {};
    // Atom's root is the feed element itself; any other root is searched for its first child named
    // channel.
    if (root.localName() == u"feed")
        return root;
    return root.firstChildNamed(QLatin1StringView("channel"));
}

std::optional<qint64> positiveNumber(const QString& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // Zero, negatives and text that is not a whole number give nothing, so the hint is dropped.
    if (!ok || value <= 0)
        return std::nullopt;
    return value;
}

std::chrono::seconds periodLength(const QString& period)
{
    const QString word = period.toLower();
    if (word == u"hourly")
        return 1h;
    if (word == u"daily")
        return 24h;
    if (word == u"weekly")
        return 24h * 7;
    if (word == u"monthly")
        return 24h * 30;
    if (word == u"yearly")
        return 24h * 365;
    // An unknown word gives zero, which result() turns into daily, as if no period had been named.
    return 0s;
}

} // namespace

FeedHints FeedHints::fromDocument(const XmlDocument& document)
{
    const XmlNode channel = channelOf(document);
    Reading reading;
    channel.forEachChild([&](const XmlNode& element) {
        // The items taken as the parse went say nothing of the feed, and asking names costs.
        if (element.takenIndex() < 0)
            reading.read(element);
        return true;
    });
    return reading.result();
}

void FeedHints::Reading::read(const XmlNode& element)
{
    const QString local = element.localName();
    // Syndication elements are matched by namespace; the RSS elements below match by local name in
    // any namespace.
    if (element.namespaceUri() == SyndicationNamespace) {
        if (local == u"updatePeriod") {
            m_period = periodLength(element.text());
            m_syndication = true;
        } else if (local == u"updateFrequency") {
            if (const auto n = positiveNumber(element.text()))
                m_frequency = *n;
            m_syndication = true;
        }
        return;
    }
    if (local == u"ttl") {
        // Minutes; a number too large to mean anything is capped later, with the rest.
        if (const auto minutes = positiveNumber(element.text()))
            m_ttl = std::chrono::minutes(std::min<qint64>(*minutes, 366 * 24 * 60));
    } else if (local == u"skipHours") {
        for (const XmlNode& hour : element.childElements()) {
            bool ok = false;
            int h = hour.text().toInt(&ok);
            // Some feeds count the hours 1-24, meaning midnight by 24.
            if (h == 24)
                h = 0;
            // Text that is not a number, hours outside 0-23 and repeats are skipped.
            if (ok && h >= 0 && h < 24 && !m_skipHours.contains(h))
                m_skipHours.append(h);
        }
    } else if (local == u"skipDays") {
        for (const XmlNode& day : element.childElements()) {
            const int d = FeedHints::dayOfWeek(day.text());
            if (d != 0 && !m_skipDays.contains(d))
                m_skipDays.append(d);
        }
    }
}

FeedHints FeedHints::Reading::result() const
{
    FeedHints hints;
    hints.skipHours = m_skipHours;
    hints.skipDays = m_skipDays;
    // The syndication module's period is daily unless the feed names another one.
    const std::chrono::seconds period = m_syndication && m_period == 0s ? 24h : m_period;
    // m_frequency is at least 1, so this never divides by zero. For example, hourly at frequency 4
    // gives 3600 / 4 = 900 s, and a ttl of 60 minutes then wins with 3600 s.
    const std::chrono::seconds syndicated = period / m_frequency;
    hints.interval = std::max(m_ttl, syndicated);
    std::sort(hints.skipHours.begin(), hints.skipHours.end());
    std::sort(hints.skipDays.begin(), hints.skipDays.end());
    return hints;
}

int FeedHints::dayOfWeek(const QString& name)
{
    static const char* const days[] = {"monday", "tuesday",  "wednesday", "thursday",
                                       "friday", "saturday", "sunday"};
    const QString word = name.toLower();
    for (int i = 0; i < 7; ++i) {
        // i + 1 matches Qt::DayOfWeek, where Monday is 1.
        if (word == QLatin1StringView(days[i]))
            return i + 1;
    }
    return 0;
}
