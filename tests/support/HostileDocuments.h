#pragma once

#include <QByteArray>
#include <QList>

// Documents made to cost a reader time or memory, each made on demand from a few bytes of code:
// the tests read them under the reading's budget, and bench_hostile measures what they cost.
namespace HostileDocuments {

constexpr qsizetype MiB = 1024 * 1024;

// A feed that is fine on its own, for the hostile parts to follow or surround.
inline QByteArray smallFeed()
{
    return "<rss version=\"2.0\"><channel><title>Small</title><link>http://small.example/</link>"
           "<item><title>One</title><description>The first</description></item>"
           "</channel></rss>\n";
}

// piece, again and again, up to size bytes.
inline QByteArray repeatedTo(const QByteArray& piece, qsizetype size)
{
    return piece.repeated(size / piece.size());
}

struct Case {
    const char* name;
    QByteArray (*make)();
};

inline QByteArray doctypes()
{
    return QByteArray("<!DOCTYPE>").repeated(320000) + smallFeed();
}

inline QByteArray internalSubsets()
{
    return QByteArray("<!DOCTYPE x [ ]>").repeated(33000) + smallFeed();
}

inline QByteArray ampersands()
{
    return smallFeed() + repeatedTo("&", 63 * MiB);
}

inline QByteArray lessThans()
{
    return smallFeed() + repeatedTo("< ", 63 * MiB);
}

inline QByteArray bogusReferences()
{
    return smallFeed() + repeatedTo("&bogus;", 63 * MiB);
}

// A web page whose head holds nothing but links, none of them to a feed.
inline QByteArray pageOfLinks(const QByteArray& link)
{
    return "<!DOCTYPE html><html><head><title>Links</title>\n" + repeatedTo(link, 63 * MiB) +
           "</head><body><p>Nothing here</p></body></html>\n";
}

inline QByteArray pageOfStyleLinks()
{
    return pageOfLinks("<link rel=\"stylesheet\" href=\"/s.css\">\n");
}

inline QByteArray pageOfAlternateLinks()
{
    return pageOfLinks("<link rel=\"alternate\" hreflang=\"x\" href=\"/x\">\n");
}

// One item whose description is a single text of 63 MiB.
inline QByteArray oneBigText()
{
    return "<rss version=\"2.0\"><channel><title>Big</title><item><title>One</title><description>" +
           repeatedTo("x", 63 * MiB) + "</description></item></channel></rss>\n";
}

// A valid feed of 62 MiB in 1.9 million small items.
inline QByteArray manyItems()
{
    QByteArray feed = "<rss version=\"2.0\"><channel><title>Many</title>\n";
    feed.reserve(62 * MiB);
    for (int i = 0; i < 1900000; ++i)
        feed +=
            "<item><title>" + QByteArray::number(i, 16).rightJustified(6, '0') + "</title></item>";
    return feed + "</channel></rss>\n";
}

// A feed whose one item's description is `text`.
inline QByteArray feedAround(const QByteArray& text)
{
    return "<rss version=\"2.0\"><channel><title>Around</title><item><title>One</title>"
           "<description>" +
           text + "</description></item></channel></rss>\n";
}

inline QByteArray ampersandsInside()
{
    return feedAround(repeatedTo("&", 63 * MiB));
}

inline QByteArray lessThansInside()
{
    return feedAround(repeatedTo("< ", 63 * MiB));
}

inline QByteArray bogusReferencesInside()
{
    return feedAround(repeatedTo("&bogus;", 63 * MiB));
}

// The documents that go through the repair: a strict reading refuses each at once. Hostile
// text after the feed ends the second reading at the feed's end; inside it, the repair and the
// second reading go through all of it.
inline QList<Case> repairCases()
{
    return {{"<!DOCTYPE> x 320,000", doctypes},
            {"<!DOCTYPE x [ ]> x 33,000", internalSubsets},
            {"a feed, then 63 MiB of &", ampersands},
            {"a feed, then 63 MiB of '< '", lessThans},
            {"a feed, then 63 MiB of &bogus;", bogusReferences},
            {"63 MiB of & in a feed", ampersandsInside},
            {"63 MiB of '< ' in a feed", lessThansInside},
            {"63 MiB of &bogus; in a feed", bogusReferencesInside}};
}

} // namespace HostileDocuments
