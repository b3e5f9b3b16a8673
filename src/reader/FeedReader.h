#pragma once

#include "core/DataRoot.h"
#include "core/ItemRecord.h"
#include "reader/FeedDocument.h"

#include <QFutureWatcher>
#include <QObject>
#include <QStringList>

class DocumentLoader;
class FetchJob;

// The loaded feed: its items, the headline of each, and the item shown. Loading a feed and
// showing an item write pages and say where the item view should go; what shows them is up to
// the caller (the window's item view, or nothing at all). A load runs while the caller's event
// loop does; the newest load wins.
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
    quint64 loadFeed(const QString& address,
                     PageWhileLoading page = PageWhileLoading::Blank);
    // Abandons the load under way, if there is one; the headlines stay empty.
    void cancelLoad();
    bool isLoading() const { return m_fetch || m_reading; }
    // The number of the newest load started (or cancelled): an older one's answers are stale.
    quint64 currentLoad() const { return m_load; }

    // Writes the page of item i and sends the view to it. Throws OperationFailed when the page
    // cannot be written; the view then stays as it was. Nothing happens when there is no item i.
    void showItem(int index);

    const QStringList& headlines() const { return m_headlines; }
    // Where the last load read its feed: the address asked for, or the feed a web page there
    // links to.
    const QString& feedAddress() const { return m_feedAddress; }
    const ItemRecord& currentItem() const { return m_current; }
    // The items listed, one per headline.
    const QList<ItemRecord>& records() const { return m_records; }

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

private:
    // The steps of one load: fetch an address, read its bytes, perhaps fetch the feed a page
    // names, and list what was read.
    void fetch(const QString& address, FeedDocument::Discovery discovery);
    void read(const QString& address, FeedDocument::Discovery discovery);
    void finish(Result<FeedDocument> feed);
    // Forgets the fetch or reading under way; says whether there was one.
    bool abandon();
    // Writes the page that says why address lists nothing and sends the view to it.
    void showReason(const QString& address, const QString& reason);

    DataRoot m_root;
    DocumentLoader& m_loader;

    FeedDocument m_feed;
    QString m_feedAddress;
    QList<ItemRecord> m_records;
    QStringList m_headlines;
    ItemRecord m_current;

    // The load under way: its number, the address asked for, and its fetch or reading.
    quint64 m_load = 0;
    QString m_asked;
    FetchJob* m_fetch = nullptr;
    QFutureWatcher<Result<FeedDocument>>* m_reading = nullptr;
};
