#include "reader/FeedReader.h"

#include "core/DocumentLoader.h"
#include "core/Logging.h"
#include "reader/FeedItems.h"
#include "reader/ItemPages.h"

FeedReader::FeedReader(DataRoot root, DocumentLoader& loader, QObject* parent)
    : QObject(parent)
    , m_root(std::move(root))
    , m_loader(loader)
{
}

FeedReader::~FeedReader()
{
    // A reading left on its thread ends there; nothing waits for its result.
    abandon();
}

quint64 FeedReader::loadFeed(const QString& address, PageWhileLoading page)
{
    const bool wasLoading = abandon();
    const quint64 load = ++m_load;
    m_asked = address;

    m_headlines.clear();
    Q_EMIT headlinesChanged();
    if (page == PageWhileLoading::Blank)
        Q_EMIT pageChanged(QStringLiteral("about:blank"));
    m_current.clear();
    m_listedFeed = false;
    m_feedTitle.clear();
    // The previous feed goes before the new one arrives, so two never take memory at once.
    m_feed = FeedDocument();
    m_itemNodes.clear();

    if (load != m_load)
        return load; // a newer load started from a slot of the signals above
    fetch(address, FeedDocument::Discovery::Allowed);
    if (!wasLoading)
        Q_EMIT loadingChanged(true);
    return load;
}

void FeedReader::cancelLoad()
{
    if (!abandon())
        return;
    ++m_load;
    qCInfo(lcReader, "cancelled the load of %s", qPrintable(m_asked));
    m_itemNodes = {XmlNode()};
    Q_EMIT loadingChanged(false);
}

bool FeedReader::abandon()
{
    const bool running = isLoading();
    delete m_fetch; // cancels it
    m_fetch = nullptr;
    if (m_reading) {
        // The reading stops at its next look at its budget, so it holds up no newer one.
        m_readingCancelled->store(true);
        m_reading->disconnect(this);
        m_reading->deleteLater();
        m_reading = nullptr;
    }
    return running;
}

void FeedReader::fetch(const QString& address, FeedDocument::Discovery discovery)
{
    // Each step answers only for the job or reading it started: one that was abandoned, or a
    // signal that comes late from one already handled, changes nothing.
    FetchJob* job = m_loader.start(address, this);
    m_fetch = job;
    connect(job, &FetchJob::finished, this, [this, job, address, discovery] {
        if (job != m_fetch)
            return;
        FetchResult fetched = job->takeResult();
        job->deleteLater();
        m_fetch = nullptr;
        if (!fetched) {
            finish(discovery == FeedDocument::Discovery::NotAllowed
                       ? failed(FeedDocument::discoveredFeedFailure(address, fetched.error()))
                       : failed(fetched.error()));
            return;
        }
        auto* reading = new QFutureWatcher<Result<FeedDocument>>(this);
        m_reading = reading;
        connect(reading, &QFutureWatcherBase::finished, this, [this, reading, address, discovery] {
            if (reading == m_reading)
                read(address, discovery);
        });
        m_readingCancelled = std::make_shared<std::atomic_bool>(false);
        reading->setFuture(FeedDocument::readInBackground(std::move(fetched).value(), address,
                                                          discovery, m_readingCancelled));
    });
}

void FeedReader::read(const QString& address, FeedDocument::Discovery discovery)
{
    Result<FeedDocument> feed = m_reading->future().takeResult();
    m_reading->disconnect(this);
    m_reading->deleteLater();
    m_reading = nullptr;
    if (discovery == FeedDocument::Discovery::NotAllowed) {
        if (!feed)
            return finish(failed(FeedDocument::discoveredFeedFailure(address, feed.error())));
    } else if (feed && feed->isDiscovery()) {
        // A web page that names its feed: one hop to the feed, no further.
        return fetch(feed->discoveredAddress(), FeedDocument::Discovery::NotAllowed);
    }
    finish(std::move(feed));
}

void FeedReader::finish(Result<FeedDocument> feed)
{
    const quint64 load = m_load;
    const QString address = m_asked;
    m_feedAddress = address;
    m_listedFeed = bool(feed);
    if (feed) {
        m_feed = std::move(feed).value();
        m_feedTitle = m_feed.title();
        if (m_feed.address() != address) {
            m_feedAddress = m_feed.address();
            Q_EMIT addressChanged(m_feedAddress);
        }
        if (!m_feed.repairReason().isEmpty())
            qCInfo(lcReader, "repaired %s: %s", qPrintable(m_feedAddress),
                   qPrintable(m_feed.repairReason()));
        showFeedNotice();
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
    if (load != m_load)
        return; // a newer load started from a slot of the signals above
    Q_EMIT loadingChanged(false);
    Q_EMIT loaded(load);
}

void FeedReader::showReason(const QString& address, const QString& reason)
{
    qCInfo(lcReader, "cannot load %s: %s", qPrintable(address), qPrintable(reason));
    skipOnFailure(lcReader(), [&] {
        ItemPages::writeReasonPage(m_root, address, reason);
        Q_EMIT pageChanged(m_root.itemPage());
    });
}

void FeedReader::showFeedNotice()
{
    const qsizetype count = m_feed.items().size();
    if (count > 0 && m_feed.repairReason().isEmpty())
        return;
    skipOnFailure(lcReader(), [&] {
        if (count == 0)
            ItemPages::writeNoItemsPage(m_root, m_feedAddress);
        else
            ItemPages::writeRepairedPage(m_root, m_feedAddress, int(count), m_feed.repairReason());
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
