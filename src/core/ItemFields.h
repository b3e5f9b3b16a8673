#pragma once

#include <QString>

class XmlNode;

// The four texts of one feed item as the reader shows them: the current news item and the
// current weather item each live in one of these.
struct ItemFields {
    QString title;
    QString link;
    QString description;
    QString published;

    void clear() { *this = ItemFields{}; }
    bool operator==(const ItemFields&) const = default;
};

// The text of an item's first "pubDate" or "dc:date", whichever comes first; "No Information"
// when it has neither.
QString publishedText(const XmlNode& item);
