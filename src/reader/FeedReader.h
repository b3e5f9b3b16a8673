#pragma once

#include "core/DataRoot.h"
#include "core/ItemRecord.h"
#include "reader/FeedDocument.h"
#include "store/StoreSettings.h"

#include <QFutureWatcher>
#include <QObject>
#include <QStringList>

class ArrivingBytes;
class DocumentLoader;
class FetchJob;
class ItemStore;

// The loaded feed: its items, the headline of each, and the item shown. Loading a feed and
// showing an item write pages and say where the item view should go; what shows them is up to
// the caller (the window's item view, or nothing at all). A load runs while the caller's event
// loop does; the newest load wins.
//
// A saved feed is kept in the item store: its stored items are listed at once, then what a
// fetch brings is merged into the store (on a thread of its own) and listed again, and what
// the user reads is marked there. A feed typed into the box is read and listed as it comes and
// kept nowhere, until it is saved.
class FeedReader : public QObject {
    Q_OBJECT
public:
    // What the view shows while a load runs: a blank page, or the page it showed before.
    enum class PageWhileLoading { Blank, Kept };

    FeedReader(DataRoot root, DocumentLoader& loader, QObject* parent = nullptr);
    ~FeedReader() override;

    // Empties the headlines and blanks the view (unless asked to keep its page) at once, then
    // fetches the feed at address (for
    // a web page, the feed it links to) and reads it on a thread of its own; the caller's
    // thread stays free meanwhile. When it has been read, its headlines are listed, or, when
    // nothing can be listed, the view shows a page that says why (a feed without items leaves
    // it blank), and loaded() comes. A load under way is abandoned first: it touches nothing
    // more and loaded() never comes for it. Returns the number of this load.
    quint64 loadFeed(const QString& address, PageWhileLoading page = PageWhileLoading::Blank);
    // The same for a saved feed, kept in the store (when there is one; see setItemStore): its
    // stored items are listed at once, and storedItemsListed() comes when there are any. What
    // the fetch brings is merged into the store and listed in their place (itemsMerged()), and
    // loaded() comes. When the fetch fails the stored items stay, the failure is noted in the
    // store for the feed's entry, and feedFailed() comes.
    quint64 loadSavedFeed(const QString& address, PageWhileLoading page = PageWhileLoading::Blank);
    // Abandons the load under way, if there is one; the headlines stay empty (a saved feed's
    // stored items stay listed).
    void cancelLoad();
    bool isLoading() const { return m_fetch || m_reading || m_merging; }
    // The number of the newest load started (or cancelled): an older one's answers are stale.
    quint64 currentLoad() const { return m_load; }

    // Writes the page of item i and sends the view to it, and marks the item read. Throws
    // OperationFailed when the page cannot be written; the view then stays as it was. Nothing
    // happens when there is no item i.
    void showItem(int index);

    // The store of the saved feeds' items and how much it keeps; none (the default): every
    // feed is read as one typed into the box.
    void setItemStore(ItemStore* store, const StoreSettings& settings = {});
    // Whether the feed listed is a saved one whose items and marks are kept in the store.
    bool isStoredFeed() const { return m_stored; }
    // Marks item i read or unread (in the store, for a saved feed). Throws OperationFailed
    // when the store cannot be written; the mark then stays as it was.
    void setRead(int index, bool read);
    // Marks every item of the feed listed read.
    void markAllRead();
    // The feed at address was just saved: when it is the feed listed, what was read of it goes
    // into the store, with the marks made meanwhile, and the feed is listed from there.
    void storeListedFeed(const QString& address);
    // The store has a new copy of the saved feed at address, merged by a refresh in the
    // background: when it is the feed listed and no load of it runs, its stored items are
    // listed again in place (itemsMerged()).
    void relistStored(const QString& address);
    // The feed's own title, as the last load read it; the stored one for a saved feed whose
    // fetch failed.
    const QString& feedTitle() const { return m_feedTitle; }

    const QStringList& headlines() const { return m_headlines; }
    // Where the last load read its feed: the address asked for, or the feed a web page there
    // links to.
    const QString& feedAddress() const { return m_feedAddress; }
    // The address the last load was asked for: a saved feed's, under which the store keeps it.
    const QString& askedAddress() const { return m_asked; }
    const ItemRecord& currentItem() const { return m_current; }
    // The items listed, one per headline. Those of a saved feed hold no description: the item
    // shown is read whole from the store.
    const QList<ItemRecord>& records() const { return m_records; }
    // Whether the last load that ended read a feed (with items or without).
    bool listedFeed() const { return m_listedFeed; }

Q_SIGNALS:
    void headlinesChanged();
    // The item view should show this page ("about:blank" or a page file).
    void pageChanged(const QString& address);
    // The feed being listed is at another address than the one loaded: a web page's feed.
    void addressChanged(const QString& address);
    // A load started or ended, completed, abandoned or cancelled.
    void loadingChanged(bool loading);
    // Load number `load` has ended and listed what it read.
    void loaded(quint64 load);
    // A saved feed's stored items are listed, before its fetch has ended.
    void storedItemsListed(quint64 load);
    // The items listed were replaced by a newer listing of the same feed: what was selected
    // should stay selected.
    void itemsMerged();
    // Which items of the feed listed are read changed.
    void readStateChanged();
    // The store changed what it knows of a feed: its items, its marks, a failed fetch.
    void storeChanged();
    // The fetch of a saved feed failed; its stored items stay listed.
    void feedFailed(const QString& address, const QString& reason);

private:
    // The steps of one load: fetch an address, read its bytes, perhaps fetch the feed a page
    // names, and list what was read.
    void fetch(const QString& address, FeedDocument::Discovery discovery);
    // Watches the reading of what a fetch of address brings; its result is read once the fetch
    // has ended too.
    void startReading(QFuture<Result<FeedDocument>> future, const QString& address,
                      FeedDocument::Discovery discovery);
    void read(const QString& address, FeedDocument::Discovery discovery);
    void finish(Result<FeedDocument> feed);
    // Lists records in place of those listed, of the same feed (see itemsMerged()).
    void relist(QList<ItemRecord> records);
    quint64 startLoad(const QString& address, PageWhileLoading page, bool stored);
    // Merges records into the store on a thread of its own, marks those of readKeys read, and
    // lists the feed from the store in place of what is listed; endsLoad: the load ends then.
    void mergeInBackground(QList<ItemRecord> records, QStringList readKeys, bool endsLoad);
    void endLoad(quint64 load);
    // Forgets the fetch or reading under way; says whether there was one.
    bool abandon();
    // Writes the page that says why address lists nothing and sends the view to it.
    void showReason(const QString& address, const QString& reason);
    // Writes a page about the feed just read, when there is something to say (it has no items,
    // or it had to be repaired), and sends the view to it.
    void showFeedNotice(qsizetype count, const QString& repairReason);

    DataRoot m_root;
    DocumentLoader& m_loader;
    ItemStore* m_store = nullptr;
    StoreSettings m_storeSettings;

    FeedDocument m_feed;
    QString m_feedAddress;
    QList<ItemRecord> m_records;
    bool m_listedFeed = false;
    QStringList m_headlines;
    ItemRecord m_current;
    QString m_feedTitle;
    // Whether the feed listed is a saved one kept in the store.
    bool m_stored = false;

    // The load under way: its number, the address asked for, and its fetch or reading.
    quint64 m_load = 0;
    QString m_asked;
    FetchJob* m_fetch = nullptr;
    QFutureWatcher<Result<FeedDocument>>* m_reading = nullptr;
    QFutureWatcher<Result<QList<ItemRecord>>>* m_merging = nullptr;
    std::shared_ptr<std::atomic_bool> m_readingCancelled; // set when the reading is abandoned
    // The body of the fetch under way, for the reading that goes along with it.
    std::shared_ptr<ArrivingBytes> m_arriving;
};
