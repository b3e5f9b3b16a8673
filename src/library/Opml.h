#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>

class XmlDocument;

// OPML, the list of subscriptions that feed readers exchange. Reading takes what readers
// write, 1.0 and 2.0 alike; writing gives OPML 2.0.
namespace Opml {

// One outline as the document gives it: a feed when it has an address.
struct Outline {
    QString name;    // the text attribute, or the title when there is no text
    QString address; // the xmlUrl attribute
};

// The outlines of the document's body in document order, those nested in categories included,
// each trimmed of white space. A category (an outline holding other outlines) counts only when
// it has an address of its own. Throws OperationFailed when the document is no OPML document.
QList<Outline> read(const XmlDocument& document);

// Whether XML can carry this text: no control character other than tab, LF and CR, no lone
// half of a surrogate pair, no U+FFFE or U+FFFF.
bool canCarry(QStringView text);

// An OPML 2.0 document listing the feeds in the order given, one rss outline each. Names and
// addresses must be text XML can carry.
QByteArray write(const QList<Outline>& feeds, const QDateTime& created);

} // namespace Opml
