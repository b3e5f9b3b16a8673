#include "FeedItems.h"

namespace FeedItems {

XmlNodeList items(const XmlDocument& document)
{
    return document.selectNodes(ItemsPath);
}

QString headlineEntry(const XmlNode& item)
{
    return QStringLiteral("- ") + item.selectSingleNode(u"title").text();
}

ItemFields fieldsOf(const XmlNode& item)
{
    ItemFields f;
    f.title = item.selectSingleNode(u"title").text();
    f.link = item.selectSingleNode(u"link").text();
    f.description = item.selectSingleNode(u"description").text();
    const XmlNode date = item.selectSingleNode(u"pubDate|dc:date");
    f.published = date.isNull() ? NoDate.toString() : date.text();
    return f;
}

} // namespace FeedItems
