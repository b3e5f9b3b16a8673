#include "reader/FeedItems.h"

namespace FeedItems {

namespace {
// Read once: they are asked of every item of every feed.
const XmlPath Items(ItemsPath);
const XmlPath Title(u"title");
const XmlPath Link(u"link");
const XmlPath Description(u"description");
} // namespace

XmlNodeList items(const XmlDocument& document)
{
    return document.selectNodes(Items);
}

QString headlineEntry(const XmlNode& item)
{
    return QStringLiteral("- ") + item.selectSingleNode(Title).text();
}

ItemFields fieldsOf(const XmlNode& item)
{
    ItemFields f;
    f.title = item.selectSingleNode(Title).text();
    f.link = item.selectSingleNode(Link).text();
    f.description = item.selectSingleNode(Description).text();
    f.published = publishedText(item);
    return f;
}

} // namespace FeedItems
