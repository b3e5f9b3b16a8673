#include "reader/FeedDocument.h"

#include "core/ArrivingBytes.h"
#include "core/Background.h"
#include "core/DocumentLoader.h"
#include "core/ReadingBudget.h"
#include "core/XmlDocument.h"
#include "reader/FeedItems.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

using namespace FeedItems::Namespaces;

// The address as a URL: a local path becomes a file: URL, so that relative addresses in the
// document resolve against it.
QUrl addressUrl(const QString& address)
{
    const QUrl url(address);
    if (url.scheme().size() > 1)
        return url;
    return QUrl::fromLocalFile(QFileInfo(address).absoluteFilePath());
}

// The bytes after a byte-order mark and white space.
QByteArrayView content(const QByteArray& bytes)
{
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    return view.trimmed();
}

// What the bytes are when they are plainly no markup at all; empty when they may be.
QString kindOfNonMarkup(const QByteArray& bytes)
{
    const QByteArrayView view = content(bytes);
    if (view.startsWith('{') || view.startsWith('['))
        return QStringLiteral("JSON data");
    if (view.startsWith("%PDF"))
        return QStringLiteral("a PDF document");
    if (view.startsWith("\x89PNG") || view.startsWith("GIF8") || view.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("an image");
    if (view.startsWith("\x1F\x8B") || view.startsWith("PK\x03\x04"))
        return QStringLiteral("compressed data");
    return {};
}

// Whether the bytes start as an HTML page does: with an html, head or body element, perhaps
// after comments and a document type; or with a document type of html and an element that is
// no feed's root (a feed may carry an HTML document type and stay a feed).
bool looksLikeHtml(const QByteArray& bytes)
{
    const QByteArrayView view = content(bytes);
    const QByteArray head =
        view.first(std::min<qsizetype>(view.size(), 4096)).toByteArray().toLower();
    bool htmlType = false;
    qsizetype at = 0;
    for (;;) {
        while (at < head.size() && QChar::isSpace(uchar(head[at])))
            ++at;
        const QByteArrayView rest = QByteArrayView(head).sliced(at);
        qsizetype end = -1;
        if (rest.startsWith("<!--")) {
            end = head.indexOf("-->", at);
            end = end < 0 ? end : end + 3;
        } else if (rest.startsWith("<?")) {
            end = head.indexOf("?>", at);
            end = end < 0 ? end : end + 2;
        } else if (rest.startsWith("<!doctype")) {
            htmlType = rest.sliced(9).trimmed().startsWith("html");
            end = head.indexOf('>', at);
            end = end < 0 ? end : end + 1;
        } else {
            break;
        }
        if (end < 0)
            return false;
        at = end;
    }
    if (at >= head.size() || head[at] != '<')
        return false;
    qsizetype nameEnd = at + 1;
    while (nameEnd < head.size() && !QChar::isSpace(uchar(head[nameEnd])) && head[nameEnd] != '>' &&
           head[nameEnd] != '/')
        ++nameEnd;
    const QByteArray name = head.mid(at + 1, nameEnd - at - 1);
    if (name == "html" || name == "head" || name == "body")
        return true;
    const QByteArray local = name.mid(name.lastIndexOf(':') + 1);
    return htmlType && local != "rss" && local != "feed" && local != "rdf";
}

FeedDocument::Format formatOf(const XmlNode& root)
{
    const QString local = root.localName();
    const QString ns = root.namespaceUri();
    if (local == QLatin1StringView("rss"))
        return FeedDocument::Format::Rss;
    if (local == QLatin1StringView("RDF") && ns == Rdf)
        return FeedDocument::Format::Rdf;
    if (local == QLatin1StringView("feed") && (ns == Atom10 || ns == Atom03))
        return FeedDocument::Format::Atom;
    return FeedDocument::Format::None;
}

bool isRssName(const XmlNode& node, QLatin1StringView local)
{
    if (node.localName() != local)
        return false;
    const QString ns = node.namespaceUri();
    return ns.isEmpty() || ns == Rss10 || ns == Rss090;
}

XmlNodeList itemsOf(const XmlDocument& document, FeedDocument::Format format)
{
    const XmlNode root = document.root();
    switch (format) {
    case FeedDocument::Format::Rss: {
        // An RSS root without a prefix takes the path it always took.
        if (!root.name().contains(u':'))
            return FeedItems::items(document);
        const QString ns = root.namespaceUri();
        XmlNodeList items;
        for (const XmlNode& channel : root.childElements(XmlName(ns, u"channel")))
            items += channel.childElements(XmlName(ns, u"item"));
        return items;
    }
    case FeedDocument::Format::Rdf: {
        // The items of the root, and of the channel where a feed puts them there.
        XmlNodeList items;
        for (const XmlNode& child : root.childElements()) {
            if (isRssName(child, QLatin1StringView("item"))) {
                items.append(child);
            } else if (isRssName(child, QLatin1StringView("channel"))) {
                for (const XmlNode& inner : child.childElements()) {
                    if (isRssName(inner, QLatin1StringView("item")))
                        items.append(inner);
                }
            }
        }
        return items;
    }
    case FeedDocument::Format::Atom:
        return root.childElements(XmlName(root.namespaceUri(), u"entry"));
    case FeedDocument::Format::None:
        break;
    }
    return {};
}

// The feed's own name: the title of the channel (RSS, RDF) or of the feed (Atom), as plain text
// on one line.
QString titleOf(const XmlNode& root, FeedDocument::Format format)
{
    XmlNode holder = format == FeedDocument::Format::None ? XmlNode() : root;
    if (!holder.isNull() &&
        (format == FeedDocument::Format::Rss || format == FeedDocument::Format::Rdf)) {
        holder = holder.firstChildNamed(QLatin1StringView("channel"));
    }
    // The title comes first in nearly every feed: the look stops there, before the items.
    return holder.firstChildNamed(QLatin1StringView("title")).text().simplified();
}

// The most items a feed may have. Within the size limit of a fetch, the records of this many
// items, their texts twice the size of the bytes they came from (UTF-16) and what each record
// costs on its own (about 600 bytes), stay within four times the document's size and 64 MB,
// with the bytes themselves; a feed of millions of tiny items would not. The biggest real feeds
// (podcasts with every episode, archives) have some thousands.
constexpr qsizetype MostItems = 100000;

QString tooManyItems()
{
    return QStringLiteral("the feed has more than 100,000 items");
}

// Makes the records of the items as the parse reads them, so that the parse frees each item's
// elements as soon as its record is made and the document never stands in memory whole. It
// takes what stands where an item of some format stands; which of them are the feed's items is
// decided once the document is whole, so what it takes in vain is only dropped.
class ItemsAsRead final : public XmlElementSink {
public:
    ItemsAsRead(const QString& base, ReadingBudget& budget)
        : m_base(base)
        , m_budget(budget)
    {
    }

    int take(const XmlNode& element) override
    {
        if (!element.hasLocalName(QLatin1StringView("item")) &&
            !element.hasLocalName(QLatin1StringView("entry"))) {
            if (isChannel(element.parent()))
                m_hints.read(element);
            return -1;
        }
        const XmlNode parent = element.parent();
        if (!parent.parent().isNull() && !parent.hasLocalName(QLatin1StringView("channel")))
            return -1;
        if (full())
            return -1;
        m_plainRss = m_plainRss && element.hasName(plainItem()) && parent.hasName(plainChannel()) &&
                     parent.parent().parent().isNull();
        return keep(FeedItems::recordOf(element, m_base));
    }
    // The items of plain RSS are read without a tree for their content: the parse keeps what
    // their fields need as it reads them, which costs far less than the tree.
    bool takesFlat(const XmlNode& parent, QByteArrayView namespaceUri, QByteArrayView prefix,
                   QByteArrayView localName) override
    {
        return namespaceUri.isEmpty() && prefix.isEmpty() && localName == "item" &&
               parent.hasName(plainChannel()) && parent.parent().parent().isNull();
    }
    int takeFlat(const XmlNode& element, const XmlFlatContent& content) override
    {
        return full() ? -1 : keep(FeedItems::recordOf(element, content, m_base));
    }
    void startOver() override
    {
        m_records.clear();
        m_keyHashes.clear();
        m_headlines.clear();
        m_plainRss = true;
        m_hints = {};
        m_channel = {};
    }

    // Whether the records the last recordsOf() gave are those taken, with keys that differ all.
    bool keysApart() const { return m_keysApart; }
    // The headline list's lines for the records the last recordsOf() or plainRssRecords() gave,
    // when they are those taken, in their order.
    std::optional<QStringList> takeHeadlines()
    {
        if (!m_asTaken)
            return std::nullopt;
        return std::exchange(m_headlines, {});
    }
    // The records of a well-formed RSS document whose root, channels and items have no
    // namespace, when everything taken was such an item: its items are then just those taken,
    // in their order (every element at their place is offered as it closes, and no entity can
    // hold one when the document declares none; a repaired document may end with elements left
    // open, never offered), and no look over the document is needed to find them. Empty
    // otherwise.
    std::optional<QList<ItemRecord>> plainRssRecords(const XmlDocument& document)
    {
        if (!m_plainRss || !document.repairReason().isEmpty() || document.declaresEntities() ||
            !document.root().hasName(plainRoot()))
            return std::nullopt;
        m_keysApart = hashesApart();
        m_asTaken = true;
        return std::exchange(m_records, {});
    }

    // What the feed says of how often to read it, as FeedHints::fromDocument() reads it, but
    // for what entities hold: read from its elements as they came, so that no look over the
    // whole channel is needed.
    FeedHints hints() const { return m_hints.result(); }

    // The records of `items`, in their order: those taken, and for an item not taken one made
    // now. When the items are just those taken, in the order taken (nearly always), the list
    // taken is the list given, so that two lists of records never stand in memory at once.
    QList<ItemRecord> recordsOf(const XmlNodeList& items)
    {
        bool asTaken = items.size() == m_records.size();
        for (qsizetype i = 0; asTaken && i < items.size(); ++i)
            asTaken = items[i].takenIndex() == i;
        m_keysApart = asTaken && hashesApart();
        m_asTaken = asTaken;
        if (asTaken)
            return std::exchange(m_records, {});
        QList<ItemRecord> records;
        records.reserve(items.size());
        for (const XmlNode& item : items) {
            const int taken = item.takenIndex();
            records.append(taken >= 0 && taken < m_records.size()
                               ? std::move(m_records[taken])
                               : FeedItems::recordOf(item, m_base));
        }
        m_records.clear();
        return records;
    }

private:
    static const XmlName& plainRoot()
    {
        static const XmlName rss(u"", u"rss");
        return rss;
    }
    static const XmlName& plainChannel()
    {
        static const XmlName channel(u"", u"channel");
        return channel;
    }
    static const XmlName& plainItem()
    {
        static const XmlName item(u"", u"item");
        return item;
    }

    // Whether the feed has all the items it may have: the reading is refused then.
    bool full()
    {
        if (m_records.size() < MostItems)
            return false;
        m_budget.refuse(tooManyItems());
        return true;
    }

    // Keeps the record of the element taken next; its number.
    int keep(ItemRecord record)
    {
        // Hashed while the key is at hand: twins are told at the end without going back to it.
        m_keyHashes.push_back(qHash(record.key));
        // The same for the headline list's line: made later, it would read the headline back
        // from memory long left.
        m_headlines.append(record.headlineEntry());
        m_records.append(std::move(record));
        return int(m_records.size() - 1);
    }

    // Whether no two keys taken share a hash, so that no two are the same.
    bool hashesApart() const
    {
        std::vector<size_t> sorted = m_keyHashes;
        std::sort(sorted.begin(), sorted.end());
        return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
    }

    // Whether `node` is the element whose children say what FeedHints reads: the root of an
    // Atom feed, else the root's first channel.
    bool isChannel(const XmlNode& node)
    {
        if (node.isNull())
            return false;
        const XmlNode up = node.parent();
        if (up.isNull())
            return node.hasLocalName(QLatin1StringView("feed"));
        if (!up.parent().isNull())
            return false;
        if (m_channel.isNull()) {
            if (!node.hasLocalName(QLatin1StringView("channel")) ||
                up.hasLocalName(QLatin1StringView("feed")))
                return false;
            // The root's first channel stands before this one, or is it.
            m_channel = up.firstChildNamed(QLatin1StringView("channel"));
        }
        return node == m_channel;
    }

    const QString& m_base;
    ReadingBudget& m_budget;
    QList<ItemRecord> m_records;
    std::vector<size_t> m_keyHashes; // of the records taken, in their order
    QStringList m_headlines;         // of the records taken, in their order
    bool m_keysApart = false;
    bool m_asTaken = false;
    bool m_plainRss = true; // whether every element taken is an item of plain RSS
    FeedHints::Reading m_hints;
    XmlNode m_channel; // the root's first channel, once known
};

// The records, each with a key of its own within the document.
QList<ItemRecord> uniquelyKeyed(QList<ItemRecord> records, const ItemsAsRead& read)
{
    // Nearly every feed has no twins: the keys' hashes, or else a look over the keys as they
    // stand, tell so without a copy of any.
    if (read.keysApart())
        return records;
    {
        QSet<QStringView> keys;
        keys.reserve(records.size());
        bool twins = false;
        for (const ItemRecord& record : std::as_const(records)) {
            const qsizetype before = keys.size();
            keys.insert(record.key);
            if (keys.size() == before) {
                twins = true;
                break;
            }
        }
        if (!twins)
            return records;
    }
    QHash<QString, int> seen;
    seen.reserve(records.size());
    for (ItemRecord& record : records) {
        int times = ++seen[record.key];
        if (times > 1) {
            // A later twin: a number makes it an item of its own, the same in every copy of a
            // feed that lists its twins in the same order.
            QString key = record.key + u'#' + QString::number(times);
            while (seen.contains(key))
                key = record.key + u'#' + QString::number(++times);
            seen.insert(key, 1);
            record.key = std::move(key);
        }
    }
    return records;
}

// Records of the items, each with a key of its own within the document.
QList<ItemRecord> recordsOf(const XmlNodeList& items, ItemsAsRead& read)
{
    return uniquelyKeyed(read.recordsOf(items), read);
}

QString notAFeed(const QString& what)
{
    return QStringLiteral("not a feed: ") + what;
}

// The address of the first feed an HTML page links to, resolved against its own; empty when
// it links to none. A page from the web may lead to the web only: never to a local file.
QString feedLinkOf(const XmlDocument& page, const QString& pageAddress)
{
    static const XmlPath links(u"html/head/link|html/body/link");
    const QUrl pageUrl = addressUrl(pageAddress);
    for (const XmlNode& link : page.selectNodes(links)) {
        const QStringList rel =
            link.attribute(QStringLiteral("rel")).toLower().simplified().split(u' ');
        const QString type = link.attribute(QStringLiteral("type")).trimmed().toLower();
        const QString href = link.attribute(QStringLiteral("href")).trimmed();
        if (!rel.contains(QLatin1StringView("alternate")) || href.isEmpty() ||
            (type != QLatin1StringView("application/rss+xml") &&
             type != QLatin1StringView("application/atom+xml")))
            continue;
        const QUrl feed = pageUrl.resolved(QUrl(href));
        const QString scheme = feed.scheme().toLower();
        if (scheme == QLatin1StringView("http") || scheme == QLatin1StringView("https") ||
            (feed.isLocalFile() && pageUrl.isLocalFile()))
            return feed.toString(QUrl::FullyEncoded);
    }
    return {};
}

} // namespace

Result<FeedDocument> FeedDocument::read(QByteArray bytes, const QString& address,
                                        Discovery discovery, const std::atomic_bool* cancelled)
{
    XmlDocument leftover;
    return read(std::move(bytes), address, discovery, cancelled, leftover);
}

Result<FeedDocument> FeedDocument::read(QByteArray bytes, const QString& address,
                                        Discovery discovery, const std::atomic_bool* cancelled,
                                        XmlDocument& leftover)
{
    ReadingBudget budget(XmlLimits().cpuTime, cancelled);
    const QString base = addressUrl(address).toString(QUrl::FullyEncoded);
    bool page = looksLikeHtml(bytes);
    FeedDocument feed;
    feed.m_address = address;
    if (!page) {
        if (const QString kind = kindOfNonMarkup(bytes); !kind.isEmpty())
            return failed(notAFeed(kind));
        ItemsAsRead items(base, budget);
        Result<XmlDocument> xml = XmlDocument::parseRepairing(bytes, base, {}, &budget, &items);
        if (!xml && !bytes.isEmpty() && !bytes.contains('<'))
            return failed(notAFeed(QStringLiteral("text without any markup")));
        if (!xml)
            return failed(xml.error());
        const XmlNode root = xml->root();
        feed.m_format = formatOf(root);
        if (feed.m_format == Format::None) {
            if (root.localName().compare(QLatin1StringView("html"), Qt::CaseInsensitive) != 0)
                return failed(notAFeed(
                    QStringLiteral("an XML document whose root is <%1>").arg(root.name())));
            page = true;
        } else {
            // The records are all that stays; the document goes with `leftover`.
            bytes = QByteArray();
            Result<FeedDocument> read = feedOf(address, xml.value(), feed.m_format, items);
            leftover = std::move(xml).value();
            return read;
        }
    }
    if (discovery == Discovery::NotAllowed)
        return failed(notAFeed(QStringLiteral("an HTML page")));
    const Result<XmlDocument> html = XmlDocument::parseHtmlLinks(bytes, base, {}, &budget);
    if (!html)
        return failed(html.error());
    feed.m_discovered = feedLinkOf(html.value(), address);
    if (feed.m_discovered.isEmpty())
        return failed(notAFeed(QStringLiteral("an HTML page without a feed link")));
    return feed;
}

template <typename ItemsRead>
Result<FeedDocument> FeedDocument::feedOf(const QString& address, const XmlDocument& xml,
                                          Format format, ItemsRead& items)
{
    FeedDocument feed;
    feed.m_address = address;
    feed.m_format = format;
    feed.m_title = titleOf(xml.root(), format);
    feed.m_repairReason = xml.repairReason();
    if (std::optional<QList<ItemRecord>> taken =
            format == Format::Rss ? items.plainRssRecords(xml) : std::nullopt) {
        feed.m_records = uniquelyKeyed(std::move(*taken), items);
    } else {
        const XmlNodeList elements = itemsOf(xml, format);
        if (elements.size() > MostItems)
            return failed(tooManyItems());
        feed.m_records = recordsOf(elements, items);
    }
    // The hints as the parse read them, but for a document whose entities may hold some.
    feed.m_hints = xml.declaresEntities() ? FeedHints::fromDocument(xml) : items.hints();
    std::optional<QStringList> headlines = items.takeHeadlines();
    feed.m_headlines =
        headlines ? std::move(*headlines) : ItemRecord::headlineEntries(feed.m_records);
    return feed;
}

Result<FeedDocument> FeedDocument::readArriving(ArrivingBytes& arriving, const QString& address,
                                                Discovery discovery,
                                                const std::atomic_bool* cancelled,
                                                XmlDocument& leftover)
{
    ReadingBudget budget(XmlLimits().cpuTime, cancelled);
    const auto readWhole = [&]() -> Result<FeedDocument> {
        std::optional<QByteArray> whole = arriving.whole(budget);
        if (!whole)
            return failed(budget.spent() ? budget.why()
                                         : QStringLiteral("the document did not arrive whole"));
        return read(std::move(*whole), address, discovery, cancelled, leftover);
    };
    // What the body is shows in its first kilobytes (see looksLikeHtml): a web page, or what is
    // no markup at all, is read whole, as ever.
    constexpr qsizetype HeadBytes = 16 * 1024;
    const std::optional<QByteArray> head = arriving.head(HeadBytes, budget);
    if (!head || head->size() < HeadBytes || content(*head).size() <= 4096 ||
        looksLikeHtml(*head) || !kindOfNonMarkup(*head).isEmpty())
        return readWhole();

    const QString base = addressUrl(address).toString(QUrl::FullyEncoded);
    ItemsAsRead items(base, budget);
    Result<XmlDocument> xml = XmlDocument::parseRepairing(arriving, base, {}, &budget, &items);
    // A body that started over, a document that is no feed (a page after all, or no markup)
    // and one that cannot be read at all go the whole way, so that they say what they say
    // read whole.
    if (arriving.startedOver() || !xml)
        return budget.spent() ? Result<FeedDocument>(failed(budget.why())) : readWhole();
    const Format format = formatOf(xml->root());
    if (format == Format::None)
        return readWhole();
    Result<FeedDocument> feed = feedOf(address, xml.value(), format, items);
    leftover = std::move(xml).value();
    return feed;
}

QFuture<Result<FeedDocument>>
FeedDocument::readArrivingInBackground(std::shared_ptr<ArrivingBytes> arriving,
                                       const QString& address, Discovery discovery,
                                       std::shared_ptr<const std::atomic_bool> cancelled)
{
    // The work keeps what is left of the document (the items' emptied elements), so that it
    // is freed as the work goes, once the result is out, beside the listing of the records.
    return runInBackground(
        [arriving, address, discovery, cancelled, leftover = XmlDocument()]() mutable {
            // While it waits for the download, the reading leaves its place in the pool to others.
            arriving->waitOutsidePool(QThreadPool::globalInstance());
            return readArriving(*arriving, address, discovery, cancelled.get(), leftover);
        });
}

QFuture<Result<FeedDocument>>
FeedDocument::readInBackground(const QByteArray& bytes, const QString& address, Discovery discovery,
                               std::shared_ptr<const std::atomic_bool> cancelled)
{
    // One QByteArray, whatever copies of the work the pool makes, so that the reading lets go
    // of the last reference to the bytes.
    auto held = std::make_shared<QByteArray>(bytes);
    // What is left of the document is freed once the result is out, as for a body read as it
    // arrives.
    return runInBackground(
        [held, address, discovery, cancelled, leftover = XmlDocument()]() mutable {
            return read(std::exchange(*held, QByteArray()), address, discovery, cancelled.get(),
                        leftover);
        });
}

Result<FeedDocument> FeedDocument::load(const QString& address, DocumentLoader& loader)
{
    const FetchResult fetched = loader.fetch(address);
    if (!fetched)
        return failed(fetched.error());
    Result<FeedDocument> feed = read(fetched.value(), address);
    if (!feed || !feed->isDiscovery())
        return feed;
    const QString feedAddress = feed->discoveredAddress();
    const FetchResult found = loader.fetch(feedAddress);
    if (!found)
        return failed(discoveredFeedFailure(feedAddress, found.error()));
    Result<FeedDocument> linked = read(found.value(), feedAddress, Discovery::NotAllowed);
    if (!linked)
        return failed(discoveredFeedFailure(feedAddress, linked.error()));
    return linked;
}

XmlNodeList FeedDocument::itemElements(const XmlDocument& document)
{
    return itemsOf(document, formatOf(document.root()));
}

QString FeedDocument::discoveredFeedFailure(const QString& feedAddress, const QString& why)
{
    return QStringLiteral("the page links to its feed at %1, which cannot be read: %2")
        .arg(feedAddress, why);
}
