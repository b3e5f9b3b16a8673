#pragma once

#include "core/Failure.h"

#include <QByteArrayView>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringView>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct _xmlDoc;
struct _xmlNode;
class ArrivingBytes;
class DocumentLoader;
class ReadingBudget;
class XmlFlatContent;
class XmlNode;
namespace XmlPathDetail {
struct Compiled;
}

// A path, read once: for the paths a loop uses on every item.
class XmlPath {
public:
    XmlPath(QStringView text);
    XmlPath(const char16_t* text)
        : XmlPath(QStringView(text))
    {
    }
    XmlPath(const QString& text)
        : XmlPath(QStringView(text))
    {
    }

private:
    friend class XmlNode;
    friend class XmlFlatContent;
    std::shared_ptr<const XmlPathDetail::Compiled> m_compiled;
};

using XmlNodeList = QList<XmlNode>;

// An element's name as XML namespaces define it: a namespace and a local name. It matches the
// element whatever prefix the document binds to that namespace. Read once, like a path.
class XmlName {
public:
    // An empty namespaceUri names an element in no namespace.
    XmlName(QStringView namespaceUri, QStringView localName);

private:
    friend class XmlNode;
    QByteArray m_namespace;
    QByteArray m_local;
};

// One element of a loaded document. It keeps its document alive, so a node stays valid for as
// long as anyone holds it, even after the document it came from has been replaced.
//
// Paths are a small language: element names joined by "/" walk down the children; two paths
// joined by "|" select what either selects, in document order. Names are compared as written in
// the document, prefix included ("dc:date"), and case-sensitively.
class XmlNode {
public:
    XmlNode() = default;

    bool isNull() const { return m_node == nullptr; }
    explicit operator bool() const { return !isNull(); }
    // Whether the two are the same element.
    bool operator==(const XmlNode& other) const { return m_node == other.m_node; }

    XmlNodeList selectNodes(const XmlPath& path) const;
    XmlNode selectSingleNode(const XmlPath& path) const;
    // For each path of one step ("title", "pubDate|dc:date"), what selectSingleNode would give,
    // in one pass over the children: for reading many fields of each of many items.
    XmlNodeList firstChildren(const QList<XmlPath>& paths) const;

    // The character data of the element and its descendants, in document order, with references
    // resolved and XML white space trimmed at both ends. Line ends inside are LF. The document
    // keeps each reference to an entity of its own as a reference; it is resolved here, and the
    // load has checked that all of them together stay within the amplification limit.
    QString text() const;
    // The same in UTF-8, for a long text kept as it is.
    QByteArray utf8Text() const;
    // The qualified name as written ("dc:date").
    QString name() const;
    // The name without its prefix ("date"), and the namespace it is in (empty when none).
    QString localName() const;
    QString namespaceUri() const;
    // Whether localName() is `name`, asked without making a text of it.
    bool hasLocalName(QLatin1StringView name) const;
    bool hasName(const XmlName& name) const;
    // The child elements, in document order; like paths, they include the elements of the
    // entities the element refers to.
    XmlNodeList childElements() const;
    XmlNodeList childElements(const XmlName& name) const;
    // Gives each child element, as childElements() lists them, to `visit` until it returns
    // false: for a look that may stop early, or keeps nothing, over a long list.
    void forEachChild(const std::function<bool(const XmlNode&)>& visit) const;
    // The element this one is in; a null node for the root.
    XmlNode parent() const;
    // The first child element with this name, or a null node.
    XmlNode firstChild(const XmlName& name) const;
    // The first child element, as forEachChild() meets them, whose local name is this, in any
    // namespace; a null node when none is. The look stops there.
    XmlNode firstChildNamed(QLatin1StringView localName) const;
    // The content of the element as markup: elements, attributes and text, with references
    // resolved and text escaped; comments and processing instructions are left out. Elements
    // of the XHTML namespace are written without a prefix.
    QString innerMarkup() const;
    // The address that relative addresses in this element are resolved against: the document's
    // own address, as its xml:base attributes from the root down to this element change it.
    QString baseAddress() const;
    // The value of the attribute with this qualified name as written ("xmlUrl", "xml:lang"),
    // references resolved; empty text when the element has no such attribute.
    QString attribute(const QString& name) const;
    // The number an XmlElementSink gave this element when it took it (its content is gone
    // then); -1 for an element that was not taken.
    int takenIndex() const;

private:
    friend class XmlDocument;
    friend class XmlElementSinkCall;
    XmlNode(std::shared_ptr<_xmlDoc> doc, _xmlNode* node)
        : m_doc(std::move(doc))
        , m_node(node)
    {
    }

    std::shared_ptr<_xmlDoc> m_doc;
    _xmlNode* m_node = nullptr;
};

// What a parse may take. A document that needs more is refused with its reason.
struct XmlLimits {
    // CPU time of the parsing thread: "the document takes too long to read". It holds for the
    // whole reading, a repairing parse's repair and second reading included.
    std::chrono::milliseconds cpuTime{3000};
    // Attributes on one element, namespace declarations and declared defaults included: "too
    // many attributes". libxml2 2.9.14 checks attribute names for duplicates pair by pair, so a
    // start tag with tens of thousands of them takes minutes.
    int maxAttributes = 1000;
    // Entity references may add this many times the document's size (and a small allowance)
    // in text, counted over the whole document: "the document's entities expand too far".
    int entityAmplification = 10;
};

// Reading a big document piece by piece: a reader that makes what it keeps of an element as
// soon as the element is whole lets the parse free the element's content at once, so that the
// document never stands in memory whole. The parse offers every element of the second and third
// level (the children of the root and theirs) as its end tag is read; the element is whole
// then (but for what the sink took of it before: a third-level element is offered before the
// second-level one it is in), its ancestors and everything before it in the document are in the
// tree, and nothing after it is. What an entity holds is not offered.
class XmlElementSink {
public:
    virtual ~XmlElementSink() = default;
    // What the sink took of `element`: a number of its own choosing (0 or more), after which
    // the element's children and attributes are freed; the element itself stays in the tree,
    // empty, and XmlNode::takenIndex() gives the number. -1 leaves the element as it is. The
    // node is valid during the call only.
    virtual int take(const XmlNode& element) = 0;
    // Whether the sink takes the third-level element that starts now under `parent`, with this
    // name, from its content read flat: the parse then builds no tree for the element's content
    // and offers it to takeFlat() as it closes, in place of take(). Asked of a well-formed
    // reading of a document without a DTD only. `namespaceUri` and `prefix` are empty for none.
    virtual bool takesFlat(const XmlNode& parent, QByteArrayView namespaceUri,
                           QByteArrayView prefix, QByteArrayView localName)
    {
        Q_UNUSED(parent);
        Q_UNUSED(namespaceUri);
        Q_UNUSED(prefix);
        Q_UNUSED(localName);
        return false;
    }
    // take() for an element the sink takes flat: the element stands in the tree with its
    // attributes and no content, and `content` is all there is of that, valid during the call
    // only. The sink takes every such element, or else spends the reading's budget, which
    // stops the parse.
    virtual int takeFlat(const XmlNode& element, const XmlFlatContent& content)
    {
        Q_UNUSED(element);
        Q_UNUSED(content);
        return -1;
    }
    // A repairing parse reads the document a second time: whatever was taken in the first
    // reading is to be forgotten.
    virtual void startOver() = 0;
};

// The content of an element that a parse read without building its tree (see
// XmlElementSink::takesFlat()): its child elements, each with its name as written, its
// attributes and the text of everything it holds, which give what XmlNode would give of them.
// Text and markup directly in the element, comments and processing instructions are not kept.
class XmlFlatContent {
public:
    // The first child that each path names, as XmlNode::firstChildren() finds it: its number,
    // or -1.
    std::vector<int> firstChildren(const QList<XmlPath>& paths) const;
    // As XmlNode::text() and XmlNode::utf8Text() give them; empty for -1.
    QString text(int child) const;
    QByteArray utf8Text(int child) const;
    // As XmlNode::attribute() gives it; empty for -1.
    QString attribute(int child, const QString& name) const;

    // The parse's. Names are the parse's own strings, which last as long as its document.
    void clear(_xmlDoc* doc);
    // A child element starts; `prefix` is null for a name without one (or whose prefix is bound
    // to no namespace: `local` is the whole name then).
    void startChild(const char* prefix, const char* local);
    // An attribute of the child started last. A value that libxml2 copied (it held a reference
    // or was normalised) is read as libxml2 reads such a value into a tree.
    void addAttribute(const char* prefix, const char* local, const char* value, size_t size,
                      bool copied);
    // Text within the child started last, at any depth.
    void appendText(const char* text, size_t size);

private:
    struct Child {
        const char* prefix;
        const char* local;
        size_t textBegin;
        size_t textEnd;
        size_t attributesBegin;
        size_t attributesEnd;
    };
    struct Attribute {
        const char* prefix;
        const char* local;
        size_t valueBegin;
        size_t valueEnd;
        bool copied;
    };
    std::pair<size_t, size_t> trimmedText(int child) const;

    _xmlDoc* m_doc = nullptr;
    std::vector<Child> m_children;
    std::vector<Attribute> m_attributes;
    std::string m_bytes; // the children's texts and attribute values, one after another
};

// A parsed XML document, or an empty one. A load fails for any reason (fetch, size, time,
// content that is not well-formed) with one line saying why.
//
// A repairing parse reads a document that is not well-formed once more, with libxml2's
// recovery, after making good what real feeds get wrong: whatever comes before the XML
// declaration or the root goes, HTML's named character references (&nbsp;, &eacute;) give their
// characters, characters XML forbids are dropped, and bytes that are not valid in the declared
// encoding are read as windows-1252, as browsers do. A document refused by a limit is not read
// again. Every limit and every safety setting holds for the second reading as for the first,
// and both, with the repair between them, spend one CPU budget.
// Parsing never touches the network or the disk beyond the bytes given: no DTD is loaded and no
// external entity is read. Entities are not substituted while parsing: a reference stays a
// reference and text() resolves it; the parse counts what all references add and refuses a
// document whose entities expand beyond XmlLimits, as libxml2's own limits would.
// A parse runs on the calling thread and may run on any thread.
//
// A parse spends the budget it is given (see ReadingBudget), so that several readings of one
// document share it and a caller can call the reading off; without one it has limits.cpuTime.
class XmlDocument {
public:
    XmlDocument() = default;

    // The document at address, fetched by loader (see DocumentLoader::fetch for `cancelled`,
    // which calls the parse off too).
    static Result<XmlDocument> load(const QString& address, DocumentLoader& loader,
                                    const std::atomic_bool* cancelled = nullptr);
    // The document in `bytes`; safe on any thread.
    static Result<XmlDocument> parse(const QByteArray& bytes, const QString& baseAddress = {},
                                     const XmlLimits& limits = {}, ReadingBudget* budget = nullptr);
    // The same, repairing a document that is not well-formed (see above); safe on any thread.
    // With a sink, the elements it takes are read into it as the parse goes (see
    // XmlElementSink).
    static Result<XmlDocument> parseRepairing(const QByteArray& bytes,
                                              const QString& baseAddress = {},
                                              const XmlLimits& limits = {},
                                              ReadingBudget* budget = nullptr,
                                              XmlElementSink* sink = nullptr);
    // The same, reading the bytes as they arrive: the strict reading goes along with the
    // download, and a document that is not well-formed is read again, repaired, once the whole
    // body is there. A body that does not end whole gives no document. On the reading's own
    // thread, not the one that fetches.
    static Result<XmlDocument> parseRepairing(ArrivingBytes& arriving,
                                              const QString& baseAddress = {},
                                              const XmlLimits& limits = {},
                                              ReadingBudget* budget = nullptr,
                                              XmlElementSink* sink = nullptr);
    static Result<XmlDocument> loadRepairing(const QString& address, DocumentLoader& loader,
                                             const std::atomic_bool* cancelled = nullptr);
    // An HTML page, read with libxml2's HTML parser under the same limits; element names are
    // lower case. Safe on any thread.
    static Result<XmlDocument> parseHtml(const QByteArray& bytes, const QString& baseAddress = {},
                                         const XmlLimits& limits = {},
                                         ReadingBudget* budget = nullptr);
    // The part of an HTML page that names its feed, and nothing else: the html element, its
    // head and body, and the <link> elements directly in those whose rel says "alternate", with
    // their attributes (at most the first 1,000; the parse ends there). A big page costs little
    // memory this way. Safe on any thread.
    static Result<XmlDocument> parseHtmlLinks(const QByteArray& bytes,
                                              const QString& baseAddress = {},
                                              const XmlLimits& limits = {},
                                              ReadingBudget* budget = nullptr);
    // The same on a thread of Qt's global pool, so that a window's thread stays free. The
    // bytes are shared, not copied.
    static QFuture<Result<XmlDocument>> parseInBackground(const QByteArray& bytes,
                                                          const QString& baseAddress = {},
                                                          const XmlLimits& limits = {});

    bool isEmpty() const { return !m_doc; }
    // Why a repairing parse had to repair the document: the first error of the strict reading.
    // Empty for a well-formed document.
    const QString& repairReason() const { return m_repairReason; }
    // The root element, or a null node.
    XmlNode root() const;
    // Whether the document declares entities of its own, whose content may hold elements.
    bool declaresEntities() const;

    XmlNodeList selectNodes(const XmlPath& path) const;
    XmlNode selectSingleNode(const XmlPath& path) const;

private:
    XmlNode documentNode() const;
    // The second, repairing reading of a document the strict reading found not well-formed
    // for `why`.
    static Result<XmlDocument> readRepaired(const QByteArray& bytes, const QString& why,
                                            const QString& baseAddress, const XmlLimits& limits,
                                            ReadingBudget& spending, XmlElementSink* sink);
    // The document of one reading, owned from now on; or the reading's failure.
    static Result<XmlDocument> adopt(Result<_xmlDoc*> parsed);

    std::shared_ptr<_xmlDoc> m_doc;
    QString m_repairReason;
};
