#include "reader/FeedItems.h"

#include "reader/AtomEntries.h"

namespace FeedItems {

namespace {
// Read once: they are asked of every item of every feed.
const XmlPath Items(ItemsPath);
const XmlPath Title(u"title");
const XmlPath Link(u"link");
const XmlPath Description(u"description");
const XmlPath Guid(u"guid");
const XmlPath Author(u"author|dc:creator");
const XmlPath EnclosureElement(u"enclosure");
const XmlPath Published(u"pubDate|dc:date");
const XmlName PlainItem(u"", u"item");

// What an RSS item in no namespace is read for, found in one pass over its children.
enum RssField {
    TitleField,
    LinkField,
    DescriptionField,
    PublishedField,
    GuidField,
    AuthorField,
    EnclosureField
};
const QList<XmlPath> RssFields{Title, Link, Description, Published, Guid, Author, EnclosureElement};

enum class Kind {
    Rss,        // by the names as written, as the reader always read RSS
    Namespaced, // by namespace and local name
    Atom,
};

Kind kindOf(const XmlNode& item)
{
    // Nearly every item is an RSS item in no namespace; it costs no string to tell.
    if (item.hasName(PlainItem))
        return Kind::Rss;
    if (AtomEntries::isEntry(item))
        return Kind::Atom;
    const QString ns = item.namespaceUri();
    if (!item.name().contains(u':') && ns != Namespaces::Rss10 && ns != Namespaces::Rss090)
        return Kind::Rss;
    return Kind::Namespaced;
}

bool isDate(const XmlNode& child, const QString& itemNamespace)
{
    const QString local = child.localName();
    const QString ns = child.namespaceUri();
    // RSS 1.0 and 0.90 date their items with dc:date alone.
    if (local == QLatin1StringView("pubDate"))
        return ns == itemNamespace && ns != Namespaces::Rss10 && ns != Namespaces::Rss090;
    return local == QLatin1StringView("date") &&
           (ns == Namespaces::DublinCore11 || ns == Namespaces::DublinCore10);
}

ItemFields namespacedFields(const XmlNode& item)
{
    const QString ns = item.namespaceUri();
    ItemFields f;
    f.title = item.firstChild(XmlName(ns, u"title")).text();
    f.link = item.firstChild(XmlName(ns, u"link")).text();
    f.description = item.firstChild(XmlName(ns, u"description")).text();
    f.published = QStringLiteral("No Information");
    for (const XmlNode& child : item.childElements()) {
        if (isDate(child, ns)) {
            f.published = child.text();
            break;
        }
    }
    return f;
}

// The enclosure from an element's attributes: `attribute` gives one by its name.
template <typename Attribute> Enclosure enclosureFrom(Attribute attribute)
{
    bool known = false;
    const qint64 length = attribute(QStringLiteral("length")).trimmed().toLongLong(&known);
    return {attribute(QStringLiteral("url")).trimmed(), attribute(QStringLiteral("type")).trimmed(),
            known ? length : -1};
}

Enclosure enclosureOf(const XmlNode& element)
{
    if (element.isNull())
        return {};
    return enclosureFrom([&](const QString& name) { return element.attribute(name); });
}

// The Dublin Core creator among the item's children, in either version's namespace.
QString creatorOf(const XmlNode& item)
{
    for (const XmlNode& child : item.childElements()) {
        if (child.localName() != QLatin1StringView("creator"))
            continue;
        const QString ns = child.namespaceUri();
        if (ns == Namespaces::DublinCore11 || ns == Namespaces::DublinCore10)
            return child.text();
    }
    return {};
}

} // namespace

XmlNodeList items(const XmlDocument& document)
{
    return document.selectNodes(Items);
}

QString headlineEntry(const XmlNode& item)
{
    switch (kindOf(item)) {
    case Kind::Rss:
        return QStringLiteral("- ") + item.selectSingleNode(Title).text();
    case Kind::Namespaced:
        return QStringLiteral("- ") +
               item.firstChild(XmlName(item.namespaceUri(), u"title")).text();
    case Kind::Atom:
        return QStringLiteral("- ") + AtomEntries::title(item);
    }
    return {};
}

namespace {

// The four texts of an RSS item in no namespace, the description in the UTF-8 a record keeps.
struct RssTexts {
    QString title;
    QString link;
    QByteArray description;
    QString published;
};

// The four texts from the item's fields (see RssFields); the date as publishedText() gives it.
RssTexts rssTexts(const XmlNodeList& fields)
{
    const XmlNode& date = fields[PublishedField];
    return {fields[TitleField].text(), fields[LinkField].text(),
            fields[DescriptionField].utf8Text(),
            date.isNull() ? QStringLiteral("No Information") : date.text()};
}

// The same from the children of an item read flat.
RssTexts rssTexts(const XmlFlatContent& content, const std::vector<int>& fields)
{
    const int date = fields[PublishedField];
    return {content.text(fields[TitleField]), content.text(fields[LinkField]),
            content.utf8Text(fields[DescriptionField]),
            date < 0 ? QStringLiteral("No Information") : content.text(date)};
}

} // namespace

ItemFields fieldsOf(const XmlNode& item)
{
    switch (kindOf(item)) {
    case Kind::Rss:
        break;
    case Kind::Namespaced:
        return namespacedFields(item);
    case Kind::Atom:
        return AtomEntries::fieldsOf(item);
    }
    RssTexts t = rssTexts(item.firstChildren(RssFields));
    return {std::move(t.title), std::move(t.link), QString::fromUtf8(t.description),
            std::move(t.published)};
}

} // namespace FeedItems

namespace FeedItems {

namespace {

// What every record takes from what its format gave: where it stands, when, and what it is
// known by.
void completeRecord(ItemRecord& r, const XmlNode& item, const QString& guid,
                    const QString& feedBase)
{
    const QString base = item.baseAddress();
    r.base = base == feedBase ? feedBase : base;
    if (r.published != QLatin1StringView("No Information"))
        r.publishedTime = ItemDates::parse(r.published);
    r.key = ItemKeys::stableKey(
        guid, r.link, r.title,
        guid.isEmpty() && r.link.isEmpty() ? QString::fromUtf8(r.description) : QString());
    r.contentHash = r.computeContentHash();
}

} // namespace

ItemRecord recordOf(const XmlNode& item, const XmlFlatContent& content, const QString& feedBase)
{
    ItemRecord r;
    const std::vector<int> fields = content.firstChildren(RssFields);
    RssTexts t = rssTexts(content, fields);
    r.title = std::move(t.title);
    r.link = std::move(t.link);
    r.description = std::move(t.description);
    r.published = std::move(t.published);
    r.headline = r.title;
    const QString guid = content.text(fields[GuidField]);
    r.author = content.text(fields[AuthorField]);
    if (const int enclosure = fields[EnclosureField]; enclosure >= 0)
        r.enclosure =
            enclosureFrom([&](const QString& name) { return content.attribute(enclosure, name); });
    completeRecord(r, item, guid, feedBase);
    return r;
}

ItemRecord recordOf(const XmlNode& item, const QString& feedBase)
{
    ItemRecord r;
    const Kind kind = kindOf(item);
    XmlNodeList rssFields;
    if (kind == Kind::Rss) {
        rssFields = item.firstChildren(RssFields);
        RssTexts t = rssTexts(rssFields);
        r.title = std::move(t.title);
        r.link = std::move(t.link);
        r.description = std::move(t.description);
        r.published = std::move(t.published);
    } else {
        const ItemFields f = fieldsOf(item);
        r.title = f.title;
        r.link = f.link;
        r.description = f.description.toUtf8();
        r.description.squeeze(); // the conversion makes room for three bytes a character
        r.published = f.published;
    }
    QString guid;
    switch (kind) {
    case Kind::Rss:
        r.headline = r.title;
        guid = rssFields[GuidField].text();
        r.author = rssFields[AuthorField].text();
        r.enclosure = enclosureOf(rssFields[EnclosureField]);
        break;
    case Kind::Namespaced: {
        r.headline = r.title;
        // RSS 1.0 names each item by the address in its rdf:about.
        guid = item.attribute(QStringLiteral("rdf:about")).trimmed();
        r.author = creatorOf(item);
        r.enclosure = enclosureOf(item.firstChild(XmlName(item.namespaceUri(), u"enclosure")));
        break;
    }
    case Kind::Atom:
        r.headline = AtomEntries::title(item);
        if (r.title == r.headline)
            r.title = r.headline; // one text in memory for the two
        guid = AtomEntries::id(item);
        r.author = AtomEntries::author(item);
        r.enclosure = AtomEntries::enclosure(item);
        break;
    }
    completeRecord(r, item, guid, feedBase);
    return r;
}

} // namespace FeedItems
