#pragma once

#include <QByteArray>
#include <QString>

// What a repairing parse makes good before it reads a document that is not well-formed once
// more (see XmlDocument).
namespace XmlRepair {

// The text of the document, decoded and repaired, as UTF-8 without an XML declaration:
// - decoded by its byte-order mark, else its declared encoding, else as UTF-8; bytes that are not
//   valid in that encoding are read as windows-1252, as browsers do, and so is ISO-8859-1;
// - whatever comes before the XML declaration, or before the first markup, is gone;
// - characters XML forbids are dropped, and so are references to them;
// - HTML's named character references become the characters they stand for, a reference to an
//   entity nobody declared stays as text, and so does an "&" that starts no reference.
// Character data sections and comments keep their text as it is.
QByteArray repairedText(const QByteArray& bytes);

// The encoding a document declares in its XML declaration, as written; empty when none.
QString declaredEncoding(const QByteArray& bytes);

} // namespace XmlRepair
