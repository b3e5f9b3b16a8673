#include "core/XmlDocument.h"

#include "core/DocumentLoader.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Every external entity, DTD or schema that a document names is refused: a feed must not make
// the reader fetch an address or read a local file.
xmlParserInputPtr refuseExternalEntity(const char*, const char*, xmlParserCtxtPtr)
{
    return nullptr;
}

void ignoreGenericError(void*, const char*, ...) {}

void initLibxml()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(refuseExternalEntity);
        xmlSetGenericErrorFunc(nullptr, ignoreGenericError);
    });
}

} // namespace

namespace XmlPathDetail {

struct Step {
    QByteArray prefix; // empty when the name has none
    QByteArray local;
};

struct Alternative {
    std::vector<Step> steps;
};

// The parsed form of a path such as "pubDate|dc:date" or "rss/channel/item".
struct Compiled {
    std::vector<Alternative> alternatives;
    std::vector<size_t> all; // the indexes of every alternative

    explicit Compiled(QStringView text)
    {
        for (QStringView alt : text.split(u'|')) {
            Alternative a;
            for (QStringView name : alt.trimmed().split(u'/')) {
                const QByteArray utf8 = name.trimmed().toUtf8();
                const int colon = utf8.indexOf(':');
                a.steps.push_back(colon < 0 ? Step{{}, utf8}
                                            : Step{utf8.left(colon), utf8.mid(colon + 1)});
            }
            all.push_back(alternatives.size());
            alternatives.push_back(std::move(a));
        }
    }
};

} // namespace XmlPathDetail

namespace {

using XmlPathDetail::Compiled;
using XmlPathDetail::Step;

bool nameMatches(const xmlNode* node, const Step& step)
{
    if (std::strcmp(reinterpret_cast<const char*>(node->name), step.local.constData()) != 0)
        return false;
    const char* prefix =
        node->ns && node->ns->prefix ? reinterpret_cast<const char*>(node->ns->prefix) : nullptr;
    if (step.prefix.isEmpty())
        return prefix == nullptr;
    return prefix && step.prefix == prefix;
}

// Walks the children of `parent` down to the path's depth in document order (pre-order), so
// matches come out in document order and each element at most once. `alive` holds the
// alternatives whose steps matched the chain from the starting point to `parent`.
template <typename OnMatch>
bool walk(const xmlNode* parent, const Compiled& path, const std::vector<size_t>& alive,
          size_t depth, OnMatch& onMatch)
{
    std::vector<size_t> next;
    for (xmlNode* child = parent->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        next.clear();
        bool selected = false;
        bool deeper = false;
        for (size_t a : alive) {
            const auto& steps = path.alternatives[a].steps;
            if (!nameMatches(child, steps[depth]))
                continue;
            if (steps.size() == depth + 1) {
                selected = true;
            } else {
                next.push_back(a);
                deeper = true;
            }
        }
        if (selected && !onMatch(child))
            return false;
        if (deeper && !walk(child, path, next, depth + 1, onMatch))
            return false;
    }
    return true;
}

template <typename OnMatch> void select(const xmlNode* start, const Compiled& path, OnMatch onMatch)
{
    if (start)
        walk(start, path, path.all, 0, onMatch);
}

bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

void appendText(const xmlNode* node, std::string& out)
{
    // Iterative pre-order walk: deeply nested content must not exhaust the stack.
    const xmlNode* cur = node->children;
    while (cur) {
        if ((cur->type == XML_TEXT_NODE || cur->type == XML_CDATA_SECTION_NODE) && cur->content)
            out += reinterpret_cast<const char*>(cur->content);
        if (cur->type == XML_ELEMENT_NODE && cur->children) {
            cur = cur->children;
            continue;
        }
        while (cur && !cur->next) {
            cur = cur->parent;
            if (cur == node)
                cur = nullptr;
        }
        if (cur)
            cur = cur->next;
    }
}

} // namespace

XmlPath::XmlPath(QStringView text)
    : m_compiled(std::make_shared<const Compiled>(text))
{
}

XmlNodeList XmlNode::selectNodes(const XmlPath& path) const
{
    XmlNodeList result;
    select(m_node, *path.m_compiled, [&](xmlNode* n) {
        result.append(XmlNode(m_doc, n));
        return true;
    });
    return result;
}

XmlNode XmlNode::selectSingleNode(const XmlPath& path) const
{
    XmlNode found;
    select(m_node, *path.m_compiled, [&](xmlNode* n) {
        found = XmlNode(m_doc, n);
        return false;
    });
    return found;
}

QString XmlNode::text() const
{
    if (!m_node)
        return {};
    std::string out;
    if (m_node->type == XML_TEXT_NODE || m_node->type == XML_CDATA_SECTION_NODE) {
        if (m_node->content)
            out = reinterpret_cast<const char*>(m_node->content);
    } else {
        appendText(m_node, out);
    }
    size_t begin = 0;
    size_t end = out.size();
    while (begin < end && isXmlSpace(out[begin]))
        ++begin;
    while (end > begin && isXmlSpace(out[end - 1]))
        --end;
    return QString::fromUtf8(out.data() + begin, qsizetype(end - begin));
}

QString XmlNode::name() const
{
    if (!m_node || !m_node->name)
        return {};
    QString local = QString::fromUtf8(reinterpret_cast<const char*>(m_node->name));
    if (m_node->ns && m_node->ns->prefix)
        return QString::fromUtf8(reinterpret_cast<const char*>(m_node->ns->prefix)) + u':' + local;
    return local;
}

bool XmlDocument::load(const QString& address, DocumentLoader& loader)
{
    m_doc.reset();
    const FetchResult fetched = loader.fetch(address);
    if (!fetched.ok) {
        m_error = fetched.error;
        return false;
    }
    return loadXml(fetched.body, address);
}

bool XmlDocument::loadXml(const QByteArray& bytes, const QString& baseAddress)
{
    initLibxml();
    m_doc.reset();
    m_error.clear();

    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) {
        m_error = QStringLiteral("out of memory");
        return false;
    }
    // NOENT substitutes internal entities while parsing, where libxml2 checks their expansion
    // against its limits; external ones go to refuseExternalEntity. No DTD is loaded.
    const int options = XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOERROR |
                        XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
    const QByteArray url = baseAddress.toUtf8();
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, bytes.constData(), int(bytes.size()),
                                      url.isEmpty() ? nullptr : url.constData(), nullptr, options);
    if (doc && !ctxt->wellFormed) {
        xmlFreeDoc(doc);
        doc = nullptr;
    }
    if (!doc) {
        const xmlError* err = xmlCtxtGetLastError(ctxt);
        m_error = err && err->message ? QStringLiteral("not well-formed XML (line %1): %2")
                                            .arg(err->line)
                                            .arg(QString::fromUtf8(err->message).trimmed())
                                      : QStringLiteral("not well-formed XML");
        if (bytes.isEmpty())
            m_error = QStringLiteral("the document is empty");
    }
    xmlFreeParserCtxt(ctxt);
    if (!doc)
        return false;
    m_doc = std::shared_ptr<_xmlDoc>(doc, xmlFreeDoc);
    return true;
}

XmlNode XmlDocument::documentNode() const
{
    return m_doc ? XmlNode(m_doc, reinterpret_cast<xmlNode*>(m_doc.get())) : XmlNode();
}

XmlNodeList XmlDocument::selectNodes(const XmlPath& path) const
{
    return documentNode().selectNodes(path);
}

XmlNode XmlDocument::selectSingleNode(const XmlPath& path) const
{
    return documentNode().selectSingleNode(path);
}

QString XmlNode::attribute(const QString& name) const
{
    if (!m_node || m_node->type != XML_ELEMENT_NODE)
        return {};
    const QByteArray wanted = name.toUtf8();
    for (xmlAttr* a = m_node->properties; a; a = a->next) {
        QByteArray written(reinterpret_cast<const char*>(a->name));
        if (a->ns && a->ns->prefix)
            written.prepend(QByteArray(reinterpret_cast<const char*>(a->ns->prefix)) + ':');
        if (written != wanted)
            continue;
        xmlChar* value = xmlNodeListGetString(m_node->doc, a->children, 1);
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(value));
        xmlFree(value);
        return text;
    }
    return {};
}
