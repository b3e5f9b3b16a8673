#pragma once

#include <QList>
#include <QString>
#include <QStringView>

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
    // resolved and XML white space trimmed at both ends. Line ends inside are LF.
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

// A parsed XML document, or an empty one. A load that fails for any reason (fetch, size, time,
// content that is not well-formed) leaves the document empty; lastError() says why.
// Parsing never touches the network or the disk beyond the bytes given: no DTD is loaded and no
// external entity is read; libxml2's limits against entity expansion stay on.
class XmlDocument {
public:
    XmlDocument() = default;

    bool load(const QString& address, DocumentLoader& loader);
    bool loadXml(const QByteArray& bytes, const QString& baseAddress = {});

    bool isEmpty() const { return !m_doc; }
    QString lastError() const { return m_error; }

    XmlNodeList selectNodes(const XmlPath& path) const;
    XmlNode selectSingleNode(const XmlPath& path) const;

private:
    XmlNode documentNode() const;

    std::shared_ptr<_xmlDoc> m_doc;
    QString m_error;
};
