#include "reader/FeedReader.h"

#include "core/DocumentLoader.h"
#include "core/Logging.h"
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
    m_current = ItemRecord();
    // The previous feed goes before the new one arrives, so two never take memory at once.
    m_feed = FeedDocument();
    m_records.clear();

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
    Q_EMIT loadingChanged(false);
}

bool FeedReader::abandon()
{
    const bool running = isLoading();
    delete m_fetch; // cancels it
    m_fetch = nullptr;
    if (m_reading) {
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
        reading->setFuture(
            FeedDocument::readInBackground(std::move(fetched).value(), address, discovery));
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

    m_records = m_feed.takeRecords();
    m_headlines.reserve(m_records.size());
    for (const ItemRecord& item : std::as_const(m_records))
        m_headlines.append(item.headlineEntry());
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

void FeedReader::showItem(int index)
{
    if (index < 0 || index >= m_records.size())
        return;
    m_current = m_records[index];
    ItemPages::writeItemPage(m_root, m_current);
    Q_EMIT pageChanged(m_root.itemPage());
}
