#include "core/XmlDocument.h"

#include "core/ArrivingBytes.h"
#include "core/Background.h"
#include "core/DocumentLoader.h"
#include "core/ReadingBudget.h"
#include "core/XmlRepair.h"

#include <QHash>
#include <QUrl>

#include <libxml/entities.h>
#include <libxml/globals.h>
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Makes the nodes a parse offers to its sink (XmlNode's constructor is private).
class XmlElementSinkCall {
public:
    static XmlNode node(const std::shared_ptr<_xmlDoc>& doc, xmlNodePtr element)
    {
        return XmlNode(doc, element);
    }
};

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
    });
}

// libxml2 keeps its generic error handler per thread; errors that belong to no parser (an
// encoding that breaks off, say) would otherwise go to stderr on a fresh worker thread.
class QuietGenericErrors {
public:
    QuietGenericErrors()
        : m_function(xmlGenericError)
        , m_context(xmlGenericErrorContext)
    {
        xmlSetGenericErrorFunc(nullptr, ignoreGenericError);
    }
    ~QuietGenericErrors() { xmlSetGenericErrorFunc(m_context, m_function); }
    QuietGenericErrors(const QuietGenericErrors&) = delete;
    QuietGenericErrors& operator=(const QuietGenericErrors&) = delete;

private:
    xmlGenericErrorFunc m_function;
    void* m_context;
};

// Entity references inside entities nest at most this deep; libxml2 refuses deeper ones.
constexpr int MaxEntityDepth = 64;

// A page read for its feed links keeps this many <link rel="alternate"> at most: real pages
// name a few, one per language or format.
constexpr int MaxPageLinks = 1000;

const xmlEntity* entityOf(const xmlNode* reference)
{
    const xmlNode* target = reference->children;
    return target && target->type == XML_ENTITY_DECL ? reinterpret_cast<const xmlEntity*>(target)
                                                     : nullptr;
}

// Walks the subtree below `parent` in document order with each entity reference replaced by the
// entity's content. `visit(node)` sees every other node and says whether to go below it
// (true) or not; the walk never recurses, so deep content cannot exhaust the stack. It ends
// early once `done` is set.
template <typename Visit>
void walkContent(const xmlNode* parent, Visit visit, const bool* done = nullptr)
{
    struct Resume {
        const xmlNode* next; // where to go on once a subtree is done
        bool leavesEntity;   // whether that subtree was an entity's content
    };
    std::vector<Resume> resume;
    int entityDepth = 0;
    const xmlNode* cur = parent->children;
    for (;;) {
        if (done && *done)
            return;
        while (!cur) {
            if (resume.empty())
                return;
            cur = resume.back().next;
            entityDepth -= resume.back().leavesEntity ? 1 : 0;
            resume.pop_back();
        }
        if (cur->type == XML_ENTITY_REF_NODE) {
            const xmlEntity* entity = entityOf(cur);
            if (entity && entity->children && entityDepth < MaxEntityDepth) {
                resume.push_back({cur->next, true});
                ++entityDepth;
                cur = entity->children;
                continue;
            }
        } else if (visit(cur) && cur->type == XML_ELEMENT_NODE && cur->children) {
            resume.push_back({cur->next, false});
            cur = cur->children;
            continue;
        }
        cur = cur->next;
    }
}

// ---- Bounded parsing ----
//
// The parse pulls the document through a read callback a few kilobytes at a time. Between
// reads, and every so many SAX events, it checks the limits. libxml2 itself offers no hook while
// it reads one start tag, and its duplicate check on a start tag's attributes is quadratic, so
// the read callback also looks at how far the parser's attribute table has grown: a tag with
// far more attributes than allowed is cut off while it is still being read, and the exact
// count is checked when the element starts.

// The most attributes on one start tag in the replacement text of an entity. The content of
// comments, CDATA sections and processing instructions is skipped; anything else that looks
// like a tag counts, which can only count too many.
int mostAttributesPerTag(const char* text)
{
    int most = 0;
    for (const char* p = text; *p; ++p) {
        if (*p != '<')
            continue;
        const auto skipPast = [&](const char* end) {
            const char* found = std::strstr(p, end);
            p = found ? found + std::strlen(end) - 1 : p + std::strlen(p) - 1;
        };
        if (std::strncmp(p, "<!--", 4) == 0) {
            skipPast("-->");
            continue;
        }
        if (std::strncmp(p, "<![CDATA[", 9) == 0) {
            skipPast("]]>");
            continue;
        }
        if (p[1] == '?') {
            skipPast("?>");
            continue;
        }
        int count = 0;
        char quote = 0;
        for (++p; *p; ++p) {
            if (quote) {
                if (*p == quote)
                    quote = 0;
            } else if (*p == '"' || *p == '\'') {
                quote = *p;
            } else if (*p == '=') {
                most = std::max(most, ++count);
            } else if (*p == '>') {
                break;
            }
        }
        if (!*p)
            break;
    }
    return most;
}

class BoundedParse {
public:
    enum class Mode {
        Strict,    // a well-formed XML document or nothing
        Recover,   // XML, with libxml2's recovery from what is not well-formed
        Html,      // HTML, with libxml2's HTML parser
        HtmlLinks, // the same, keeping only what finding a page's feed needs
    };

    // Reads bytes, or, for Mode::Recover, what repair makes of them.
    BoundedParse(const QByteArray& bytes, const XmlLimits& limits, ReadingBudget& budget,
                 Mode mode = Mode::Strict, XmlRepair* repair = nullptr)
        : m_bytes(bytes)
        , m_repair(repair)
        , m_mode(mode)
        , m_limits(limits)
        , m_budget(budget)
        , m_entityAllowance(qint64(limits.entityAmplification) * bytes.size() + 64 * 1024)
    {
    }
    // Reads the bytes as they arrive (a strict reading only).
    BoundedParse(ArrivingBytes& arriving, const XmlLimits& limits, ReadingBudget& budget)
        : BoundedParse(noBytes(), limits, budget)
    {
        m_arriving = &arriving;
    }

    // The document, or null with the reason in `error`.
    xmlDocPtr run(const QString& baseAddress, QString& error);
    // Offers the elements of the second and third level to `sink` as they close (see
    // XmlElementSink).
    void setSink(XmlElementSink* sink) { m_sink = sink; }
    // Whether the reason of a failed run is a limit, not the content.
    bool refused() const { return !m_refusal.isEmpty() || m_overExpansion; }

private:
    static const QByteArray& noBytes()
    {
        static const QByteArray none;
        return none;
    }
    static BoundedParse* current() { return s_current; }
    // Whether the document had no bytes at all.
    bool empty() const { return m_arriving ? m_read == 0 : m_bytes.isEmpty(); }
    // The entities' allowance is a share of the document's size: a document read as it arrives
    // waits for its whole size at its first entity declaration. False when it will not come.
    bool knowWholeSize(void* ctx);
    static int read(void* context, char* buffer, int length);

    static void startElement(void* ctx, const xmlChar* localname, const xmlChar* prefix,
                             const xmlChar* uri, int namespaceCount, const xmlChar** namespaces,
                             int attributeCount, int defaultedCount, const xmlChar** attributes);
    static void endElement(void* ctx, const xmlChar* localname, const xmlChar* prefix,
                           const xmlChar* uri);
    static void startHtmlElement(void* ctx, const xmlChar* name, const xmlChar** attributes);
    static void endHtmlElement(void* ctx, const xmlChar* name);
    static void characters(void* ctx, const xmlChar* text, int length);
    static void ignorableWhitespace(void* ctx, const xmlChar* text, int length);
    static void cdataBlock(void* ctx, const xmlChar* text, int length);
    static void comment(void* ctx, const xmlChar* text);
    static void processingInstruction(void* ctx, const xmlChar* target, const xmlChar* data);
    static void reference(void* ctx, const xmlChar* name);
    static void entityDecl(void* ctx, const xmlChar* name, int type, const xmlChar* publicId,
                           const xmlChar* systemId, xmlChar* content);
    static void attributeDecl(void* ctx, const xmlChar* element, const xmlChar* name, int type,
                              int def, const xmlChar* defaultValue, xmlEnumerationPtr tree);
    static void keepFirstError(void* ctx, xmlErrorPtr error);

    // False when the parse is to stop: a limit was passed now or before. `ctx` is the parser
    // context of the event (an entity's content has one of its own) and is stopped then.
    bool goOn(void* ctx);
    // What an element of a page read for its links is to the tree kept (Mode::HtmlLinks).
    enum class PagePart { None, Html, HeadOrBody, Link };
    PagePart pagePart(const xmlChar* name, const xmlChar** attributes) const;
    bool overTime();
    void refuse(const QString& why, void* ctx);
    void offer(xmlNodePtr element);
    // What the sink answered for `element`: the number it took it as (see
    // XmlNode::takenIndex()), or -1.
    void taken(xmlNodePtr element, int index);
    // Text within an element read flat: its children's (see XmlFlatContent). A run of text
    // that one text node would hold is held to libxml2's length for a text node.
    void flatText(void* ctx, const xmlChar* text, int length)
    {
        if (m_flatDepth < 2)
            return;
        m_flatRun += length;
        if (m_flatRun > XML_MAX_TEXT_LENGTH) {
            refuse(QStringLiteral("the document holds a text longer than 10 MB"), ctx);
            return;
        }
        m_flat.appendText(reinterpret_cast<const char*>(text), size_t(length));
    }
    // The element started now, with its start tag's name, is read flat (see
    // XmlElementSink::takesFlat()).
    bool readsFlat(void* ctx, xmlNodePtr element, const xmlChar* localname, const xmlChar* prefix,
                   const xmlChar* uri);
    // A child element starts within an element read flat.
    void startFlatChild(const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                        int attributeCount, const xmlChar** attributes);
    // The node the sink is given for `element`.
    XmlNode sinkNode(xmlNodePtr element);
    qint64 expandedSize(const xmlEntity* entity, int depth);
    static void keepContent(xmlEntity* entity);

    const QByteArray& m_bytes;
    ArrivingBytes* m_arriving = nullptr;
    XmlRepair* m_repair;
    qsizetype m_read = 0;
    Mode m_mode;
    XmlLimits m_limits;
    ReadingBudget& m_budget;
    qint64 m_entityAllowance;
    qint64 m_entityText = 0;
    quint32 m_events = 0;
    xmlParserCtxtPtr m_ctxt = nullptr;
    xmlSAXHandler m_sax{}; // libxml2's own tree builder, which the events go on to
    QString m_refusal;
    // The parser's first error: libxml2 reads on after some, and its last is not the cause.
    QString m_firstError;
    bool m_overExpansion = false; // libxml2 refused an entity
    QHash<const xmlEntity*, qint64> m_expanded;
    QHash<QByteArray, int> m_declaredAttributes;
    std::vector<PagePart> m_open; // the elements open, in Mode::HtmlLinks
    int m_links = 0;
    XmlElementSink* m_sink = nullptr;
    // The document being built, for the nodes offered to the sink: the parse owns it.
    std::shared_ptr<_xmlDoc> m_borrowed;
    xmlNodePtr m_root = nullptr; // the first element: no entity's content comes before it
    // An element read flat: 1 while its own content is read, more within its children.
    int m_flatDepth = 0;
    qint64 m_flatRun = 0; // the text since the last tag, comment or instruction within it
    XmlFlatContent m_flat;

    static thread_local BoundedParse* s_current;
};

thread_local BoundedParse* BoundedParse::s_current = nullptr;

bool BoundedParse::overTime()
{
    if (m_budget.check())
        return false;
    if (m_refusal.isEmpty())
        m_refusal = m_budget.why();
    return true;
}

void BoundedParse::refuse(const QString& why, void* ctx)
{
    if (m_refusal.isEmpty())
        m_refusal = why;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
}

bool BoundedParse::goOn(void* ctx)
{
    if (m_refusal.isEmpty() && (++m_events % 32 == 0))
        overTime();
    if (m_refusal.isEmpty())
        return true;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
    return false;
}

int BoundedParse::read(void* context, char* buffer, int length)
{
    auto* self = static_cast<BoundedParse*>(context);
    // Stopping the parser from here would free the buffer libxml2 is filling; ending the
    // input instead makes the parse end within the bytes it already has.
    if (!self->m_refusal.isEmpty())
        return -1;
    if (self->overTime())
        return -1;
    // The attribute table of libxml2 2.9.14 doubles as it fills and never shrinks: past this
    // size, some tag has had about twice the allowed attributes (its XML parser keeps five
    // entries per attribute, its HTML parser two). Namespace declarations in scope go into a
    // table of their own, searched for every prefixed name.
    const bool html = self->m_mode == Mode::Html || self->m_mode == Mode::HtmlLinks;
    const int entriesPerAttribute = html ? 2 : 5;
    const qint64 allowed = 2 * qint64(self->m_limits.maxAttributes) + 20;
    if (self->m_ctxt->maxatts / entriesPerAttribute > allowed || self->m_ctxt->nsNr / 2 > allowed) {
        self->m_refusal = QStringLiteral("too many attributes");
        return -1;
    }
    if (self->m_repair) {
        const int n = self->m_repair->read(buffer, length);
        if (n < 0)
            self->overTime();
        return n;
    }
    if (self->m_arriving) {
        // A body that will not be whole ends the reading as a broken one: no document comes of it.
        const int n = self->m_arriving->read(buffer, length, self->m_budget);
        if (n < 0 && !self->overTime() && self->m_refusal.isEmpty())
            self->m_refusal = QStringLiteral("the document did not arrive whole");
        self->m_read += std::max(n, 0);
        return n;
    }
    const int n = int(std::min<qsizetype>(length, self->m_bytes.size() - self->m_read));
    std::memcpy(buffer, self->m_bytes.constData() + self->m_read, size_t(n));
    self->m_read += n;
    return n;
}

void BoundedParse::startElement(void* ctx, const xmlChar* localname, const xmlChar* prefix,
                                const xmlChar* uri, int namespaceCount, const xmlChar** namespaces,
                                int attributeCount, int defaultedCount, const xmlChar** attributes)
{
    BoundedParse* self = current();
    if (!self->goOn(ctx))
        return;
    if (namespaceCount + attributeCount > self->m_limits.maxAttributes) {
        self->refuse(QStringLiteral("too many attributes"), ctx);
        return;
    }
    if (self->m_flatDepth > 0) {
        self->m_flatRun = 0;
        if (++self->m_flatDepth == 2)
            self->startFlatChild(localname, prefix, uri, attributeCount, attributes);
        return;
    }
    self->m_sax.startElementNs(ctx, localname, prefix, uri, namespaceCount, namespaces,
                               attributeCount, defaultedCount, attributes);
    xmlNodePtr started = static_cast<xmlParserCtxtPtr>(ctx)->node;
    if (!self->m_root)
        self->m_root = started;
    else if (self->readsFlat(ctx, started, localname, prefix, uri))
        self->m_flatDepth = 1;
}

bool BoundedParse::readsFlat(void* ctx, xmlNodePtr element, const xmlChar* localname,
                             const xmlChar* prefix, const xmlChar* uri)
{
    // Third-level elements of a well-formed reading of the document's own tree, without a DTD.
    if (!m_sink || m_mode != Mode::Strict || ctx != m_ctxt || !element || !element->parent ||
        element->parent->parent != m_root || m_ctxt->myDoc->intSubset || m_ctxt->myDoc->extSubset)
        return false;
    const auto view = [](const xmlChar* text) {
        return text ? QByteArrayView(reinterpret_cast<const char*>(text)) : QByteArrayView();
    };
    if (!m_sink->takesFlat(sinkNode(element->parent), view(uri), view(prefix), view(localname)))
        return false;
    m_flat.clear(m_ctxt->myDoc);
    return true;
}

void BoundedParse::startFlatChild(const xmlChar* localname, const xmlChar* prefix,
                                  const xmlChar* uri, int attributeCount,
                                  const xmlChar** attributes)
{
    // A name whose prefix is bound to no namespace is whole in the tree, with no namespace, as
    // libxml2's tree builder makes it.
    const auto asWritten = [this](const xmlChar*& name, const xmlChar*& namePrefix) {
        if (namePrefix) {
            if (const xmlChar* whole = xmlDictQLookup(m_ctxt->dict, namePrefix, name)) {
                name = whole;
                namePrefix = nullptr;
            }
        }
    };
    const auto text = [](const xmlChar* t) { return reinterpret_cast<const char*>(t); };
    if (!uri)
        asWritten(localname, prefix);
    m_flat.startChild(text(prefix), text(localname));
    for (int i = 0; i < attributeCount; ++i) {
        const xmlChar** a = attributes + 5 * i; // local name, prefix, URI, value, value's end
        const xmlChar* local = a[0];
        const xmlChar* attributePrefix = a[1];
        if (!a[2])
            asWritten(local, attributePrefix);
        // libxml2 ends a value it copied with a null; one read in place ends at its quote.
        m_flat.addAttribute(text(attributePrefix), text(local), text(a[3]), size_t(a[4] - a[3]),
                            *a[4] == 0);
    }
}

XmlNode BoundedParse::sinkNode(xmlNodePtr element)
{
    if (!m_borrowed)
        m_borrowed = std::shared_ptr<_xmlDoc>(m_ctxt->myDoc, [](xmlDocPtr) {});
    return XmlElementSinkCall::node(m_borrowed, element);
}

void BoundedParse::endElement(void* ctx, const xmlChar* localname, const xmlChar* prefix,
                              const xmlChar* uri)
{
    BoundedParse* self = current();
    if (!self->goOn(ctx))
        return;
    if (self->m_flatDepth > 1) {
        self->m_flatRun = 0;
        --self->m_flatDepth;
        return;
    }
    xmlNodePtr closing = static_cast<xmlParserCtxtPtr>(ctx)->node;
    self->m_sax.endElementNs(ctx, localname, prefix, uri);
    if (self->m_flatDepth == 1) {
        self->m_flatDepth = 0;
        self->taken(closing, self->m_sink->takeFlat(self->sinkNode(closing), self->m_flat));
        return;
    }
    if (self->m_sink && closing && closing->type == XML_ELEMENT_NODE)
        self->offer(closing);
}

void BoundedParse::offer(xmlNodePtr element)
{
    // Only elements of the document's own tree: the content of an entity is parsed into a tree
    // of its own first, beside the root.
    const xmlNode* parent = element->parent;
    if (!m_root || !parent || (parent != m_root && parent->parent != m_root))
        return;
    const int index = m_sink->take(sinkNode(element));
    if (index >= 0) {
        // The element was closed and popped: the parser holds nothing of its content. A
        // reference's children belong to its entity, and the list frees the reference alone.
        xmlFreeNodeList(element->children);
        element->children = element->last = nullptr;
        xmlFreePropList(element->properties);
        element->properties = nullptr;
    }
    taken(element, index);
}

void BoundedParse::taken(xmlNodePtr element, int index)
{
    if (index >= 0)
        element->_private = reinterpret_cast<void*>(std::intptr_t(index) + 1);
    // The sink may have spent the budget (a limit of its own): stop at once.
    if (m_budget.spent()) {
        overTime();
        xmlStopParser(m_ctxt);
    }
}

void BoundedParse::startHtmlElement(void* ctx, const xmlChar* name, const xmlChar** attributes)
{
    BoundedParse* self = current();
    if (!self->goOn(ctx))
        return;
    int count = 0;
    for (const xmlChar** a = attributes; a && *a; a += 2)
        ++count;
    if (count > self->m_limits.maxAttributes) {
        self->refuse(QStringLiteral("too many attributes"), ctx);
        return;
    }
    if (self->m_mode == Mode::HtmlLinks) {
        const PagePart part = self->pagePart(name, attributes);
        self->m_open.push_back(part);
        if (part == PagePart::None)
            return;
        self->m_sax.startElement(ctx, name, attributes);
        // Enough links to choose from: the rest of the page is not read.
        if (part == PagePart::Link && ++self->m_links >= MaxPageLinks)
            xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
        return;
    }
    self->m_sax.startElement(ctx, name, attributes);
}

void BoundedParse::endHtmlElement(void* ctx, const xmlChar* name)
{
    BoundedParse* self = current();
    if (!self->goOn(ctx))
        return;
    if (self->m_mode == Mode::HtmlLinks) {
        if (self->m_open.empty())
            return;
        const PagePart part = self->m_open.back();
        self->m_open.pop_back();
        if (part == PagePart::None)
            return;
    }
    self->m_sax.endElement(ctx, name);
}

namespace {

bool hasName(const xmlChar* name, const char* wanted)
{
    return std::strcmp(reinterpret_cast<const char*>(name), wanted) == 0;
}

// Whether a rel attribute's value names the relation "alternate", in any letter case.
bool namesAlternate(const xmlChar* rel)
{
    if (!rel)
        return false;
    const QList<QByteArray> words =
        QByteArray(reinterpret_cast<const char*>(rel)).simplified().split(' ');
    return std::any_of(words.cbegin(), words.cend(), [](const QByteArray& word) {
        return word.compare("alternate", Qt::CaseInsensitive) == 0;
    });
}

} // namespace

BoundedParse::PagePart BoundedParse::pagePart(const xmlChar* name, const xmlChar** attributes) const
{
    const size_t depth = m_open.size();
    if (depth == 0 && hasName(name, "html"))
        return PagePart::Html;
    if (depth == 1 && m_open[0] == PagePart::Html &&
        (hasName(name, "head") || hasName(name, "body")))
        return PagePart::HeadOrBody;
    if (depth == 2 && m_open[1] == PagePart::HeadOrBody && hasName(name, "link")) {
        for (const xmlChar** a = attributes; a && *a; a += 2) {
            if (hasName(a[0], "rel") && namesAlternate(a[1]))
                return PagePart::Link;
        }
    }
    return PagePart::None;
}

void BoundedParse::characters(void* ctx, const xmlChar* text, int length)
{
    BoundedParse* self = current();
    if (!self->goOn(ctx) || self->m_mode == Mode::HtmlLinks)
        return;
    if (self->m_flatDepth > 0)
        self->flatText(ctx, text, length);
    else
        self->m_sax.characters(ctx, text, length);
}

void BoundedParse::ignorableWhitespace(void* ctx, const xmlChar* text, int length)
{
    BoundedParse* self = current();
    if (!self->goOn(ctx) || self->m_mode == Mode::HtmlLinks)
        return;
    if (self->m_flatDepth > 0)
        self->flatText(ctx, text, length); // what libxml2's tree builder keeps as text
    else if (self->m_sax.ignorableWhitespace)
        self->m_sax.ignorableWhitespace(ctx, text, length);
}

void BoundedParse::cdataBlock(void* ctx, const xmlChar* text, int length)
{
    BoundedParse* self = current();
    if (!self->goOn(ctx) || self->m_mode == Mode::HtmlLinks)
        return;
    if (self->m_flatDepth > 0)
        self->flatText(ctx, text, length);
    else
        self->m_sax.cdataBlock(ctx, text, length);
}

void BoundedParse::comment(void* ctx, const xmlChar* text)
{
    BoundedParse* self = current();
    if (!self->goOn(ctx) || self->m_mode == Mode::HtmlLinks)
        return;
    if (self->m_flatDepth > 0)
        self->m_flatRun = 0; // a comment ends a text node in the tree
    else
        self->m_sax.comment(ctx, text);
}

void BoundedParse::processingInstruction(void* ctx, const xmlChar* target, const xmlChar* data)
{
    BoundedParse* self = current();
    if (!self->goOn(ctx) || self->m_mode == Mode::HtmlLinks)
        return;
    if (self->m_flatDepth > 0)
        self->m_flatRun = 0;
    else
        self->m_sax.processingInstruction(ctx, target, data);
}

// libxml2 parses an entity's content into nodes at its first reference in content, unless an
// attribute value used it before: then it parses the content again at every reference and keeps
// nothing. Such an entity holds no markup (an attribute value may not), so its content is text
// and references, kept here once as libxml2 keeps an attribute's.
void BoundedParse::keepContent(xmlEntity* entity)
{
    xmlNodePtr list = xmlStringGetNodeList(entity->doc, entity->content);
    entity->children = list;
    entity->owner = 1;
    for (xmlNodePtr node = list; node; node = node->next) {
        node->parent = reinterpret_cast<xmlNodePtr>(entity);
        entity->last = node;
    }
}

// What a reference to the entity adds at most when resolved: the length of its replacement
// text, and what the references inside it add in turn.
qint64 BoundedParse::expandedSize(const xmlEntity* entity, int depth)
{
    if (auto it = m_expanded.constFind(entity); it != m_expanded.cend())
        return *it;
    // An entity that refers to itself, or nests deeper than libxml2 allows, never ends.
    if (depth > MaxEntityDepth)
        return m_entityAllowance + 1;
    m_expanded.insert(entity, m_entityAllowance + 1);
    qint64 size = std::max(entity->length, 1);
    if (entity->children) {
        std::vector<const xmlNode*> pending{entity->children};
        while (!pending.empty() && size <= m_entityAllowance) {
            const xmlNode* node = pending.back();
            pending.pop_back();
            if (node->next)
                pending.push_back(node->next);
            if (node->type == XML_ENTITY_REF_NODE) {
                if (const xmlEntity* inner = entityOf(node))
                    size += expandedSize(inner, depth + 1);
            } else if (node->type == XML_ELEMENT_NODE && node->children) {
                pending.push_back(node->children);
            }
        }
    }
    m_expanded.insert(entity, size);
    return size;
}

bool BoundedParse::knowWholeSize(void* ctx)
{
    if (!m_arriving)
        return true;
    const std::optional<QByteArray> whole = m_arriving->whole(m_budget);
    if (!whole || m_arriving->startedOver()) {
        if (!overTime())
            refuse(QStringLiteral("the document did not arrive whole"), ctx);
        else
            xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
        return false;
    }
    m_entityAllowance = qint64(m_limits.entityAmplification) * whole->size() + 64 * 1024;
    return true;
}

void BoundedParse::reference(void* ctx, const xmlChar* name)
{
    BoundedParse* self = current();
    if (!self->goOn(ctx))
        return;
    const auto* parser = static_cast<xmlParserCtxtPtr>(ctx);
    if (name[0] != '#') {
        xmlEntity* entity = xmlGetDocEntity(parser->myDoc, name);
        if (entity && entity->etype == XML_INTERNAL_GENERAL_ENTITY && !entity->children &&
            entity->content && entity->content[0])
            keepContent(entity);
        if (entity && entity->etype != XML_INTERNAL_PREDEFINED_ENTITY) {
            self->m_entityText += self->expandedSize(entity, 0);
            if (self->m_entityText > self->m_entityAllowance) {
                self->refuse(QStringLiteral("the document's entities expand too far"), ctx);
                return;
            }
        }
    }
    // Within an element read flat, a reference adds no text: there is no DTD to declare what
    // it stands for, as a reference to nothing adds none in the tree.
    if (self->m_flatDepth == 0)
        self->m_sax.reference(ctx, name);
}

void BoundedParse::entityDecl(void* ctx, const xmlChar* name, int type, const xmlChar* publicId,
                              const xmlChar* systemId, xmlChar* content)
{
    BoundedParse* self = current();
    if (!self->goOn(ctx) || !self->knowWholeSize(ctx))
        return;
    // The content of an entity is parsed from memory when it is first used, with no reads in
    // between to stop at: a start tag in it is checked here.
    if (type == XML_INTERNAL_GENERAL_ENTITY && content &&
        mostAttributesPerTag(reinterpret_cast<const char*>(content)) >
            self->m_limits.maxAttributes) {
        self->refuse(QStringLiteral("too many attributes"), ctx);
        return;
    }
    self->m_sax.entityDecl(ctx, name, type, publicId, systemId, content);
}

void BoundedParse::attributeDecl(void* ctx, const xmlChar* element, const xmlChar* name, int type,
                                 int def, const xmlChar* defaultValue, xmlEnumerationPtr tree)
{
    BoundedParse* self = current();
    // Declared attributes join every start tag of their element.
    if (!self->goOn(ctx) ||
        ++self->m_declaredAttributes[QByteArray(reinterpret_cast<const char*>(element))] >
            self->m_limits.maxAttributes) {
        self->refuse(QStringLiteral("too many attributes"), ctx);
        // libxml2 leaves the value list to the handler.
        if (tree)
            xmlFreeEnumeration(tree);
        return;
    }
    self->m_sax.attributeDecl(ctx, element, name, type, def, defaultValue, tree);
}

void BoundedParse::keepFirstError(void*, xmlErrorPtr error)
{
    BoundedParse* self = current();
    if (!self || !error)
        return;
    // libxml2's own expansion limits (a loop, or too much amplification) refuse the document
    // as ours do: there is nothing to repair.
    if (error->code == XML_ERR_ENTITY_LOOP)
        self->m_overExpansion = true;
    // libxml2 refuses a text longer than 10 MB as if memory had run out: a limit, which a second
    // reading would meet again.
    if (error->code == XML_ERR_NO_MEMORY && self->m_refusal.isEmpty())
        self->m_refusal = error->message && std::strstr(error->message, "huge text node")
                              ? QStringLiteral("the document holds a text longer than 10 MB")
                              : QStringLiteral("out of memory");
    if (!self->m_firstError.isEmpty() || error->level < XML_ERR_ERROR)
        return;
    // One line: some messages add the offending bytes on a line of their own.
    const QString message = QString::fromUtf8(error->message ? error->message : "").simplified();
    self->m_firstError =
        message.isEmpty()
            ? QStringLiteral("not well-formed XML (line %1)").arg(error->line)
            : QStringLiteral("not well-formed XML (line %1): %2").arg(error->line).arg(message);
}

xmlDocPtr BoundedParse::run(const QString& baseAddress, QString& error)
{
    initLibxml();
    const QuietGenericErrors quiet;
    const bool html = m_mode == Mode::Html || m_mode == Mode::HtmlLinks;
    m_ctxt = html ? htmlNewParserCtxt() : xmlNewParserCtxt();
    if (!m_ctxt) {
        error = QStringLiteral("out of memory");
        return nullptr;
    }
    m_sax = *m_ctxt->sax;
    xmlSAXHandler* sax = m_ctxt->sax;
    sax->startElementNs = startElement;
    sax->endElementNs = endElement;
    sax->startElement = startHtmlElement;
    sax->endElement = endHtmlElement;
    sax->characters = characters;
    sax->ignorableWhitespace = ignorableWhitespace;
    sax->cdataBlock = cdataBlock;
    sax->comment = comment;
    sax->processingInstruction = processingInstruction;
    sax->reference = reference;
    sax->entityDecl = entityDecl;
    sax->attributeDecl = attributeDecl;
    sax->serror = keepFirstError;

    BoundedParse* const outer = s_current;
    s_current = this;
    // No NOENT: references stay references (see XmlNode::text). External entities go to
    // refuseExternalEntity, and no DTD is loaded.
    // The HTML parser, and the XML parser in recovery, read on past what is not well-formed;
    // neither ever reaches out of the bytes given.
    const QByteArray url = baseAddress.toUtf8();
    const char* urlText = url.isEmpty() ? nullptr : url.constData();
    xmlDocPtr doc = nullptr;
    if (html) {
        const int options = HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                            HTML_PARSE_RECOVER | HTML_PARSE_NODEFDTD;
        doc = htmlCtxtReadIO(m_ctxt, read, nullptr, this, urlText, nullptr, options);
    } else {
        int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
        if (m_mode == Mode::Recover)
            options |= XML_PARSE_RECOVER;
        doc = xmlCtxtReadIO(m_ctxt, read, nullptr, this, urlText, nullptr, options);
    }
    s_current = outer;

    const bool whole = m_mode == Mode::Strict ? m_ctxt->wellFormed != 0
                                              : doc && xmlDocGetRootElement(doc) != nullptr;
    if (doc && (refused() || !whole)) {
        xmlFreeDoc(doc);
        doc = nullptr;
    }
    if (!doc) {
        if (!m_refusal.isEmpty())
            error = m_refusal;
        else if (empty())
            error = QStringLiteral("the document is empty");
        else if (html)
            error = QStringLiteral("no HTML in the document");
        else if (!m_firstError.isEmpty())
            error = m_firstError;
        else
            error = QStringLiteral("not well-formed XML");
    }
    if (html)
        htmlFreeParserCtxt(m_ctxt);
    else
        xmlFreeParserCtxt(m_ctxt);
    m_ctxt = nullptr;
    return doc;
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

// Whether a name as written (its prefix null for none) is the step's.
bool nameMatches(const char* prefix, const char* local, const Step& step)
{
    if (std::strcmp(local, step.local.constData()) != 0)
        return false;
    if (step.prefix.isEmpty())
        return prefix == nullptr;
    return prefix && step.prefix == prefix;
}

// The prefix an element or attribute is written with; null for none.
const char* writtenPrefix(const xmlNs* ns)
{
    return ns && ns->prefix ? reinterpret_cast<const char*>(ns->prefix) : nullptr;
}

bool nameMatches(const xmlNode* node, const Step& step)
{
    return nameMatches(writtenPrefix(node->ns), reinterpret_cast<const char*>(node->name), step);
}

// Whether a child element written with this name is one that a path of one step names.
bool namesChild(const Compiled& path, const char* prefix, const char* local)
{
    for (const XmlPathDetail::Alternative& a : path.alternatives) {
        if (a.steps.size() == 1 && nameMatches(prefix, local, a.steps.front()))
            return true;
    }
    return false;
}

// Whether `wanted` is the name written with this prefix (null for none) and local name.
bool isWrittenName(QByteArrayView wanted, const char* prefix, const char* local)
{
    if (prefix) {
        const QByteArrayView p(prefix);
        if (!wanted.startsWith(p) || wanted.size() <= p.size() || wanted[p.size()] != ':')
            return false;
        wanted = wanted.sliced(p.size() + 1);
    }
    return wanted == QByteArrayView(local);
}

// Walks the children of `parent` down to the path's depth in document order (pre-order), so
// matches come out in document order and each element at most once. `alive` holds the
// alternatives whose steps matched the chain from the starting point to `parent`.
template <typename OnMatch>
bool walk(const xmlNode* parent, const Compiled& path, const std::vector<size_t>& alive,
          size_t depth, OnMatch& onMatch)
{
    std::vector<size_t> next;
    bool goOn = true;
    // The children of an element include the content of the entities it refers to, as if
    // the references had been replaced.
    walkContent(parent, [&](const xmlNode* child) {
        if (!goOn || child->type != XML_ELEMENT_NODE)
            return false;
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
        if (selected && !onMatch(const_cast<xmlNode*>(child)))
            goOn = false;
        else if (deeper && !walk(child, path, next, depth + 1, onMatch))
            goOn = false;
        return false;
    });
    return goOn;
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
    walkContent(node, [&](const xmlNode* cur) {
        if ((cur->type == XML_TEXT_NODE || cur->type == XML_CDATA_SECTION_NODE) && cur->content)
            out += reinterpret_cast<const char*>(cur->content);
        return true;
    });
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

XmlNodeList XmlNode::firstChildren(const QList<XmlPath>& paths) const
{
    XmlNodeList found(paths.size());
    if (!m_node)
        return found;
    qsizetype left = paths.size();
    bool done = false;
    walkContent(
        m_node,
        [&](const xmlNode* child) {
            if (child->type != XML_ELEMENT_NODE)
                return false;
            const char* prefix = writtenPrefix(child->ns);
            const char* local = reinterpret_cast<const char*>(child->name);
            for (qsizetype i = 0; i < paths.size(); ++i) {
                if (found[i].isNull() && namesChild(*paths[i].m_compiled, prefix, local)) {
                    found[i] = XmlNode(m_doc, const_cast<xmlNode*>(child));
                    --left;
                }
            }
            done = left == 0;
            return false;
        },
        &done);
    return found;
}

namespace {

// The text of a node as text() gives it, in UTF-8: where in `out` it starts and how long it is.
// The text of a node whose content is one text node, as it stands in the tree: most elements of
// a feed are. Null when it is not so plain.
const char* plainTextOf(const xmlNode* node)
{
    const xmlNode* only = node->children;
    if (node->type != XML_ELEMENT_NODE || !only || only->next ||
        (only->type != XML_TEXT_NODE && only->type != XML_CDATA_SECTION_NODE) || !only->content)
        return nullptr;
    return reinterpret_cast<const char*>(only->content);
}

// The text trimmed of XML white space at both ends: where it starts and how long it is.
std::pair<size_t, size_t> trimmed(const char* text, size_t size)
{
    size_t begin = 0;
    size_t end = size;
    while (begin < end && isXmlSpace(text[begin]))
        ++begin;
    while (end > begin && isXmlSpace(text[end - 1]))
        --end;
    return {begin, end - begin};
}

std::pair<size_t, size_t> textOf(const xmlNode* node, std::string& out)
{
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
        if (node->content)
            out = reinterpret_cast<const char*>(node->content);
    } else {
        appendText(node, out);
    }
    return trimmed(out.data(), out.size());
}

} // namespace

QString XmlNode::text() const
{
    if (!m_node)
        return {};
    if (const char* plain = plainTextOf(m_node)) {
        const auto [begin, size] = trimmed(plain, std::strlen(plain));
        return QString::fromUtf8(plain + begin, qsizetype(size));
    }
    std::string out;
    const auto [begin, size] = textOf(m_node, out);
    return QString::fromUtf8(out.data() + begin, qsizetype(size));
}

QByteArray XmlNode::utf8Text() const
{
    if (!m_node)
        return {};
    if (const char* plain = plainTextOf(m_node)) {
        const auto [begin, size] = trimmed(plain, std::strlen(plain));
        return QByteArray(plain + begin, qsizetype(size));
    }
    std::string out;
    const auto [begin, size] = textOf(m_node, out);
    return QByteArray(out.data() + begin, qsizetype(size));
}

void XmlFlatContent::clear(_xmlDoc* doc)
{
    m_doc = doc;
    m_children.clear();
    m_attributes.clear();
    m_bytes.clear();
}

void XmlFlatContent::startChild(const char* prefix, const char* local)
{
    m_children.push_back(
        {prefix, local, m_bytes.size(), m_bytes.size(), m_attributes.size(), m_attributes.size()});
}

void XmlFlatContent::addAttribute(const char* prefix, const char* local, const char* value,
                                  size_t size, bool copied)
{
    const size_t begin = m_bytes.size();
    m_bytes.append(value, size);
    m_attributes.push_back({prefix, local, begin, m_bytes.size(), copied});
    Child& child = m_children.back();
    child.attributesEnd = m_attributes.size();
    child.textBegin = child.textEnd = m_bytes.size();
}

void XmlFlatContent::appendText(const char* text, size_t size)
{
    m_bytes.append(text, size);
    m_children.back().textEnd = m_bytes.size();
}

std::vector<int> XmlFlatContent::firstChildren(const QList<XmlPath>& paths) const
{
    std::vector<int> found(size_t(paths.size()), -1);
    qsizetype left = paths.size();
    for (size_t c = 0; c < m_children.size() && left > 0; ++c) {
        const Child& child = m_children[c];
        for (qsizetype i = 0; i < paths.size(); ++i) {
            if (found[size_t(i)] < 0 &&
                namesChild(*paths[i].m_compiled, child.prefix, child.local)) {
                found[size_t(i)] = int(c);
                --left;
            }
        }
    }
    return found;
}

std::pair<size_t, size_t> XmlFlatContent::trimmedText(int child) const
{
    const Child& c = m_children[size_t(child)];
    const auto [begin, size] = trimmed(m_bytes.data() + c.textBegin, c.textEnd - c.textBegin);
    return {c.textBegin + begin, size};
}

QString XmlFlatContent::text(int child) const
{
    if (child < 0)
        return {};
    const auto [begin, size] = trimmedText(child);
    return QString::fromUtf8(m_bytes.data() + begin, qsizetype(size));
}

QByteArray XmlFlatContent::utf8Text(int child) const
{
    if (child < 0)
        return {};
    const auto [begin, size] = trimmedText(child);
    return QByteArray(m_bytes.data() + begin, qsizetype(size));
}

QString XmlFlatContent::attribute(int child, const QString& name) const
{
    if (child < 0)
        return {};
    const QByteArray wanted = name.toUtf8();
    const Child& c = m_children[size_t(child)];
    for (size_t i = c.attributesBegin; i < c.attributesEnd; ++i) {
        const Attribute& a = m_attributes[i];
        if (!isWrittenName(wanted, a.prefix, a.local))
            continue;
        const char* value = m_bytes.data() + a.valueBegin;
        const size_t size = a.valueEnd - a.valueBegin;
        if (!a.copied)
            return QString::fromUtf8(value, qsizetype(size));
        // As the tree holds such a value: text and references, read back as one text.
        xmlNodePtr list =
            xmlStringLenGetNodeList(m_doc, reinterpret_cast<const xmlChar*>(value), int(size));
        xmlChar* text = xmlNodeListGetString(m_doc, list, 1);
        const QString result = QString::fromUtf8(reinterpret_cast<const char*>(text));
        xmlFree(text);
        xmlFreeNodeList(list);
        return result;
    }
    return {};
}

XmlNode XmlNode::parent() const
{
    if (!m_node || !m_node->parent || m_node->parent->type != XML_ELEMENT_NODE)
        return {};
    return XmlNode(m_doc, m_node->parent);
}

int XmlNode::takenIndex() const
{
    if (!m_node || !m_node->_private)
        return -1;
    return int(reinterpret_cast<std::intptr_t>(m_node->_private) - 1);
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

namespace {

// The budget given, or else one of the limits' CPU time kept in `own`.
ReadingBudget& budgetOf(ReadingBudget* given, std::optional<ReadingBudget>& own,
                        const XmlLimits& limits, const std::atomic_bool* cancelled = nullptr)
{
    if (given)
        return *given;
    return own.emplace(limits.cpuTime, cancelled);
}

// One bounded reading of the bytes, as the mode says: the document, or why there is none.
Result<xmlDocPtr> readOnce(const QByteArray& bytes, const QString& baseAddress,
                           const XmlLimits& limits, ReadingBudget* budget, BoundedParse::Mode mode)
{
    std::optional<ReadingBudget> own;
    QString why;
    BoundedParse parse(bytes, limits, budgetOf(budget, own, limits), mode);
    xmlDocPtr doc = parse.run(baseAddress, why);
    if (!doc)
        return failed(why);
    return doc;
}

Result<XmlDocument> fetchAndParse(const QString& address, DocumentLoader& loader,
                                  const std::atomic_bool* cancelled, bool repairing)
{
    FetchResult fetched = loader.fetch(address, cancelled);
    if (!fetched)
        return failed(fetched.error());
    const XmlLimits limits;
    ReadingBudget budget(limits.cpuTime, cancelled);
    return repairing ? XmlDocument::parseRepairing(fetched.value(), address, limits, &budget)
                     : XmlDocument::parse(fetched.value(), address, limits, &budget);
}

} // namespace

Result<XmlDocument> XmlDocument::load(const QString& address, DocumentLoader& loader,
                                      const std::atomic_bool* cancelled)
{
    return fetchAndParse(address, loader, cancelled, false);
}

Result<XmlDocument> XmlDocument::adopt(Result<_xmlDoc*> parsed)
{
    if (!parsed)
        return failed(parsed.error());
    XmlDocument document;
    document.m_doc = std::shared_ptr<_xmlDoc>(parsed.value(), xmlFreeDoc);
    return document;
}

Result<XmlDocument> XmlDocument::parse(const QByteArray& bytes, const QString& baseAddress,
                                       const XmlLimits& limits, ReadingBudget* budget)
{
    return adopt(readOnce(bytes, baseAddress, limits, budget, BoundedParse::Mode::Strict));
}

namespace {

// The strict reading of a document, from its bytes or as they arrive; `refused` when a limit
// stopped it (no repair may follow).
template <typename Source>
xmlDocPtr readStrict(Source& source, const QString& baseAddress, const XmlLimits& limits,
                     ReadingBudget& spending, XmlElementSink* sink, QString& why, bool& refused)
{
    BoundedParse strict(source, limits, spending);
    strict.setSink(sink);
    xmlDocPtr doc = strict.run(baseAddress, why);
    refused = !doc && strict.refused();
    return doc;
}

} // namespace

Result<XmlDocument> XmlDocument::parseRepairing(const QByteArray& bytes, const QString& baseAddress,
                                                const XmlLimits& limits, ReadingBudget* budget,
                                                XmlElementSink* sink)
{
    std::optional<ReadingBudget> own;
    ReadingBudget& spending = budgetOf(budget, own, limits);
    // A well-formed document takes the strict path alone.
    QString why;
    bool refused = false;
    xmlDocPtr doc = readStrict(bytes, baseAddress, limits, spending, sink, why, refused);
    if (!doc && (refused || bytes.isEmpty()))
        return failed(why);
    if (!doc)
        return readRepaired(bytes, why, baseAddress, limits, spending, sink);
    return adopt(doc);
}

Result<XmlDocument> XmlDocument::parseRepairing(ArrivingBytes& arriving, const QString& baseAddress,
                                                const XmlLimits& limits, ReadingBudget* budget,
                                                XmlElementSink* sink)
{
    std::optional<ReadingBudget> own;
    ReadingBudget& spending = budgetOf(budget, own, limits);
    QString why;
    bool refused = false;
    xmlDocPtr doc = readStrict(arriving, baseAddress, limits, spending, sink, why, refused);
    if (!doc && refused)
        return failed(why);
    if (doc)
        return adopt(doc);
    // Not well-formed: the repair reads the whole body, once it is there.
    const std::optional<QByteArray> bytes = arriving.whole(spending);
    if (!bytes || arriving.startedOver())
        return failed(spending.spent() ? spending.why()
                                       : QStringLiteral("the document did not arrive whole"));
    if (bytes->isEmpty())
        return failed(why);
    return readRepaired(*bytes, why, baseAddress, limits, spending, sink);
}

Result<XmlDocument> XmlDocument::readRepaired(const QByteArray& bytes, const QString& why,
                                              const QString& baseAddress, const XmlLimits& limits,
                                              ReadingBudget& spending, XmlElementSink* sink)
{
    // The repaired text goes to the parser as it asks for it; the time both take comes out
    // of the one budget. The other limits start again: the first reading stopped early, and
    // the second counts the whole document on its own.
    XmlRepair repair(bytes, spending);
    QString stillWhy;
    if (sink)
        sink->startOver();
    BoundedParse recovery(bytes, limits, spending, BoundedParse::Mode::Recover, &repair);
    recovery.setSink(sink);
    xmlDocPtr doc = recovery.run(baseAddress, stillWhy);
    if (!doc)
        return failed(recovery.refused() ? stillWhy : why);
    XmlDocument document;
    document.m_repairReason = why;
    document.m_doc = std::shared_ptr<_xmlDoc>(doc, xmlFreeDoc);
    return document;
}

Result<XmlDocument> XmlDocument::loadRepairing(const QString& address, DocumentLoader& loader,
                                               const std::atomic_bool* cancelled)
{
    return fetchAndParse(address, loader, cancelled, true);
}

Result<XmlDocument> XmlDocument::parseHtml(const QByteArray& bytes, const QString& baseAddress,
                                           const XmlLimits& limits, ReadingBudget* budget)
{
    return adopt(readOnce(bytes, baseAddress, limits, budget, BoundedParse::Mode::Html));
}

Result<XmlDocument> XmlDocument::parseHtmlLinks(const QByteArray& bytes, const QString& baseAddress,
                                                const XmlLimits& limits, ReadingBudget* budget)
{
    return adopt(readOnce(bytes, baseAddress, limits, budget, BoundedParse::Mode::HtmlLinks));
}

bool XmlDocument::declaresEntities() const
{
    return m_doc && m_doc->intSubset && m_doc->intSubset->entities;
}

XmlNode XmlDocument::root() const
{
    return m_doc ? XmlNode(m_doc, xmlDocGetRootElement(m_doc.get())) : XmlNode();
}

QFuture<Result<XmlDocument>> XmlDocument::parseInBackground(const QByteArray& bytes,
                                                            const QString& baseAddress,
                                                            const XmlLimits& limits)
{
    return runInBackground(
        [bytes, baseAddress, limits] { return parse(bytes, baseAddress, limits); });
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
        if (!isWrittenName(wanted, writtenPrefix(a->ns), reinterpret_cast<const char*>(a->name)))
            continue;
        // A value of one text, as nearly every value is, is that text.
        const xmlNode* only = a->children;
        if (only && !only->next && only->type == XML_TEXT_NODE && only->content)
            return QString::fromUtf8(reinterpret_cast<const char*>(only->content));
        xmlChar* value = xmlNodeListGetString(m_node->doc, a->children, 1);
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(value));
        xmlFree(value);
        return text;
    }
    return {};
}

XmlName::XmlName(QStringView namespaceUri, QStringView localName)
    : m_namespace(namespaceUri.toUtf8())
    , m_local(localName.toUtf8())
{
}

namespace {

const char XhtmlNamespace[] = "http://www.w3.org/1999/xhtml";

bool isNamespace(const xmlNs* ns, const char* uri)
{
    return ns && ns->href && std::strcmp(reinterpret_cast<const char*>(ns->href), uri) == 0;
}

bool isNamed(const xmlNode* node, const QByteArray& namespaceUri, const QByteArray& local)
{
    if (node->type != XML_ELEMENT_NODE ||
        std::strcmp(reinterpret_cast<const char*>(node->name), local.constData()) != 0)
        return false;
    if (namespaceUri.isEmpty())
        return !node->ns || !node->ns->href || !node->ns->href[0];
    return isNamespace(node->ns, namespaceUri.constData());
}

// The name an element or attribute is written with in markup; XHTML's elements go without
// their prefix, as an HTML page knows them.
std::string markupName(const xmlChar* local, const xmlNs* ns)
{
    std::string name = reinterpret_cast<const char*>(local);
    if (ns && ns->prefix && !isNamespace(ns, XhtmlNamespace))
        name = reinterpret_cast<const char*>(ns->prefix) + (':' + name);
    return name;
}

void appendEscaped(std::string& out, const char* text, bool inAttribute)
{
    for (const char* p = text; *p; ++p) {
        switch (*p) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += inAttribute ? "&quot;" : "\"";
            break;
        default:
            out += *p;
        }
    }
}

// Elements that HTML writes without content or end tag.
bool isVoidElement(const char* name)
{
    static const char* const names[] = {"area",  "base", "br",   "col",   "embed",  "hr",    "img",
                                        "input", "link", "meta", "param", "source", "track", "wbr"};
    return std::any_of(std::begin(names), std::end(names),
                       [&](const char* v) { return std::strcmp(v, name) == 0; });
}

void appendMarkup(const xmlNode* parent, std::string& out)
{
    struct Resume {
        const xmlNode* next;
        const xmlNode* closes; // the element whose end tag comes first, if any
        bool leavesEntity;
    };
    std::vector<Resume> resume;
    int entityDepth = 0;
    const xmlNode* cur = parent->children;
    for (;;) {
        while (!cur) {
            if (resume.empty())
                return;
            const Resume r = resume.back();
            resume.pop_back();
            if (r.closes)
                out += "</" + markupName(r.closes->name, r.closes->ns) + '>';
            entityDepth -= r.leavesEntity ? 1 : 0;
            cur = r.next;
        }
        switch (cur->type) {
        case XML_ELEMENT_NODE: {
            out += '<' + markupName(cur->name, cur->ns);
            for (const xmlAttr* a = cur->properties; a; a = a->next) {
                out += ' ' + markupName(a->name, a->ns) + "=\"";
                xmlChar* value = xmlNodeListGetString(cur->doc, a->children, 1);
                if (value)
                    appendEscaped(out, reinterpret_cast<const char*>(value), true);
                xmlFree(value);
                out += '"';
            }
            if (!cur->children && isVoidElement(reinterpret_cast<const char*>(cur->name))) {
                out += " />";
                break;
            }
            out += '>';
            resume.push_back({cur->next, cur, false});
            cur = cur->children;
            continue;
        }
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
            if (cur->content)
                appendEscaped(out, reinterpret_cast<const char*>(cur->content), false);
            break;
        case XML_ENTITY_REF_NODE: {
            const xmlEntity* entity = entityOf(cur);
            if (entity && entity->children && entityDepth < MaxEntityDepth) {
                resume.push_back({cur->next, nullptr, true});
                ++entityDepth;
                cur = entity->children;
                continue;
            }
            break;
        }
        default:
            break;
        }
        cur = cur->next;
    }
}

} // namespace

QString XmlNode::localName() const
{
    if (!m_node || !m_node->name)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(m_node->name));
}

bool XmlNode::hasLocalName(QLatin1StringView name) const
{
    if (!m_node || !m_node->name)
        return false;
    const char* local = reinterpret_cast<const char*>(m_node->name);
    return std::strlen(local) == size_t(name.size()) &&
           std::memcmp(local, name.data(), size_t(name.size())) == 0;
}

QString XmlNode::namespaceUri() const
{
    if (!m_node || !m_node->ns || !m_node->ns->href)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(m_node->ns->href));
}

bool XmlNode::hasName(const XmlName& name) const
{
    return m_node && isNamed(m_node, name.m_namespace, name.m_local);
}

XmlNodeList XmlNode::childElements() const
{
    XmlNodeList result;
    if (m_node)
        walkContent(m_node, [&](const xmlNode* child) {
            if (child->type == XML_ELEMENT_NODE)
                result.append(XmlNode(m_doc, const_cast<xmlNode*>(child)));
            return false;
        });
    return result;
}

void XmlNode::forEachChild(const std::function<bool(const XmlNode&)>& visit) const
{
    if (!m_node)
        return;
    bool done = false;
    walkContent(
        m_node,
        [&](const xmlNode* child) {
            if (child->type == XML_ELEMENT_NODE)
                done = !visit(XmlNode(m_doc, const_cast<xmlNode*>(child)));
            return false;
        },
        &done);
}

XmlNode XmlNode::firstChildNamed(QLatin1StringView localName) const
{
    XmlNode found;
    forEachChild([&](const XmlNode& child) {
        if (child.hasLocalName(localName))
            found = child;
        return found.isNull();
    });
    return found;
}

XmlNodeList XmlNode::childElements(const XmlName& name) const
{
    XmlNodeList result;
    if (m_node)
        walkContent(m_node, [&](const xmlNode* child) {
            if (isNamed(child, name.m_namespace, name.m_local))
                result.append(XmlNode(m_doc, const_cast<xmlNode*>(child)));
            return false;
        });
    return result;
}

XmlNode XmlNode::firstChild(const XmlName& name) const
{
    if (!m_node)
        return {};
    // Most documents hold no entity references: the plain children answer at once, up to the
    // first reference, whose content comes next in document order.
    xmlNode* child = m_node->children;
    for (; child && child->type != XML_ENTITY_REF_NODE; child = child->next) {
        if (isNamed(child, name.m_namespace, name.m_local))
            return XmlNode(m_doc, child);
    }
    if (!child)
        return {};
    XmlNode found;
    walkContent(m_node, [&](const xmlNode* element) {
        if (found.isNull() && isNamed(element, name.m_namespace, name.m_local))
            found = XmlNode(m_doc, const_cast<xmlNode*>(element));
        return false;
    });
    return found;
}

QString XmlNode::innerMarkup() const
{
    if (!m_node)
        return {};
    std::string out;
    appendMarkup(m_node, out);
    return QString::fromStdString(out);
}

QString XmlNode::baseAddress() const
{
    if (!m_node)
        return {};
    QList<QString> bases;
    for (const xmlNode* n = m_node; n && n->type == XML_ELEMENT_NODE; n = n->parent) {
        if (!xmlHasNsProp(n, reinterpret_cast<const xmlChar*>("base"), XML_XML_NAMESPACE))
            continue;
        xmlChar* value =
            xmlGetNsProp(n, reinterpret_cast<const xmlChar*>("base"), XML_XML_NAMESPACE);
        if (value)
            bases.prepend(QString::fromUtf8(reinterpret_cast<const char*>(value)).trimmed());
        xmlFree(value);
    }
    const char* documentUrl =
        m_node->doc && m_node->doc->URL ? reinterpret_cast<const char*>(m_node->doc->URL) : "";
    if (bases.isEmpty()) {
        // Nearly every element of a feed has the document's own: it is asked once per item, and
        // reading an address is dear.
        thread_local QByteArray lastUrl;
        thread_local QString lastBase;
        if (lastUrl != documentUrl || lastBase.isNull()) {
            lastUrl = documentUrl;
            lastBase = QUrl(QString::fromUtf8(documentUrl)).toString(QUrl::FullyEncoded);
            if (lastBase.isNull())
                lastBase = QLatin1StringView("");
        }
        return lastBase;
    }
    QUrl base = *documentUrl ? QUrl(QString::fromUtf8(documentUrl)) : QUrl();
    for (const QString& value : std::as_const(bases))
        base = base.isEmpty() ? QUrl(value) : base.resolved(QUrl(value));
    return base.toString(QUrl::FullyEncoded);
}
