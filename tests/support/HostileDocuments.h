#pragma once

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <cstring>

// Documents made to cost a reader time or memory, each made on demand from a few bytes of code:
// the tests read them under the reading's budget, and bench_hostile measures what they cost.
// Each is built in one buffer of its final size, so that making it costs no more memory than
// holding it.
namespace HostileDocuments {

constexpr qsizetype MiB = 1024 * 1024;

// before, then piece again and again up to size bytes, then after.
inline QByteArray build(const QByteArray& before, const QByteArray& piece, qsizetype size,
                        const QByteArray& after)
{
    const qsizetype filled = size / piece.size() * piece.size();
    QByteArray out(before.size() + filled + after.size(), Qt::Uninitialized);
    char* at = out.data();
    std::memcpy(at, before.constData(), size_t(before.size()));
    at += before.size();
    if (filled > 0) {
        std::memcpy(at, piece.constData(), size_t(piece.size()));
        for (qsizetype done = piece.size(); done < filled;) {
            const qsizetype step = std::min(done, filled - done);
            std::memcpy(at + done, at, size_t(step));
            done += step;
        }
    }
    std::memcpy(at + filled, after.constData(), size_t(after.size()));
    return out;
}

// A feed that is fine on its own, for the hostile parts to follow or surround.
inline QByteArray smallFeed()
{
    return "<rss version=\"2.0\"><channel><title>Small</title><link>http://small.example/</link>"
           "<item><title>One</title><description>The first</description></item>"
           "</channel></rss>\n";
}

struct Case {
    const char* name;
    QByteArray (*make)();
};

inline QByteArray doctypes()
{
    return build({}, "<!DOCTYPE>", 320000 * 10, smallFeed());
}

inline QByteArray internalSubsets()
{
    return build({}, "<!DOCTYPE x [ ]>", 33000 * 16, smallFeed());
}

inline QByteArray ampersands()
{
    return build(smallFeed(), "&", 63 * MiB, {});
}

inline QByteArray lessThans()
{
    return build(smallFeed(), "< ", 63 * MiB, {});
}

inline QByteArray bogusReferences()
{
    return build(smallFeed(), "&bogus;", 63 * MiB, {});
}

// A feed whose one item's description is `piece` repeated to size bytes.
inline QByteArray feedAround(const QByteArray& piece, qsizetype size)
{
    return build("<rss version=\"2.0\"><channel><title>Around</title><item><title>One</title>"
                 "<description>",
                 piece, size, "</description></item></channel></rss>\n");
}

inline QByteArray ampersandsInside()
{
    return feedAround("&", 63 * MiB);
}

inline QByteArray lessThansInside()
{
    return feedAround("< ", 63 * MiB);
}

inline QByteArray bogusReferencesInside()
{
    return feedAround("&bogus;", 63 * MiB);
}

// One item whose description is a single text of 63 MiB.
inline QByteArray oneBigText()
{
    return feedAround("x", 63 * MiB);
}

// A web page whose head holds nothing but links, none of them to a feed.
inline QByteArray pageOfLinks(const QByteArray& link)
{
    return build("<!DOCTYPE html><html><head><title>Links</title>\n", link, 63 * MiB,
                 "</head><body><p>Nothing here</p></body></html>\n");
}

inline QByteArray pageOfStyleLinks()
{
    return pageOfLinks("<link rel=\"stylesheet\" href=\"/s.css\">\n");
}

inline QByteArray pageOfAlternateLinks()
{
    return pageOfLinks("<link rel=\"alternate\" hreflang=\"x\" href=\"/x\">\n");
}

// A valid feed of 62 MiB in 1.9 million small items.
inline QByteArray manyItems()
{
    const QByteArray end = "</channel></rss>\n";
    QByteArray feed = "<rss version=\"2.0\"><channel><title>Many</title>\n";
    feed.reserve(62 * MiB);
    for (int i = 0; i < 1900000; ++i)
        feed.append("<item><title>")
            .append(QByteArray::number(i, 16).rightJustified(6, '0'))
            .append("</title></item>");
    return feed.append(end);
}

// A valid feed of 62 MiB in the most items a feed may have (100,000), each with a title, a
// link, a guid and a description of about 600 bytes: the biggest feed that is read.
inline QByteArray mostItems()
{
    const QByteArray end = "</channel></rss>\n";
    QByteArray feed = "<rss version=\"2.0\"><channel><title>Most</title>\n";
    feed.reserve(63 * MiB);
    const QByteArray text =
        QByteArray("All work and no play makes a feed a dull feed. ").repeated(11);
    for (int i = 0; i < 100000; ++i) {
        const QByteArray n = QByteArray::number(i);
        feed.append("<item><title>Item ")
            .append(n)
            .append("</title><link>http://most.example/")
            .append(n)
            .append("</link><guid>most-")
            .append(n)
            .append("</guid><description>")
            .append(text)
            .append("</description></item>\n");
    }
    return feed.append(end);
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
