/*
 * Gives the text of an item's publication date, or a placeholder when it has none.
 */
#include "core/ItemFields.h"

#include "core/XmlDocument.h"

QString publishedText(const XmlNode& item)
{
    // Static, so the path is built once and reused for every item.
    static const XmlPath date(u"pubDate|dc:date");
    const XmlNode found = item.selectSingleNode(date);
    return found.isNull() ? QStringLiteral("No Information") : found.text();
}
