/*
 * Reads the outlines of an OPML document into one flat list, and writes a list of feeds back out
 * as an OPML 2.0 document. read walks the body's outline elements depth first. write streams one
 * empty outline element per feed through Qt's XML stream writer. canCarry is the check a caller
 * makes on each name and address before handing them to write.
 */
#include "library/Opml.h"

#include "core/Failure.h"
#include "core/XmlDocument.h"

#include <QXmlStreamWriter>

#include <utility>

namespace Opml {

QList<Outline> read(const XmlDocument& document)
{
    const XmlNode body = document.selectSingleNode(u"opml/body");
    if (!body)
        throw OperationFailed(QStringLiteral("not an OPML document (no opml/body element)"));

    QList<Outline> outlines;
    static const XmlPath children(u"outline");
    // Depth first with a stack of its own, so outlines come in document order however deeply
    // categories nest.
    QList<XmlNodeList> pending{body.selectNodes(children)};
    // next holds, for each list on the stack, the index of the outline to visit next. The two
    // lists always grow and shrink together, so the top index always belongs to the top list.
    QList<qsizetype> next{0};
    while (!pending.isEmpty()) {
        // When the top list is used up, its level is popped and the walk resumes in the parent
        // list at its saved index.
        if (next.last() == pending.last().size()) {
            pending.removeLast();
            next.removeLast();
            continue;
        }
        const XmlNode outline = pending.last()[next.last()++];
        XmlNodeList inner = outline.selectNodes(children);
        QString name = outline.attribute(QStringLiteral("text")).trimmed();
        if (name.isEmpty())
            name = outline.attribute(QStringLiteral("title")).trimmed();
        const QString address = outline.attribute(QStringLiteral("xmlUrl")).trimmed();
        // An outline with an address is kept, and so is a leaf without one, so that it can be
        // reported. A category without an address is dropped, but its children still come:
        // category A holding B and C, then D, gives B, C, D.
        if (!address.isEmpty() || inner.isEmpty())
            outlines.append({name, address});
        if (!inner.isEmpty()) {
            pending.append(std::move(inner));
            next.append(0);
        }
    }
    return outlines;
}

bool canCarry(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A high surrogate followed by a low one is a valid pair and passes as a whole. A lone
        // half lies in D800 to DFFF, which is outside every allowed range, so it fails.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                             (c >= 0xE000 && c <= 0xFFFD);
        if (!allowed)
            return false;
    }
    return true;
}

QByteArray write(const QList<Outline>& feeds, const QDateTime& created)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("opml"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
    xml.writeStartElement(QStringLiteral("head"));
    xml.writeTextElement(QStringLiteral("title"), QStringLiteral("Tarnel RSS subscriptions"));
    xml.writeTextElement(QStringLiteral("dateCreated"), created.toUTC().toString(Qt::RFC2822Date));
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("body"));
    for (const Outline& feed : feeds) {
        xml.writeEmptyElement(QStringLiteral("outline"));
        xml.writeAttribute(QStringLiteral("type"), QStringLiteral("rss"));
        xml.writeAttribute(QStringLiteral("text"), feed.name);
        xml.writeAttribute(QStringLiteral("title"), feed.name);
        xml.writeAttribute(QStringLiteral("xmlUrl"), feed.address);
    }
    // Ending the document also closes the body and opml elements, which are still open here.
    xml.writeEndDocument();
    return out;
}

} // namespace Opml
