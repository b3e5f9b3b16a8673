/*
 * Builds benchmark feed documents in memory, item by item, so a caller can ask for any item count.
 * rss() and atom() write a short channel header and then, for each index, the same title, link, id
 * and a description made of four copies of the filler, differing only in element names and date
 * notation.
 */
#pragma once

#include <QByteArray>

// The feeds the listing and store benchmarks read: items of about 1 KB each (a title, a link,
// an HTML description, a date, a guid), in RSS 2.0 or, carrying the same, in Atom 1.0.
namespace GeneratedFeeds {

// A quarter of each item's description.
inline QByteArray fillerText()
{
    // Returned by value on each call; rss() and atom() fetch it once before their loops and append
    // it four times per item.
    return "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
           "incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud "
           "exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat. ";
}

inline QByteArray rss(int items)
{
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\">\n<channel>\n"
        "<title>Bench</title><link>http://bench.example/</link>"
        "<description>Generated</description>\n";
    const QByteArray filler = fillerText();
    // Every item carries the same date, while its title, link and guid differ by index, so guids
    // are unique within a document.
    for (int i = 0; i < items; ++i) {
        xml += "<item><title>Headline number " + QByteArray::number(i) +
               " &amp; more</title><link>http://bench.example/item/" + QByteArray::number(i) +
               "</link><description>&lt;p&gt;" + filler + filler + filler + filler +
               "&lt;/p&gt;</description><pubDate>Mon, 07 Dec 2026 09:00:00 GMT</pubDate>"
               "<guid>urn:bench:" +
               QByteArray::number(i) + "</guid></item>\n";
    }
    xml += "</channel>\n</rss>\n";
    return xml;
}

inline QByteArray atom(int entries)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                     "<feed xmlns=\"http://www.w3.org/2005/Atom\">\n"
                     "<title>Bench</title><id>urn:bench</id>"
                     "<updated>2026-12-07T09:00:00Z</updated>\n";
    const QByteArray filler = fillerText();
    // Entries mirror the RSS items: the escaped HTML goes into content of type html, and the link
    // is an attribute rather than text.
    for (int i = 0; i < entries; ++i) {
        xml += "<entry><title>Headline number " + QByteArray::number(i) +
               " &amp; more</title><link href=\"http://bench.example/item/" +
               QByteArray::number(i) + "\"/><content type=\"html\">&lt;p&gt;" + filler + filler +
               filler + filler +
               "&lt;/p&gt;</content><published>2026-12-07T09:00:00Z</published>"
               "<id>urn:bench:" +
               QByteArray::number(i) + "</id></entry>\n";
    }
    xml += "</feed>\n";
    return xml;
}

} // namespace GeneratedFeeds
