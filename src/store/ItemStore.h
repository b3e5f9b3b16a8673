#pragma once

#include "article/Article.h"
#include "core/ItemRecord.h"
#include "store/Sqlite.h"
#include "store/StoreSettings.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class DataRoot;

// The items of the saved feeds, kept between two runs in one SQLite file of the data root
// (items.sqlite), with what the user has read. Feeds are known by their address, so a renamed
// feed keeps its items and two names for one address share them; the saved-feed files stay
// what they are.
//
// One object is one connection, for one thread: a thread that writes in the background opens
// its own. The journal is a write-ahead log, so readers never wait for a writer, and writers
// take turns: one that finds the store busy waits and tries again, so that the window and
// tarnel-feed can work on one data root at the same moment. Every change is one transaction:
// whole, or (when the process dies, the disk is full) not at all.
//
// Every operation throws OperationFailed with a reason in plain words when it cannot be done.
class ItemStore {
public:
    // Whether opening reads the whole file through first. The first opening of a run does: a
    // store that is no database or fails the check is then set aside as
    // items.sqlite.damaged-<time> and a new, empty one is made in its place.
    enum class Check { Whole, None };
    // What a listing holds: every text, or what the headline list needs (no description).
    enum class Content { Whole, Headlines };

    struct MergeSummary {
        int added = 0;   // new keys, unread (or read, when they had been let go before)
        int changed = 0; // known keys whose content changed; their read state is kept
        int letGo = 0;   // older items no longer kept
        QStringList addedHeadlines; // of the new keys added unread, in document order
        QStringList addedKeys;      // their keys, in the same order
    };

    // How the feed's last fetches went: times in milliseconds since 1970 UTC, 0 for never.
    struct FeedStatus {
        qint64 lastSuccess = 0;
        qint64 failingSince = 0; // the first of the failures since the last success
        QString lastError;       // empty after a success
    };

    // Opens the store of root, creating it (and the data root) on first use. A store written
    // by a newer version of the program is opened read-only: readOnlyReason() says so.
    explicit ItemStore(const DataRoot& root, Check check = Check::None);

    const QString& path() const { return m_path; }
    bool isReadOnly() const { return !m_readOnlyReason.isEmpty(); }
    const QString& readOnlyReason() const { return m_readOnlyReason; }
    // Where a damaged store was put aside by this opening; empty when none was.
    const QString& setAsidePath() const { return m_setAside; }

    // Merges one copy of the feed at address, its items in document order: new keys are added
    // unread; an item whose content changed is updated and keeps its read state; items that
    // are not in this copy stay, as far as the settings keep them; an item let go before comes
    // back read, never unread. The feed's title and the time of this success are kept.
    MergeSummary merge(const QString& address, const QString& title,
                       const QList<ItemRecord>& records, const StoreSettings& settings = {},
                       qint64 now = QDateTime::currentMSecsSinceEpoch());

    // Copies what the log holds into the file, as far as no reader is in the way, without
    // waiting for anyone: for a writer on a thread of its own after a merge. Readers then read
    // the file directly, and the log stays small. A failure is only logged.
    void foldInTheLog();

    // The stored items of the feed: those of its latest copy in that copy's order, then the
    // others, newest first. None for a feed the store does not know.
    QList<ItemRecord> items(const QString& address, Content content = Content::Whole) const;
    // One item by its key.
    std::optional<ItemRecord> item(const QString& address, const QString& key) const;
    bool hasFeed(const QString& address) const;
    // The feed's title as its latest copy gave it.
    QString title(const QString& address) const;

    void setRead(const QString& address, const QStringList& keys, bool read);
    // Marks every item of the feed read; returns how many were unread.
    int markAllRead(const QString& address);
    // The same for every feed.
    int markAllRead();
    // Unread items per feed address, for every feed the store knows.
    QHash<QString, int> unreadCounts() const;
    int unreadCount(const QString& address) const;

    // Forgets the feed and its items.
    void forgetFeed(const QString& address);
    // Forgets the feed at address unless a saved feed still has that address: for the address
    // of a saved feed just deleted, given the addresses of the saved feeds left. Says whether
    // it forgot it.
    bool forgetUnlessSaved(const QString& address, const QStringList& savedAddresses);
    // The addresses of the feeds the store knows.
    QStringList addresses() const;

    // Notes a failed fetch of the feed (its items stay), and reads how its fetches went.
    void recordFailure(const QString& address, const QString& reason,
                       qint64 now = QDateTime::currentMSecsSinceEpoch());
    FeedStatus status(const QString& address) const;

    // The most pages the file may have from now on: a full store, as a full disk gives one.
    void limitPages(int pages);

    // What refreshing a feed keeps beside its items: the validators of the copy last merged,
    // as the server sent them; the refresh schedule's notes on the feed (its own words); when
    // it is next due, in milliseconds since 1970 UTC (0: not scheduled).
    struct RefreshState {
        QByteArray etag;
        QByteArray lastModified;
        QString notes;
        qint64 nextDue = 0;
    };
    // How a refresh of the feed ended.
    struct Refresh {
        enum class Kind {
            Merged,      // a copy was merged just now: its validators are kept
            NotModified, // the server found the stored copy current: a success
            Failed,      // `error` says why; the items stay
        };
        Kind kind = Kind::Merged;
        QByteArray etag;
        QByteArray lastModified;
        QString error;
        QString notes;
        qint64 nextDue = 0;
    };
    void recordRefresh(const QString& address, const Refresh& refresh,
                       qint64 now = QDateTime::currentMSecsSinceEpoch());
    RefreshState refreshState(const QString& address) const;
    // The feed's items and state go with it to a new address, unless the store knows that
    // address already.
    void moveFeed(const QString& from, const QString& to);

    // Whether the feed's items show their whole article (the user's switch; off for a feed
    // the store does not know). Setting it keeps a feed the store does not know yet.
    bool wholeArticle(const QString& address) const;
    void setWholeArticle(const QString& address, bool on);
    // The addresses of the feeds whose switch is on.
    QStringList wholeArticleFeeds() const;
    // The whole article kept with an item; none when none is kept. It goes when its item goes.
    std::optional<Article> article(const QString& address, const QString& key) const;
    // Keeps the article with its item, in place of one kept before; says whether the item was
    // there to keep it with (it may have been let go meanwhile).
    bool keepArticle(const QString& address, const QString& key, const Article& article,
                     qint64 now = QDateTime::currentMSecsSinceEpoch());
    // Those of `keys` whose items are stored without an article, in the same order.
    QStringList withoutArticle(const QString& address, const QStringList& keys) const;

private:
    void open(Check check);
    void setAside();
    // Runs work as one write transaction, trying again while another writer holds the store.
    template <class Work> auto writing(Work&& work);
    template <class Work> auto reading(Work&& work) const;
    qint64 feedId(const QString& address) const;

    QString m_path;
    Sqlite::Connection m_db;
    QString m_readOnlyReason;
    QString m_setAside;
};
