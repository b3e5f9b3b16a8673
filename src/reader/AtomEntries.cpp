#include "reader/AtomEntries.h"

#include "core/HtmlText.h"
#include "reader/FeedItems.h"

#include <QUrl>

namespace AtomEntries {

namespace {

using namespace FeedItems::Namespaces;

// The names of one version of Atom, read once.
struct Names {
    explicit Names(QStringView ns)
        : entry(ns, u"entry")
        , title(ns, u"title")
        , link(ns, u"link")
        , content(ns, u"content")
        , summary(ns, u"summary")
        , published(ns, ns == Atom03 ? u"issued" : u"published")
        , updated(ns, ns == Atom03 ? u"modified" : u"updated")
        , id(ns, u"id")
        , author(ns, u"author")
        , name(ns, u"name")
    {
    }
    XmlName entry, title, link, content, summary, published, updated, id, author, name;
};

const Names& namesOf(bool atom03)
{
    static const Names v10(Atom10);
    static const Names v03(Atom03);
    return atom03 ? v03 : v10;
}

bool isAtom03(const XmlNode& entry)
{
    return !entry.hasName(namesOf(false).entry);
}

// A text as Atom writes it: plain text, or markup to be shown as such.
struct Text {
    QString value;
    bool markup = false;

    QString plain() const { return markup ? HtmlText::visibleText(value) : value; }
    QString asMarkup() const { return markup ? value : value.toHtmlEscaped(); }
};

bool isHtmlType(const QString& mediaType)
{
    return mediaType == QLatin1StringView("text/html") ||
           mediaType == QLatin1StringView("application/xhtml+xml");
}

// The XHTML inside the element: the content of its div, or of the element when it has none.
QString xhtmlOf(const XmlNode& element)
{
    static const XmlName div(u"http://www.w3.org/1999/xhtml", u"div");
    const XmlNode inner = element.firstChild(div);
    return (inner.isNull() ? element : inner).innerMarkup();
}

Text textOf(const XmlNode& element, bool atom03)
{
    if (element.isNull())
        return {};
    const QString type = element.attribute(QStringLiteral("type")).trimmed().toLower();
    if (atom03) {
        // Atom 0.3: a media type (text/plain by default) and a mode (xml by default).
        const QString mode = element.attribute(QStringLiteral("mode")).trimmed().toLower();
        const bool html = isHtmlType(type);
        if (mode == QLatin1StringView("base64"))
            return {QString::fromUtf8(QByteArray::fromBase64(element.text().toLatin1())), html};
        if (mode == QLatin1StringView("escaped"))
            return {element.text(), html};
        if (html)
            return {xhtmlOf(element), true};
        return {element.text(), false};
    }
    if (type.isEmpty() || type == QLatin1StringView("text"))
        return {element.text(), false};
    if (type == QLatin1StringView("html"))
        return {element.text(), true};
    if (type == QLatin1StringView("xhtml"))
        return {xhtmlOf(element), true};
    // Content of a media type: text inline, HTML escaped, XHTML as XML; anything else (in
    // base64, or out of line at its src) is nothing the page can show.
    if (type == QLatin1StringView("text/html"))
        return {element.text(), true};
    if (type == QLatin1StringView("application/xhtml+xml"))
        return {element.innerMarkup(), true};
    if (type.startsWith(QLatin1StringView("text/")))
        return {element.text(), false};
    return {};
}

// Whether an address is an http or https one that QUrl gives back as it is, resolved against
// any base: a scheme and host in lower case, no port, user or percent sign, no dot segment in its
// path, and no character that QUrl would write another way. Nearly every link of a feed is one,
// and reading an address is dear.
bool isPlainWebAddress(QStringView href)
{
    qsizetype at = 0;
    if (href.startsWith(u"https://"))
        at = 8;
    else if (href.startsWith(u"http://"))
        at = 7;
    else
        return false;
    const auto isLowerOrDigit = [](char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
    };
    // The host: labels of letters and digits, a hyphen within them, the last starting with a
    // letter (QUrl reads a host of numbers as an IPv4 address, and writes it its own way).
    char16_t before = u'.';
    qsizetype lastLabel = at;
    for (; at < href.size(); ++at) {
        const char16_t c = href[at].unicode();
        if (c == u'/' || c == u'?' || c == u'#')
            break;
        if (!isLowerOrDigit(c) && !((c == u'.' || c == u'-') && isLowerOrDigit(before)))
            return false;
        if (c == u'.' && href.size() > at + 1 && href[at + 1] == u'-')
            return false;
        if (c == u'.')
            lastLabel = at + 1;
        before = c;
    }
    if (!isLowerOrDigit(before) || href[lastLabel] < u'a' || href[lastLabel] > u'z')
        return false;
    // The path, the query and the fragment: characters that stand as they are, one fragment at
    // most, and no segment of the path "." or "..".
    const QStringView rest = href.sliced(at);
    for (const QChar ch : rest) {
        const char16_t c = ch.unicode();
        const bool plain = isLowerOrDigit(c) || (c >= u'A' && c <= u'Z') || c == u'-' ||
                           c == u'.' || c == u'_' || c == u'~' || c == u'/' || c == u'?' ||
                           c == u'=' || c == u'&' || c == u';' || c == u',' || c == u'+' ||
                           c == u'#';
        if (!plain)
            return false;
    }
    if (rest.count(u'#') > 1)
        return false;
    qsizetype pathEnd = 0;
    while (pathEnd < rest.size() && rest[pathEnd] != u'?' && rest[pathEnd] != u'#')
        ++pathEnd;
    const QStringView path = rest.first(pathEnd);
    return !path.contains(u"/./") && !path.contains(u"/../") && !path.endsWith(u"/.") &&
           !path.endsWith(u"/..");
}

QString hrefOf(const XmlNode& link)
{
    const QString href = link.attribute(QStringLiteral("href")).trimmed();
    if (isPlainWebAddress(href))
        return href;
    const QString base = link.baseAddress();
    if (base.isEmpty())
        return href;
    // The entries of a feed nearly always share one base: it is read as an address once.
    thread_local QString lastBase;
    thread_local QUrl lastBaseUrl;
    if (base != lastBase) {
        lastBase = base;
        lastBaseUrl = QUrl(base);
    }
    return lastBaseUrl.resolved(QUrl(href)).toString(QUrl::FullyEncoded);
}

// The first link whose rel is `rel` (an absent rel counts as "alternate").
XmlNode firstLink(const XmlNode& entry, const Names& names, QLatin1StringView rel)
{
    XmlNode found;
    entry.forEachChild([&](const XmlNode& child) {
        if (!child.hasName(names.link))
            return true;
        const QString linkRel = child.attribute(QStringLiteral("rel")).trimmed();
        if (linkRel.isEmpty() ? rel == QLatin1StringView("alternate") : linkRel == rel)
            found = child;
        return found.isNull();
    });
    return found;
}

QString linkOf(const XmlNode& entry, const Names& names)
{
    const XmlNode link = firstLink(entry, names, QLatin1StringView("alternate"));
    return link.isNull() ? QString() : hrefOf(link);
}

} // namespace

QString id(const XmlNode& entry)
{
    return entry.firstChild(namesOf(isAtom03(entry)).id).text();
}

QString author(const XmlNode& entry)
{
    const Names& names = namesOf(isAtom03(entry));
    return entry.firstChild(names.author).firstChild(names.name).text();
}

Enclosure enclosure(const XmlNode& entry)
{
    const XmlNode link = firstLink(entry, namesOf(isAtom03(entry)), QLatin1StringView("enclosure"));
    if (link.isNull())
        return {};
    bool known = false;
    const qint64 length = link.attribute(QStringLiteral("length")).trimmed().toLongLong(&known);
    return {hrefOf(link), link.attribute(QStringLiteral("type")).trimmed(), known ? length : -1};
}

bool isEntry(const XmlNode& item)
{
    return item.hasName(namesOf(false).entry) || item.hasName(namesOf(true).entry);
}

QString title(const XmlNode& entry)
{
    const bool atom03 = isAtom03(entry);
    return textOf(entry.firstChild(namesOf(atom03).title), atom03).plain();
}

ItemFields fieldsOf(const XmlNode& entry)
{
    const bool atom03 = isAtom03(entry);
    const Names& names = namesOf(atom03);
    ItemFields f;
    f.title = title(entry).toHtmlEscaped();
    f.link = linkOf(entry, names);
    XmlNode date = entry.firstChild(names.published);
    if (date.isNull())
        date = entry.firstChild(names.updated);
    f.published = date.isNull() ? QStringLiteral("No Information") : date.text().toHtmlEscaped();
    Text description = textOf(entry.firstChild(names.content), atom03);
    if (description.value.isEmpty())
        description = textOf(entry.firstChild(names.summary), atom03);
    f.description = description.asMarkup();
    return f;
}

} // namespace AtomEntries
