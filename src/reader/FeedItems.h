#pragma once

#include "core/ItemFields.h"
#include "core/ItemRecord.h"
#include "core/XmlDocument.h"

#include <QString>

// What the reader takes from a feed: the item elements of an RSS document, the headline of each
// item or entry, and the fields of the item shown. An item knows its format by its own name:
// an RSS item without a namespace or prefix is read as it always was, by the names written; an
// item in a namespace (RSS 1.0 and 0.90, a prefixed RSS root) by namespace and local name; an
// Atom entry by Atom's rules (see AtomEntries).
namespace FeedItems {

inline constexpr QStringView ItemsPath = u"rss/channel/item";

namespace Namespaces {
inline constexpr QStringView Rdf = u"http://www.w3.org/1999/02/22-rdf-syntax-ns#";
inline constexpr QStringView Rss10 = u"http://purl.org/rss/1.0/";
inline constexpr QStringView Rss090 = u"http://my.netscape.com/rdf/simple/0.9/";
inline constexpr QStringView Atom10 = u"http://www.w3.org/2005/Atom";
inline constexpr QStringView Atom03 = u"http://purl.org/atom/ns#";
inline constexpr QStringView DublinCore11 = u"http://purl.org/dc/elements/1.1/";
inline constexpr QStringView DublinCore10 = u"http://purl.org/dc/elements/1.0/";
} // namespace Namespaces

// The items of an RSS document whose root has no prefix.
XmlNodeList items(const XmlDocument& document);

// "- " and the item's title as plain text; an item without a title is still listed, as "- ".
QString headlineEntry(const XmlNode& item);

// The item's first title, link, description and date. For RSS, the date is the first pubDate or
// dc:date, for RSS 1.0 and 0.90 dc:date; "No Information" when it has none. A missing title, link
// or description is empty.
ItemFields fieldsOf(const XmlNode& item);

// The item as a record: its fields, its headline, and what tells it from the feed's other items
// (see ItemRecord). feedBase is the feed's own address: an item without an xml:base of its own
// shares that text rather than holding a copy.
ItemRecord recordOf(const XmlNode& item, const QString& feedBase);
// The same for an RSS item without a namespace or prefix whose content the parse read flat:
// `item` stands in the tree with its attributes, and `content` holds its children.
ItemRecord recordOf(const XmlNode& item, const XmlFlatContent& content, const QString& feedBase);

} // namespace FeedItems
