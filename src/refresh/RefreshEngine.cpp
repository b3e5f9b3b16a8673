/*
 * Does the refresh work on whichever thread the engine lives on. RefreshScheduler decides which
 * feeds are due, pump() starts a FetchJob for each, and each finished job is read, merged into the
 * ItemStore, recorded and reported through feedRefreshed. Every path that ends a fetch calls
 * pump() again, either directly or through succeed() or fail(). pump() starts what has become due,
 * sets the wake-up timer and emits idle once the jobs run out after some were under way. m_jobs
 * holds the job under way for each address, and the store is opened only on first use.
 */
#include "refresh/RefreshEngine.h"

#include "core/Logging.h"
#include "reader/FeedDocument.h"
#include "store/ItemStore.h"

#include <QLocale>
#include <QSet>

#include <algorithm>
#include <chrono>

namespace {

qint64 msecsOf(const QDateTime& time)
{
    // An invalid time counts as 0, so a feed with no next refresh is recorded with nextDue 0.
    return time.isValid() ? time.toMSecsSinceEpoch() : 0;
}

} // namespace

RefreshEngine::RefreshEngine(const DataRoot& root, RefreshScheduler::Settings settings,
                             QObject* parent)
    : QObject(parent)
    , m_root(root)
    , m_storeSettings(StoreSettings::read(root))
    , m_scheduler(settings)
    , m_wakeUp(this)
{
    // Registered so that RefreshOutcome can go through the queued connections to the window's
    // thread.
    qRegisterMetaType<RefreshOutcome>();
    // Single-shot: each pump() sets it again for the next wake-up.
    m_wakeUp.setSingleShot(true);
    connect(&m_wakeUp, &QTimer::timeout, this, &RefreshEngine::pump);
}

RefreshEngine::~RefreshEngine()
{
    // A fetch under way is called off; its store connection closes on this thread.
    for (const QPointer<FetchJob>& job : std::as_const(m_jobs))
        delete job.data();
}

void RefreshEngine::setLoaderLimits(const DocumentLoader::Limits& limits)
{
    m_loader.setLimits(limits);
}

ItemStore& RefreshEngine::store()
{
    // Made on first use, so in the thread that first calls on the engine rather than in the thread
    // that built it.
    if (!m_store)
        m_store = std::make_unique<ItemStore>(m_root);
    return *m_store;
}

void RefreshEngine::setFeeds(const QStringList& addresses)
{
    adopt(addresses);
    pump();
}

void RefreshEngine::refreshOnce(const QStringList& addresses)
{
    adopt(addresses);
    // The only difference from setFeeds: every adopted feed becomes due now.
    m_scheduler.refreshAllNow();
    pump();
}

void RefreshEngine::moveFeed(const QString& from, const QString& to)
{
    // A failed store move is logged and skipped. The scheduling state moves to `to` unless `to` is
    // already scheduled, and a default state is used when `from` had none.
    skipOnFailure(lcRefresh(), [&] { store().moveFeed(from, to); });
    const std::optional<RefreshScheduler::FeedState> state = m_scheduler.state(from);
    m_scheduler.removeFeed(from);
    if (!m_scheduler.contains(to))
        m_scheduler.addFeed(to, state.value_or(RefreshScheduler::FeedState()));
    pump();
}

// Example: with a and b scheduled, ["b", "c"] adds c from its stored notes, drops a, and leaves
// b's state untouched.
void RefreshEngine::adopt(const QStringList& addresses)
{
    for (const QString& address : addresses) {
        if (m_scheduler.contains(address))
            continue;
        // The feed's own hints and failures from earlier runs hold; it is due at once all the
        // same, as every feed is after start-up.
        RefreshScheduler::FeedState state;
        // When the store cannot be read, the feed starts with a default state.
        skipOnFailure(lcRefresh(), [&] {
            state = RefreshScheduler::fromNotes(store().refreshState(address).notes);
        });
        m_scheduler.addFeed(address, state);
    }
    const QSet<QString> saved(addresses.cbegin(), addresses.cend());
    const QStringList known = m_scheduler.feeds();
    for (const QString& address : known) {
        if (!saved.contains(address))
            m_scheduler.removeFeed(address);
    }
}

void RefreshEngine::refreshNow(const QString& address)
{
    m_scheduler.refreshNow(address);
    pump();
}

void RefreshEngine::refreshAllNow()
{
    m_scheduler.refreshAllNow();
    pump();
}

qint64 RefreshEngine::nextDueMs(const QString& address) const
{
    return msecsOf(m_scheduler.nextRefresh(address));
}

void RefreshEngine::pump()
{
    const QStringList due = m_scheduler.takeDue();
    for (const QString& address : due)
        start(address);
    // Asked for now, but its server asked for a pause: say so rather than keep the user
    // waiting; the feed is read when the pause is over.
    const QStringList held = m_scheduler.takeHeldAsked();
    // Reported as Failed, with the end of the pause in local time in a fixed C-locale format.
    for (const QString& address : held) {
        RefreshOutcome outcome;
        outcome.address = address;
        outcome.kind = RefreshOutcome::Kind::Failed;
        outcome.reason =
            QStringLiteral("the server asked to wait until %1")
                .arg(QLocale::c().toString(m_scheduler.serverHeldUntil(address).toLocalTime(),
                                           QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        stamp(outcome);
        Q_EMIT feedRefreshed(outcome);
    }

    if (const std::optional<QDateTime> wake = m_scheduler.nextWakeUp()) {
        const qint64 ms = QDateTime::currentDateTimeUtc().msecsTo(*wake);
        // A timer runs for at most a day; it is set again when it ends.
        m_wakeUp.start(int(std::clamp<qint64>(ms, 0, 24 * 3600 * 1000)));
    } else {
        m_wakeUp.stop();
    }

    // idle is emitted only on the change from busy to no jobs, not on every pump with nothing to
    // do.
    if (!m_jobs.isEmpty()) {
        m_busy = true;
    } else if (m_busy) {
        m_busy = false;
        Q_EMIT idle();
    }
}

void RefreshEngine::start(const QString& address)
{
    FetchOptions options;
    // Stored validators make the request conditional; when the store cannot be read, the fetch is
    // a plain one.
    skipOnFailure(lcRefresh(), [&] {
        const ItemStore::RefreshState state = store().refreshState(address);
        options.etag = state.etag;
        options.lastModified = state.lastModified;
    });
    qCInfo(lcRefresh, "refreshing %s%s", qPrintable(address),
           options.etag.isEmpty() && options.lastModified.isEmpty() ? "" : " (conditional)");
    FetchJob* job = m_loader.start(address, this, options);
    m_jobs.insert(address, job);
    connect(job, &FetchJob::finished, this,
            [this, address, job] { fetched(address, job); });
}

void RefreshEngine::fetched(const QString& address, FetchJob* job)
{
    // Removed first, so that the pump() each path ends with sees the job gone and can emit idle.
    m_jobs.remove(address);
    // The response is copied before deleteLater; the job object lasts until control returns to the
    // event loop.
    const FetchResponse response = job->response();
    FetchResult result = job->takeResult();
    job->deleteLater();
    // Dropped while its fetch ran: succeeded() frees its place in the scheduler, and the result is
    // neither merged nor recorded.
    if (!m_scheduler.contains(address)) {
        // No longer saved: its slot is given back, nothing is kept.
        m_scheduler.succeeded(address);
        return pump();
    }
    if (!result)
        return fail(address, result.error(), response);
    if (response.notModified) {
        RefreshOutcome outcome;
        outcome.address = address;
        outcome.kind = RefreshOutcome::Kind::NotModified;
        outcome.status = response.status;
        outcome.movedTo = response.movedTo;
        // A 304 brings no feed hints and keeps the stored validators.
        return succeed(outcome, response, std::nullopt, false);
    }
    Result<FeedDocument> document = FeedDocument::read(result.value(), address);
    if (document && document->isDiscovery()) {
        // A web page that names its feed: one hop to it, without the page's validators.
        const QString feed = document->discoveredAddress();
        // The second fetch gets no conditional options and is filed under the saved address, so
        // removal and idle track it as the same feed.
        FetchJob* next = m_loader.start(feed, this);
        m_jobs.insert(address, next);
        connect(next, &FetchJob::finished, this,
                [this, address, next, response] { discovered(address, next, response); });
        return;
    }
    read(address, std::move(document), response, true);
}

void RefreshEngine::discovered(const QString& address, FetchJob* job, const FetchResponse& first)
{
    m_jobs.remove(address);
    FetchResult result = job->takeResult();
    const QString feed = job->address().toString();
    job->deleteLater();
    if (!m_scheduler.contains(address)) {
        m_scheduler.succeeded(address);
        return pump();
    }
    if (!result)
        return fail(address, FeedDocument::discoveredFeedFailure(feed, result.error()), first);
    Result<FeedDocument> document =
        FeedDocument::read(result.value(), feed, FeedDocument::Discovery::NotAllowed);
    if (!document)
        return fail(address, FeedDocument::discoveredFeedFailure(feed, document.error()), first);
    read(address, std::move(document), first, false);
}

void RefreshEngine::read(const QString& address, Result<FeedDocument> document,
                         const FetchResponse& response, bool keepValidators)
{
    if (!document)
        return fail(address, document.error(), response);
    RefreshOutcome outcome;
    outcome.address = address;
    outcome.kind = RefreshOutcome::Kind::Read;
    outcome.status = response.status;
    outcome.movedTo = response.movedTo;
    try {
        // A first read has no earlier success; BackgroundRefresh does not count its items as news.
        outcome.firstRead = store().status(address).lastSuccess == 0;
        const ItemStore::MergeSummary summary = store().merge(
            address, document->title(), document.value().takeRecords(), m_storeSettings);
        outcome.added = int(summary.addedHeadlines.size());
        outcome.addedHeadlines = summary.addedHeadlines;
        outcome.addedKeys = summary.addedKeys;
    } catch (const OperationFailed& failure) {
        return fail(address, failure.why(), response);
    }
    succeed(outcome, response, document->hints(), keepValidators);
}

void RefreshEngine::succeed(RefreshOutcome outcome, const FetchResponse& response,
                            const std::optional<FeedHints>& hints, bool keepValidators)
{
    const QString& address = outcome.address;
    // The feed's own hints and the Cache-Control max-age, "max-age=600" for example, go to the
    // scheduler for the next due time.
    m_scheduler.succeeded(address, hints,
                          HttpHints::maxAge(QString::fromLatin1(response.cacheControl)));
    ItemStore::Refresh record;
    record.kind = outcome.kind == RefreshOutcome::Kind::Read ? ItemStore::Refresh::Kind::Merged
                                                             : ItemStore::Refresh::Kind::NotModified;
    // Validators change only with a copy read; a 304 leaves the stored ones as they are, and
    // a page's validators mean nothing for the feed it links to.
    if (keepValidators) {
        record.etag = response.etag;
        record.lastModified = response.lastModified;
    }
    // The scheduler's notes are stored, so that adopt() can rebuild this state through fromNotes
    // on a later run.
    record.notes = RefreshScheduler::notesOf(*m_scheduler.state(address));
    record.nextDue = nextDueMs(address);
    skipOnFailure(lcRefresh(), [&] { store().recordRefresh(address, record); });
    stamp(outcome);
    qCInfo(lcRefresh, "%s: %s", qPrintable(address),
           outcome.kind == RefreshOutcome::Kind::NotModified
               ? "not modified"
               : qPrintable(QStringLiteral("%1 new").arg(outcome.added)));
    Q_EMIT feedRefreshed(outcome);
    pump();
}

void RefreshEngine::fail(const QString& address, const QString& reason,
                         const FetchResponse& response)
{
    // The status and Retry-After text let the scheduler hold the feed for as long as the server
    // asks.
    m_scheduler.failed(address, response.status, QString::fromLatin1(response.retryAfter));
    ItemStore::Refresh record;
    record.kind = ItemStore::Refresh::Kind::Failed;
    record.error = reason;
    record.notes = RefreshScheduler::notesOf(*m_scheduler.state(address));
    record.nextDue = nextDueMs(address);
    skipOnFailure(lcRefresh(), [&] { store().recordRefresh(address, record); });
    qCInfo(lcRefresh, "%s failed: %s", qPrintable(address), qPrintable(reason));

    RefreshOutcome outcome;
    outcome.address = address;
    outcome.kind = RefreshOutcome::Kind::Failed;
    outcome.reason = reason;
    outcome.status = response.status;
    outcome.movedTo = response.movedTo;
    stamp(outcome);
    Q_EMIT feedRefreshed(outcome);
    pump();
}

// Fills in the feed's status and unread count from the store; a store failure is logged and leaves
// them unset.
void RefreshEngine::stamp(RefreshOutcome& outcome)
{
    skipOnFailure(lcRefresh(), [&] {
        // All the window needs to show of the feed, read here rather than on its thread.
        const ItemStore::FeedStatus status = store().status(outcome.address);
        outcome.lastSuccess = status.lastSuccess;
        outcome.failingSince = status.failingSince;
        outcome.lastError = status.lastError;
        outcome.unread = store().unreadCount(outcome.address);
    });
}
