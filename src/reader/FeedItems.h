#pragma once

#include "core/ItemFields.h"
#include "core/XmlDocument.h"

#include <QString>

// What the reader takes from an RSS document: the item elements, the headline of each, and the
// fields of the item shown.
namespace FeedItems {

inline constexpr QStringView ItemsPath = u"rss/channel/item";

XmlNodeList items(const XmlDocument& document);

// "- " and the text of the item's first title; an item without a title is still listed, as "- ".
QString headlineEntry(const XmlNode& item);

// The item's first title, link, description and date (pubDate or dc:date, whichever comes
// first; "No Information" when it has neither). A missing title, link or description is empty.
ItemFields fieldsOf(const XmlNode& item);

} // namespace FeedItems
