#include "core/HtmlCleaner.h"

#include <QByteArray>
#include <QSet>
#include <QStringList>

#include <libxml/globals.h>
#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <memory>

namespace HtmlCleaner {

namespace {

enum class Treatment { Keep, Remove, Unwrap };

Treatment treatmentOf(const QString& element)
{
    // What runs code or pulls in other documents goes with its content, and so does what the
    // reader's page already has (head tags, style sheets that would restyle it) and what only
    // a script could use (templates, form controls).
    static const QSet<QString> removed{
        QStringLiteral("script"),   QStringLiteral("style"),    QStringLiteral("link"),
        QStringLiteral("meta"),     QStringLiteral("base"),     QStringLiteral("title"),
        QStringLiteral("head"),     QStringLiteral("template"), QStringLiteral("iframe"),
        QStringLiteral("frame"),    QStringLiteral("frameset"), QStringLiteral("noframes"),
        QStringLiteral("object"),   QStringLiteral("embed"),    QStringLiteral("applet"),
        QStringLiteral("param"),    QStringLiteral("portal"),   QStringLiteral("input"),
        QStringLiteral("button"),   QStringLiteral("select"),   QStringLiteral("textarea"),
        QStringLiteral("datalist"), QStringLiteral("keygen"),
    };
    if (removed.contains(element))
        return Treatment::Remove;
    // Some sites wrap the whole page in one form; its text stays, the form goes.
    if (element == QLatin1StringView("form"))
        return Treatment::Unwrap;
    return Treatment::Keep;
}

// Elements that never have content. The parser knows HTML 4's; for the newer ones (embed,
// source, track, wbr) it takes what follows as their content.
bool isVoid(const QString& element)
{
    static const QSet<QString> names{
        QStringLiteral("area"),   QStringLiteral("base"),  QStringLiteral("br"),
        QStringLiteral("col"),    QStringLiteral("embed"), QStringLiteral("hr"),
        QStringLiteral("img"),    QStringLiteral("input"), QStringLiteral("keygen"),
        QStringLiteral("link"),   QStringLiteral("meta"),  QStringLiteral("param"),
        QStringLiteral("source"), QStringLiteral("track"), QStringLiteral("wbr"),
    };
    return names.contains(element);
}

// Attributes that hold one address.
bool holdsAddress(const QString& attribute)
{
    static const QSet<QString> names{
        QStringLiteral("href"),       QStringLiteral("src"),      QStringLiteral("action"),
        QStringLiteral("formaction"), QStringLiteral("poster"),   QStringLiteral("cite"),
        QStringLiteral("background"), QStringLiteral("longdesc"), QStringLiteral("data"),
        QStringLiteral("codebase"),   QStringLiteral("lowsrc"),   QStringLiteral("dynsrc"),
        QStringLiteral("manifest"),   QStringLiteral("icon"),     QStringLiteral("profile"),
        QStringLiteral("classid"),    QStringLiteral("archive"),
    };
    return names.contains(attribute) || attribute.endsWith(QLatin1StringView(":href"));
}

// An address as a browser reads it: without the spaces and control characters around it, and
// without tabs and line ends anywhere ("java\tscript:" is "javascript:").
QString normalisedAddress(const QString& value)
{
    QString address;
    address.reserve(value.size());
    for (const QChar c : value)
        if (c != u'\t' && c != u'\n' && c != u'\r')
            address += c;
    qsizetype start = 0;
    qsizetype end = address.size();
    while (start < end && address.at(start).unicode() <= 0x20)
        ++start;
    while (end > start && address.at(end - 1).unicode() <= 0x20)
        --end;
    return address.mid(start, end - start);
}

bool isScriptAddress(const QString& value)
{
    const QString address = normalisedAddress(value);
    return address.startsWith(QLatin1StringView("javascript:"), Qt::CaseInsensitive) ||
           address.startsWith(QLatin1StringView("vbscript:"), Qt::CaseInsensitive);
}

enum class Use { Link, Picture, Other };

// The absolute address that stays in the page, or nothing when the address may not.
QString keptAddress(const QString& value, const QUrl& base, Use use)
{
    const QString address = normalisedAddress(value);
    // A picture drawn from data may stay; an SVG one is a document of its own and does not.
    if (use == Use::Picture &&
        address.startsWith(QLatin1StringView("data:image/"), Qt::CaseInsensitive))
        return address.startsWith(QLatin1StringView("data:image/svg"), Qt::CaseInsensitive)
                   ? QString()
                   : address;
    const QUrl relative(address, QUrl::TolerantMode);
    if (!relative.isValid())
        return {};
    const QUrl absolute = base.resolved(relative);
    const QString scheme = absolute.scheme().toLower();
    const bool web = scheme == QLatin1StringView("http") || scheme == QLatin1StringView("https");
    if (web && !absolute.host().isEmpty())
        return absolute.toString(QUrl::FullyEncoded);
    if (use == Use::Link && scheme == QLatin1StringView("mailto"))
        return absolute.toString(QUrl::FullyEncoded);
    return {};
}

// A srcset ("a.jpg 1x, b.jpg 2x") with each address made absolute; candidates whose address
// may not stay are left out.
QString keptSourceSet(const QString& value, const QUrl& base)
{
    QStringList kept;
    qsizetype at = 0;
    const qsizetype size = value.size();
    const auto isSpace = [](QChar c) { return c.unicode() <= 0x20; };
    while (at < size) {
        while (at < size && (isSpace(value.at(at)) || value.at(at) == u','))
            ++at;
        qsizetype end = at;
        while (end < size && !isSpace(value.at(end)))
            ++end;
        QString address = value.mid(at, end - at);
        qsizetype descriptorEnd = end;
        if (address.endsWith(u',')) {
            while (address.endsWith(u','))
                address.chop(1);
        } else {
            while (descriptorEnd < size && value.at(descriptorEnd) != u',')
                ++descriptorEnd;
        }
        const QString descriptor = value.mid(end, descriptorEnd - end).trimmed();
        at = descriptorEnd;
        if (address.isEmpty())
            continue;
        const QString absolute = keptAddress(address, base, Use::Picture);
        if (!absolute.isEmpty())
            kept << (descriptor.isEmpty() ? absolute : absolute + u' ' + descriptor);
    }
    return kept.join(QStringLiteral(", "));
}

QString textOf(const xmlChar* text)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(text));
}

QString attributeValue(xmlAttr* attribute)
{
    xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNode*>(attribute));
    const QString text = value ? textOf(value) : QString();
    xmlFree(value);
    return text;
}

void cleanAttributes(xmlNode* element, const QString& elementName, const QUrl& base)
{
    const bool picture =
        elementName == QLatin1StringView("img") || elementName == QLatin1StringView("source");
    const bool link =
        elementName == QLatin1StringView("a") || elementName == QLatin1StringView("area");
    xmlAttr* attribute = element->properties;
    while (attribute) {
        xmlAttr* next = attribute->next;
        const QString name = textOf(attribute->name).toLower();
        const QString value = attributeValue(attribute);
        if (name.startsWith(QLatin1StringView("on")) || name == QLatin1StringView("ping") ||
            name == QLatin1StringView("srcdoc") || isScriptAddress(value)) {
            xmlRemoveProp(attribute);
        } else if (name == QLatin1StringView("srcset")) {
            const QString kept = keptSourceSet(value, base);
            if (kept.isEmpty())
                xmlRemoveProp(attribute);
            else
                xmlSetProp(element, attribute->name,
                           reinterpret_cast<const xmlChar*>(kept.toUtf8().constData()));
        } else if (holdsAddress(name)) {
            const Use use = link && name == QLatin1StringView("href")     ? Use::Link
                            : picture && name == QLatin1StringView("src") ? Use::Picture
                                                                          : Use::Other;
            const QString kept = keptAddress(value, base, use);
            if (kept.isEmpty())
                xmlRemoveProp(attribute);
            else
                xmlSetProp(element, attribute->name,
                           reinterpret_cast<const xmlChar*>(kept.toUtf8().constData()));
        }
        attribute = next;
    }
}

// The node after `node` in document order when its subtree is skipped, within `top`.
xmlNode* nextOutside(xmlNode* node, const xmlNode* top)
{
    while (node && node != top) {
        if (node->next)
            return node->next;
        node = node->parent;
    }
    return nullptr;
}

void removeNode(xmlNode* node)
{
    xmlUnlinkNode(node);
    xmlFreeNode(node);
}

// Walks the tree without recursion: a page may nest as deep as the parser lets it.
void cleanTree(xmlNode* top, const QUrl& base)
{
    xmlNode* node = top->children;
    while (node) {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            node = nextOutside(node, top);
            continue;
        }
        if (node->type != XML_ELEMENT_NODE) {
            xmlNode* next = nextOutside(node, top);
            removeNode(node);
            node = next;
            continue;
        }
        const QString name = textOf(node->name).toLower();
        if (isVoid(name)) {
            // What the parser put inside follows the element, as a browser reads it.
            while (xmlNode* child = node->last) {
                xmlUnlinkNode(child);
                xmlAddNextSibling(node, child);
            }
        }
        switch (treatmentOf(name)) {
        case Treatment::Remove: {
            xmlNode* next = nextOutside(node, top);
            removeNode(node);
            node = next;
            continue;
        }
        case Treatment::Unwrap: {
            xmlNode* first = node->children;
            while (xmlNode* child = node->children) {
                xmlUnlinkNode(child);
                xmlAddPrevSibling(node, child);
            }
            xmlNode* next = first ? first : nextOutside(node, top);
            removeNode(node);
            node = next;
            continue;
        }
        case Treatment::Keep:
            break;
        }
        cleanAttributes(node, name, base);
        node = node->children ? node->children : nextOutside(node, top);
    }
}

xmlNode* childElement(xmlNode* parent, const char* name)
{
    for (xmlNode* child = parent ? parent->children : nullptr; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE &&
            xmlStrcasecmp(child->name, reinterpret_cast<const xmlChar*>(name)) == 0)
            return child;
    return nullptr;
}

void ignoreGenericError(void*, const char*, ...) {}

struct DocumentFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

} // namespace

QString cleanFragment(const QString& html, const QUrl& base)
{
    // The markup goes inside a body of a page that says it is UTF-8, so that a fragment and a
    // whole page both come out as the body's content.
    const QByteArray page = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                            "charset=utf-8\"></head><body>" +
                            html.toUtf8() + "</body></html>";
    // Errors that belong to no parser would otherwise go to stderr.
    const xmlGenericErrorFunc oldHandler = xmlGenericError;
    void* const oldContext = xmlGenericErrorContext;
    xmlSetGenericErrorFunc(nullptr, ignoreGenericError);
    const std::unique_ptr<xmlDoc, DocumentFree> doc(
        htmlReadMemory(page.constData(), int(page.size()), nullptr, "UTF-8",
                       HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR |
                           HTML_PARSE_NOWARNING | HTML_PARSE_NODEFDTD));
    xmlSetGenericErrorFunc(oldContext, oldHandler);
    xmlNode* body = childElement(xmlDocGetRootElement(doc.get()), "body");
    if (!body)
        return {};
    cleanTree(body, base);

    const std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buffer(xmlBufferCreate(),
                                                                      &xmlBufferFree);
    xmlOutputBuffer* out = xmlOutputBufferCreateBuffer(buffer.get(), nullptr);
    for (xmlNode* child = body->children; child; child = child->next)
        htmlNodeDumpFormatOutput(out, doc.get(), child, "UTF-8", 0);
    xmlOutputBufferClose(out);
    return QString::fromUtf8(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                             xmlBufferLength(buffer.get()));
}

} // namespace HtmlCleaner
