#include "reader/FeedReader.h"

#include "core/DocumentLoader.h"
#include "core/Logging.h"
#include "core/PendingEvents.h"
#include "reader/FeedItems.h"
#include "reader/ItemPages.h"

FeedReader::FeedReader(DataRoot root, DocumentLoader& loader, QObject* parent)
    : QObject(parent)
    , m_root(std::move(root))
    , m_loader(loader)
{
}

FeedReader::LoadOutcome FeedReader::loadFeed(const QString& address)
{
    const quint64 generation = ++m_loadGeneration;
    const auto superseded = [&] { return generation != m_loadGeneration; };

    m_headlines.clear();
    Q_EMIT headlinesChanged();
    Q_EMIT pageChanged(QStringLiteral("about:blank"));
    m_current.clear();
    letPendingEventsRun();
    letPendingEventsRun();
    if (superseded())
        return LoadOutcome::Superseded;

    // The previous feed goes before the new one arrives, so two never take memory at once.
    m_feed = FeedDocument();
    m_itemNodes.clear();
    Result<FeedDocument> feed = FeedDocument::load(address, m_loader);
    if (superseded())
        return LoadOutcome::Superseded;
    m_feedAddress = address;
    if (feed) {
        m_feed = std::move(feed).value();
        if (m_feed.address() != address) {
            m_feedAddress = m_feed.address();
            Q_EMIT addressChanged(m_feedAddress);
        }
        if (!m_feed.repairReason().isEmpty())
            qCInfo(lcReader, "repaired %s: %s", qPrintable(m_feedAddress),
                   qPrintable(m_feed.repairReason()));
    } else if (address.trimmed().isEmpty()) {
        // Nothing was asked for (the box empties itself when clicked, and then loads): there
        // is nothing to explain.
        qCInfo(lcReader, "cannot load an empty address: %s", qPrintable(feed.error()));
    } else {
        showReason(address, feed.error());
    }

    m_itemNodes = m_feed.items();
    m_headlines.reserve(m_itemNodes.size());
    for (const XmlNode& item : std::as_const(m_itemNodes))
        m_headlines.append(FeedItems::headlineEntry(item));
    // The slot after the last item stays empty, one more than there are headlines.
    m_itemNodes.append(XmlNode());
    Q_EMIT headlinesChanged();

    letPendingEventsRun();
    return LoadOutcome::Completed;
}

void FeedReader::showReason(const QString& address, const QString& reason)
{
    qCInfo(lcReader, "cannot load %s: %s", qPrintable(address), qPrintable(reason));
    skipOnFailure(lcReader(), [&] {
        ItemPages::writeReasonPage(m_root, address, reason);
        Q_EMIT pageChanged(m_root.itemPage());
    });
}

void FeedReader::showItem(int index)
{
    if (index < 0 || index >= m_itemNodes.size() || m_itemNodes[index].isNull())
        return;
    m_current = FeedItems::fieldsOf(m_itemNodes[index]);
    ItemPages::writeItemPage(m_root, m_current);
    Q_EMIT pageChanged(m_root.itemPage());
}
