#pragma once

#include "core/DataRoot.h"
#include "core/DocumentLoader.h"
#include "refresh/RefreshScheduler.h"
#include "store/StoreSettings.h"

#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

class FeedDocument;
class ItemStore;

// How one refresh of a saved feed ended.
struct RefreshOutcome {
    enum class Kind {
        Read,        // a copy was read and merged into the store (added may be 0)
        NotModified, // the server found the stored copy current; nothing was read
        Failed,
    };
    QString address;
    Kind kind = Kind::Failed;
    int added = 0;
    QStringList addedHeadlines; // the new items' headlines, in the feed's order
    QStringList addedKeys;      // and their keys
    bool firstRead = false;     // the store had no copy of the feed before
    QString reason;             // why it failed
    int status = 0;             // the HTTP status of the last answer; 0 when none came
    QString movedTo;            // where the feed has moved for good (301, 308), if it has
    // How the feed's refreshes stand now, in milliseconds since 1970 UTC; 0 for never.
    qint64 lastSuccess = 0;
    qint64 failingSince = 0;
    QString lastError;
    int unread = -1; // the feed's unread items in the store; -1: not known
};
Q_DECLARE_METATYPE(RefreshOutcome)

// Refreshes saved feeds into the item store, each when the scheduler says: fetches with the
// validators of the copy stored, a 304 that reads nothing, the copy read and merged otherwise,
// and how it went written beside the feed. It runs on the thread it lives on, with a loader
// and a store connection of that thread's own: the window moves it to a thread of its own,
// tarnel-feed runs it on its only one. Call it only from its thread (queued, from another).
class RefreshEngine : public QObject {
    Q_OBJECT
public:
    RefreshEngine(const DataRoot& root, RefreshScheduler::Settings settings,
                  QObject* parent = nullptr);
    ~RefreshEngine() override;

    // For tests: what stands in for the world in fetches (see DocumentLoader::TestNetwork).
    void setLoaderLimits(const DocumentLoader::Limits& limits);

    const RefreshScheduler& scheduler() const { return m_scheduler; }
    // No fetch runs.
    bool isIdle() const { return m_jobs.isEmpty(); }

public Q_SLOTS:
    // The saved feeds' addresses. A feed new to the list is due at once; one that left it is
    // dropped (a fetch under way ends unheard).
    void setFeeds(const QStringList& addresses);
    void refreshNow(const QString& address);
    void refreshAllNow();
    // The same as setFeeds(), with every feed refreshed now: after start-up, and for
    // tarnel-feed --refresh.
    void refreshOnce(const QStringList& addresses);
    // The saved feed at `from` is saved at `to` from now on: its items and state go along.
    void moveFeed(const QString& from, const QString& to);

Q_SIGNALS:
    void feedRefreshed(const RefreshOutcome& outcome);
    // The fetches that were due have all ended; nothing runs now.
    void idle();

private:
    ItemStore& store();
    void adopt(const QStringList& addresses);
    void pump();
    void start(const QString& address);
    void fetched(const QString& address, FetchJob* job);
    void discovered(const QString& address, FetchJob* job, const FetchResponse& first);
    void read(const QString& address, Result<FeedDocument> document, const FetchResponse& response,
              bool keepValidators);
    void fail(const QString& address, const QString& reason, const FetchResponse& response);
    void succeed(RefreshOutcome outcome, const FetchResponse& response,
                 const std::optional<FeedHints>& hints, bool keepValidators);
    qint64 nextDueMs(const QString& address) const;
    void stamp(RefreshOutcome& outcome);

    DataRoot m_root;
    StoreSettings m_storeSettings;
    DocumentLoader m_loader;
    std::unique_ptr<ItemStore> m_store;
    RefreshScheduler m_scheduler;
    QTimer m_wakeUp;
    QHash<QString, QPointer<FetchJob>> m_jobs;
    bool m_busy = false;
};
