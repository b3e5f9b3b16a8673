#pragma once

#include "core/ItemFields.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// A file a feed item carries with it (a podcast's episode): where it is, its media type, its
// size in bytes as the feed states it (-1 when it does not).
struct Enclosure {
    QString url;
    QString type;
    qint64 length = -1;

    bool operator==(const Enclosure&) const = default;
};

// One item of a feed as the reader keeps it once the document is gone: the texts the headline
// and the item page are made of, written as the feed wrote them, and what a store needs to
// know the item again in the next copy of the feed.
struct ItemRecord {
    // What tells this item from the feed's others from one copy of the feed to the next: the
    // guid (or Atom's id, or RDF's about); else the link; else a hash of title and description.
    QString key;
    // The title as the headline list shows it: plain text.
    QString headline;
    // The four texts of the item page, as markup (see ItemFields).
    QString title;
    QString link;
    // The description is most of a feed's text: kept in UTF-8, it takes half the memory.
    QByteArray description;
    QString published;
    // What relative addresses in the link and the description are resolved against: the
    // item's xml:base, else the feed's address.
    QString base;

    // When the item was published, in milliseconds since 1970 UTC, where its date can be read.
    std::optional<qint64> publishedTime;
    QString author;
    Enclosure enclosure;
    // A hash of everything above but the key, so that a changed item is told from one seen.
    quint64 contentHash = 0;

    // Whether the user has read it; only the store knows, a feed never says.
    bool read = false;

    // The headline list's line for this item.
    QString headlineEntry() const { return QStringLiteral("- ") + headline; }
    // The headline list's lines for `records`, in their order.
    static QStringList headlineEntries(const QList<ItemRecord>& records);
    // The page's texts as the feed wrote them, relative addresses unresolved.
    ItemFields fields() const { return {title, link, QString::fromUtf8(description), published}; }
    quint64 computeContentHash() const;

    bool operator==(const ItemRecord&) const = default;
};

// Both are moved as bytes, so that a long list of them grows in place.
Q_DECLARE_TYPEINFO(Enclosure, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(ItemRecord, Q_RELOCATABLE_TYPE);

namespace ItemDates {

// The moment a feed's date stands for, in milliseconds since 1970 UTC: the dates of RSS
// (RFC 822, with the liberties feeds take: no weekday, two-digit years, zone names, no seconds)
// and of Atom and Dublin Core (ISO 8601 / RFC 3339, a date alone meaning its midnight UTC).
// Nothing when the text is neither.
std::optional<qint64> parse(QStringView written);

} // namespace ItemDates

namespace ItemKeys {

// The stable key of an item (see ItemRecord::key).
QString stableKey(const QString& guid, const QString& link, const QString& title,
                  const QString& description);

} // namespace ItemKeys
