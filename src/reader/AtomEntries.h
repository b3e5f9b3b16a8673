#pragma once

#include "core/ItemFields.h"
#include "core/ItemRecord.h"
#include "core/XmlDocument.h"

#include <QString>

// The fields of an Atom 1.0 or 0.3 entry as the reader lists and shows them.
//
// Atom says how each text is written: as text, as HTML escaped in the element, or as XHTML
// inside a div (in Atom 0.3: as XML, escaped or in base64, of a given media type). The headline
// is the title's visible text. The item page takes the fields as markup, as it takes RSS's: text
// is escaped, so that it shows as text, HTML goes in as it is, XHTML as the div's content.
namespace AtomEntries {

bool isEntry(const XmlNode& item);

// The title's visible text: markup removed and references resolved.
QString title(const XmlNode& entry);

// The title (escaped), the link (the first whose rel is absent or "alternate", resolved against
// xml:base and the document's address), the date (published, else updated; in Atom 0.3 issued,
// else modified; as written, or "No Information") and the description (content, else summary).
ItemFields fieldsOf(const XmlNode& entry);

// The entry's id, its first author's name, and its first link of rel "enclosure" (resolved as
// the link is).
QString id(const XmlNode& entry);
QString author(const XmlNode& entry);
Enclosure enclosure(const XmlNode& entry);

} // namespace AtomEntries
