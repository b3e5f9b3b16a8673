#pragma once

#include "core/Failure.h"
#include "core/ItemRecord.h"
#include "core/XmlDocument.h"
#include "reader/FeedHints.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>

#include <atomic>
#include <memory>
#include <utility>

class ArrivingBytes;
class DocumentLoader;

// What the bytes fetched from an address are to the reader: a feed in one of the formats it
// reads (RSS 0.9x and 2.0, RSS 0.90 and 1.0, Atom 0.3 and 1.0), with its items; or a web page
// that names its feed, whose address is then to be fetched; or why there is nothing to list.
//
// A format is known by the namespace and local name of the document's root, whatever its
// prefix. A document that is not well-formed is read again with repairs (see XmlDocument). A
// web page is read with the HTML parser, and its first <link rel="alternate"> of an RSS or Atom
// type names the feed.
//
// The items are read into records at once and the document is freed: what stays is what the
// list and the pages need (see ItemRecord). Two items of one document never share a key: a key
// seen before in the same document gets "#2", "#3", ... after it, so that every item is listed.
//
// read() is a function of the bytes and their address alone and may run on any thread.
class FeedDocument {
public:
    enum class Format {
        None, // nothing read, or a web page that names its feed
        Rss,  // RSS 0.9x and 2.0, with or without a namespace
        Rdf,  // RSS 0.90 and 1.0
        Atom, // Atom 0.3 and 1.0
    };
    // Whether a web page's feed link counts: a page found by following one does not, so that a
    // load takes one hop from a page to its feed at most.
    enum class Discovery { Allowed, NotAllowed };

    FeedDocument() = default;

    // The feed in `bytes`, fetched from address (an http, https or file: address or a local
    // path); or, when they are a web page that links to its feed, the feed's address
    // (discoveredAddress()); or the reason, in plain words, why they list nothing.
    // The bytes are let go of as soon as the document is parsed, so that they and the records
    // never take memory at once: pass them moved when nothing else needs them. Once
    // `cancelled` is set, the reading stops at its next look at its budget.
    static Result<FeedDocument> read(QByteArray bytes, const QString& address,
                                     Discovery discovery = Discovery::Allowed,
                                     const std::atomic_bool* cancelled = nullptr);
    // The same on a thread of Qt's global pool, so that a window's thread stays free. The
    // bytes are shared, not copied.
    static QFuture<Result<FeedDocument>>
    readInBackground(const QByteArray& bytes, const QString& address, Discovery discovery,
                     std::shared_ptr<const std::atomic_bool> cancelled = {});
    // The same, reading the bytes as they arrive: the reading of a well-formed feed goes along
    // with the download; anything else waits for the whole body and is read as above. A body
    // that does not end whole is not read. While the reading waits for bytes, its thread leaves
    // its place in the pool to other work.
    static QFuture<Result<FeedDocument>>
    readArrivingInBackground(std::shared_ptr<ArrivingBytes> arriving, const QString& address,
                             Discovery discovery,
                             std::shared_ptr<const std::atomic_bool> cancelled = {});
    // Fetches address and reads it; the feed a web page names is fetched and read in turn. It
    // waits for each fetch as DocumentLoader::fetch does.
    static Result<FeedDocument> load(const QString& address, DocumentLoader& loader);
    // The item elements of a feed document, in document order; none when it is in no format
    // read. read() makes its records of these.
    static XmlNodeList itemElements(const XmlDocument& document);
    // The reason to give when the feed a page names, at feedAddress, cannot be fetched or read.
    static QString discoveredFeedFailure(const QString& feedAddress, const QString& why);

    // The address of the feed a web page links to, resolved against the page's address; empty
    // for a feed.
    const QString& discoveredAddress() const { return m_discovered; }
    bool isDiscovery() const { return !m_discovered.isEmpty(); }

    Format format() const { return m_format; }
    // Where the feed was read from: after a hop from a web page, its feed's address.
    const QString& address() const { return m_address; }
    // The feed's own name: the channel's title (RSS, RDF) or the feed's (Atom), as plain text on
    // one line; empty when it has none.
    const QString& title() const { return m_title; }
    // The items (RSS and RDF) or entries (Atom), in document order.
    const QList<ItemRecord>& records() const { return m_records; }
    QList<ItemRecord> takeRecords() { return std::exchange(m_records, {}); }
    // The headline list's lines for the records (ItemRecord::headlineEntries()), made with them
    // off the window's thread.
    QStringList takeHeadlines() { return std::exchange(m_headlines, {}); }
    // Why the document had to be repaired: the first error of the strict parse. Empty for a
    // well-formed document.
    const QString& repairReason() const { return m_repairReason; }
    // What the feed says about how often to read it.
    const FeedHints& hints() const { return m_hints; }

private:
    // What is left of the parsed document goes to `leftover`, for its owner to free once the
    // result is out.
    static Result<FeedDocument> read(QByteArray bytes, const QString& address, Discovery discovery,
                                     const std::atomic_bool* cancelled, XmlDocument& leftover);
    static Result<FeedDocument> readArriving(ArrivingBytes& arriving, const QString& address,
                                             Discovery discovery, const std::atomic_bool* cancelled,
                                             XmlDocument& leftover);
    // The feed in a document of a format read, from what was read of it as it was parsed.
    template <typename ItemsRead>
    static Result<FeedDocument> feedOf(const QString& address, const XmlDocument& xml,
                                       Format format, ItemsRead& items);

    Format m_format = Format::None;
    QList<ItemRecord> m_records;
    QStringList m_headlines;
    QString m_title;
    QString m_repairReason;
    QString m_address;
    QString m_discovered;
    FeedHints m_hints;
};
