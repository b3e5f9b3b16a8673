#pragma once

#include "core/Failure.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringView>

#include <atomic>
#include <chrono>
#include <memory>

struct _xmlDoc;
struct _xmlNode;
class DocumentLoader;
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
    std::shared_ptr<const XmlPathDetail::Compiled> m_compiled;
};

using XmlNodeList = QList<XmlNode>;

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

    XmlNodeList selectNodes(const XmlPath& path) const;
    XmlNode selectSingleNode(const XmlPath& path) const;

    // The character data of the element and its descendants, in document order, with references
    // resolved and XML white space trimmed at both ends. Line ends inside are LF. The document
    // keeps each reference to an entity of its own as a reference; it is resolved here, and the
    // load has checked that all of them together stay within the amplification limit.
    QString text() const;
    // The qualified name as written ("dc:date").
    QString name() const;
    // The value of the attribute with this qualified name as written ("xmlUrl", "xml:lang"),
    // references resolved; empty text when the element has no such attribute.
    QString attribute(const QString& name) const;

private:
    friend class XmlDocument;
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
    // CPU time of the parsing thread: "the document takes too long to read".
    std::chrono::milliseconds cpuTime{3000};
    // Attributes on one element, namespace declarations and declared defaults included: "too
    // many attributes". libxml2 2.9.14 checks attribute names for duplicates pair by pair, so a
    // start tag with tens of thousands of them takes minutes.
    int maxAttributes = 1000;
    // Entity references may add this many times the document's size (and a small allowance)
    // in text, counted over the whole document: "the document's entities expand too far".
    int entityAmplification = 10;
};

// A parsed XML document, or an empty one. A load fails for any reason (fetch, size, time,
// content that is not well-formed) with one line saying why.
// Parsing never touches the network or the disk beyond the bytes given: no DTD is loaded and no
// external entity is read. Entities are not substituted while parsing: a reference stays a
// reference and text() resolves it; the parse counts what all references add and refuses a
// document whose entities expand beyond XmlLimits, as libxml2's own limits would.
// A parse runs on the calling thread and may run on any thread.
class XmlDocument {
public:
    XmlDocument() = default;

    // The document at address, fetched by loader (see DocumentLoader::fetch for `cancelled`).
    static Result<XmlDocument> load(const QString& address, DocumentLoader& loader,
                                    const std::atomic_bool* cancelled = nullptr);
    // The document in `bytes`; safe on any thread.
    static Result<XmlDocument> parse(const QByteArray& bytes, const QString& baseAddress = {},
                                     const XmlLimits& limits = {});
    // The same on a thread of Qt's global pool, so that a window's thread stays free. The
    // bytes are shared, not copied.
    static QFuture<Result<XmlDocument>> parseInBackground(const QByteArray& bytes,
                                                          const QString& baseAddress = {},
                                                          const XmlLimits& limits = {});

    bool isEmpty() const { return !m_doc; }

    XmlNodeList selectNodes(const XmlPath& path) const;
    XmlNode selectSingleNode(const XmlPath& path) const;

private:
    XmlNode documentNode() const;

    std::shared_ptr<_xmlDoc> m_doc;
};
