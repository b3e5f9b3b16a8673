#include "reader/FeedReader.h"

#include "core/ArrivingBytes.h"
#include "core/Background.h"
#include "core/DocumentLoader.h"
#include "core/Logging.h"
#include "reader/ItemPages.h"
#include "store/ItemStore.h"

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
    return startLoad(address, page, false);
}

quint64 FeedReader::loadSavedFeed(const QString& address, PageWhileLoading page)
{
    return startLoad(address, page, m_store != nullptr);
}

quint64 FeedReader::startLoad(const QString& address, PageWhileLoading page, bool stored)
{
    const bool wasLoading = abandon();
    const quint64 load = ++m_load;
    m_asked = address;
    m_stored = stored;

    m_headlines.clear();
    Q_EMIT headlinesChanged();
    if (page == PageWhileLoading::Blank)
        Q_EMIT pageChanged(QStringLiteral("about:blank"));
    m_current = ItemRecord();
    m_listedFeed = false;
    // The previous feed goes before the new one arrives, so two never take memory at once.
    m_feed = FeedDocument();
    m_records.clear();
    m_feedTitle.clear();
    if (load != m_load)
        return load; // a newer load started from a slot of the signals above

    if (stored) {
        // The last copy first: what the store holds is listed before anything is fetched.
        m_feedAddress = address;
        skipOnFailure(lcReader(), [&] {
            m_records = m_store->items(address, ItemStore::Content::Headlines);
            m_feedTitle = m_store->title(address);
        });
        if (!m_records.isEmpty()) {
            m_headlines = ItemRecord::headlineEntries(m_records);
            Q_EMIT headlinesChanged();
            if (load != m_load)
                return load;
            Q_EMIT storedItemsListed(load);
            if (load != m_load)
                return load;
        }
    }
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
    if (m_arriving) {
        m_arriving->fail();
        m_arriving = nullptr;
    }
    if (m_reading) {
        // The reading stops at its next look at its budget, so it holds up no newer one.
        m_readingCancelled->store(true);
        m_reading->disconnect(this);
        m_reading->deleteLater();
        m_reading = nullptr;
    }
    if (m_merging) {
        // The merge itself goes on to its end: what it stores is the feed's, whoever asked.
        m_merging->disconnect(this);
        m_merging->deleteLater();
        m_merging = nullptr;
    }
    return running;
}

void FeedReader::fetch(const QString& address, FeedDocument::Discovery discovery)
{
    // Each step answers only for the job or reading it started: one that was abandoned, or a
    // signal that comes late from one already handled, changes nothing.
    FetchJob* job = m_loader.start(address, this);
    m_fetch = job;
    // Over the network the reading goes along with the download, so that it is nearly done
    // when the last byte comes. Its result counts only once the fetch has ended well: until
    // then, the fetch's failure is the one to tell.
    auto arriving = std::make_shared<ArrivingBytes>();
    const bool streamed = job->streamBodyTo(arriving);
    if (streamed) {
        m_arriving = arriving;
        m_readingCancelled = std::make_shared<std::atomic_bool>(false);
        startReading(FeedDocument::readArrivingInBackground(arriving, address, discovery,
                                                            m_readingCancelled),
                     address, discovery);
    }
    connect(job, &FetchJob::finished, this, [this, job, address, discovery, streamed] {
        if (job != m_fetch)
            return;
        FetchResult fetched = job->takeResult();
        job->deleteLater();
        m_fetch = nullptr;
        if (!fetched) {
            abandon();
            finish(discovery == FeedDocument::Discovery::NotAllowed
                       ? failed(FeedDocument::discoveredFeedFailure(address, fetched.error()))
                       : failed(fetched.error()));
            return;
        }
        if (streamed) {
            m_arriving->end(std::move(fetched).value());
            m_arriving = nullptr;
            // A reading that ended before the fetch did waited for this.
            if (m_reading && m_reading->isFinished())
                read(address, discovery);
            return;
        }
        m_readingCancelled = std::make_shared<std::atomic_bool>(false);
        startReading(FeedDocument::readInBackground(std::move(fetched).value(), address, discovery,
                                                    m_readingCancelled),
                     address, discovery);
    });
}

void FeedReader::startReading(QFuture<Result<FeedDocument>> future, const QString& address,
                              FeedDocument::Discovery discovery)
{
    auto* reading = new QFutureWatcher<Result<FeedDocument>>(this);
    m_reading = reading;
    connect(reading, &QFutureWatcherBase::finished, this, [this, reading, address, discovery] {
        if (reading == m_reading && !m_fetch)
            read(address, discovery);
    });
    reading->setFuture(future);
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
    if (m_stored) {
        m_listedFeed = bool(feed);
        if (!feed) {
            const QString reason = feed.error();
            qCInfo(lcReader, "cannot load %s: %s", qPrintable(address), qPrintable(reason));
            skipOnFailure(lcReader(), [&] { m_store->recordFailure(address, reason); });
            Q_EMIT feedFailed(address, reason);
            Q_EMIT storeChanged();
            if (load != m_load)
                return;
            // The stored items stay on screen; with none, the page says why as for any feed.
            if (m_records.isEmpty())
                showReason(address, reason);
            endLoad(load);
            return;
        }
        FeedDocument read = std::move(feed).value();
        if (read.address() != address) {
            Q_EMIT addressChanged(read.address());
            if (load != m_load)
                return;
        }
        if (!read.repairReason().isEmpty())
            qCInfo(lcReader, "repaired %s: %s", qPrintable(read.address()),
                   qPrintable(read.repairReason()));
        m_feedTitle = read.title();
        // With nothing stored, nothing is on screen yet: the page may say what there is to say
        // of this copy, as for any feed.
        if (m_records.isEmpty())
            showFeedNotice(read.records().size(), read.repairReason());
        if (load != m_load)
            return;
        mergeInBackground(read.takeRecords(), {}, true);
        return;
    }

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
        showFeedNotice(m_feed.records().size(), m_feed.repairReason());
    } else if (address.trimmed().isEmpty()) {
        // Nothing was asked for (the box empties itself when clicked, and then loads): there
        // is nothing to explain.
        qCInfo(lcReader, "cannot load an empty address: %s", qPrintable(feed.error()));
    } else {
        showReason(address, feed.error());
    }

    m_records = m_feed.takeRecords();
    m_headlines = m_feed.takeHeadlines();
    Q_EMIT headlinesChanged();
    endLoad(load);
}

void FeedReader::endLoad(quint64 load)
{
    if (load != m_load)
        return; // a newer load started from a slot of the signals before
    Q_EMIT loadingChanged(false);
    Q_EMIT loaded(load);
}

void FeedReader::mergeInBackground(QList<ItemRecord> records, QStringList readKeys, bool endsLoad)
{
    const quint64 load = m_load;
    auto* merging = new QFutureWatcher<Result<QList<ItemRecord>>>(this);
    m_merging = merging;
    // What was read stays at hand until the store has it: should the store refuse it (a full
    // disk), it is listed as it came, and nothing the fetch brought is lost from view.
    connect(merging, &QFutureWatcherBase::finished, this,
            [this, merging, load, endsLoad, read = records] {
                if (merging != m_merging)
                    return;
                Result<QList<ItemRecord>> listed = merging->future().takeResult();
                merging->disconnect(this);
                merging->deleteLater();
                m_merging = nullptr;
                if (listed) {
                    relist(std::move(listed).value());
                } else {
                    qCInfo(lcReader, "%s", qPrintable(listed.error()));
                    m_stored = false;
                    relist(read);
                }
                if (load != m_load)
                    return;
                Q_EMIT storeChanged();
                if (endsLoad)
                    endLoad(load);
            });
    merging->setFuture(
        runInBackground([root = m_root, address = m_asked, title = m_feedTitle,
                         records = std::move(records), readKeys = std::move(readKeys),
                         settings = m_storeSettings]() -> Result<QList<ItemRecord>> {
            try {
                ItemStore store(root);
                store.merge(address, title, records, settings);
                if (!readKeys.isEmpty())
                    store.setRead(address, readKeys, true);
                store.foldInTheLog();
                return store.items(address, ItemStore::Content::Headlines);
            } catch (const OperationFailed& failure) {
                return failed(failure.why());
            }
        }));
}

void FeedReader::relist(QList<ItemRecord> records)
{
    m_records = std::move(records);
    m_headlines = ItemRecord::headlineEntries(m_records);
    Q_EMIT itemsMerged();
}

void FeedReader::setItemStore(ItemStore* store, const StoreSettings& settings)
{
    m_store = store;
    m_storeSettings = settings;
}

void FeedReader::storeListedFeed(const QString& address)
{
    if (!m_store || m_stored || isLoading() || address.isEmpty() || address != m_feedAddress)
        return;
    m_stored = true;
    m_asked = address;
    QStringList readKeys;
    for (const ItemRecord& item : std::as_const(m_records)) {
        if (item.read)
            readKeys.append(item.key);
    }
    mergeInBackground(m_records, readKeys, false);
}

void FeedReader::relistStored(const QString& address)
{
    if (!m_store || !m_stored || isLoading() || address.isEmpty() || address != m_asked)
        return;
    skipOnFailure(lcReader(),
                  [&] { relist(m_store->items(address, ItemStore::Content::Headlines)); });
}

void FeedReader::setRead(int index, bool read)
{
    if (index < 0 || index >= m_records.size() || m_records[index].read == read)
        return;
    if (m_stored)
        m_store->setRead(m_asked, {m_records[index].key}, read);
    m_records[index].read = read;
    Q_EMIT readStateChanged();
    if (m_stored)
        Q_EMIT storeChanged();
}

void FeedReader::markAllRead()
{
    if (m_stored)
        m_store->markAllRead(m_asked);
    for (ItemRecord& item : m_records)
        item.read = true;
    Q_EMIT readStateChanged();
    if (m_stored)
        Q_EMIT storeChanged();
}

void FeedReader::showReason(const QString& address, const QString& reason)
{
    qCInfo(lcReader, "cannot load %s: %s", qPrintable(address), qPrintable(reason));
    skipOnFailure(lcReader(), [&] {
        ItemPages::writeReasonPage(m_root, address, reason);
        Q_EMIT pageChanged(m_root.itemPage());
    });
}

void FeedReader::showFeedNotice(qsizetype count, const QString& repairReason)
{
    if (count > 0 && repairReason.isEmpty())
        return;
    skipOnFailure(lcReader(), [&] {
        if (count == 0)
            ItemPages::writeNoItemsPage(m_root, m_feedAddress);
        else
            ItemPages::writeRepairedPage(m_root, m_feedAddress, int(count), repairReason);
        Q_EMIT pageChanged(m_root.itemPage());
    });
}

void FeedReader::showItem(int index)
{
    if (index < 0 || index >= m_records.size())
        return;
    ItemRecord item = m_records[index];
    if (m_stored) {
        // The list holds no descriptions of a saved feed: the item comes whole from the store.
        skipOnFailure(lcReader(), [&] {
            if (std::optional<ItemRecord> whole = m_store->item(m_asked, item.key))
                item = std::move(*whole);
        });
    }
    m_current = std::move(item);
    ItemPages::writeItemPage(m_root, m_current);
    Q_EMIT pageChanged(m_root.itemPage());
    skipOnFailure(lcReader(), [&] { setRead(index, true); });
}
