#pragma once

#include "core/DataRoot.h"
#include "core/ItemFields.h"
#include "core/XmlDocument.h"
#include "reader/FeedDocument.h"

#include <QObject>
#include <QStringList>

class DocumentLoader;

// The loaded feed: its items, the headline of each, and the item shown. Loading a feed and
// showing an item write pages and say where the item view should go; what shows them is up to
// the caller (the window's item view, or nothing at all).
class FeedReader : public QObject {
    Q_OBJECT
public:
    enum class LoadOutcome {
        Completed,
        // A newer load started while this one let events run; this one ended without touching
        // the headlines, the item or the page.
        Superseded,
    };

    FeedReader(DataRoot root, DocumentLoader& loader, QObject* parent = nullptr);

    // Empties the headlines, blanks the view, then fetches and lists the feed at address; for a
    // web page, the feed it links to. When nothing can be listed, the view shows a page that
    // says why; a feed without items leaves it blank.
    LoadOutcome loadFeed(const QString& address);
    // Writes the page of item i and sends the view to it. Throws OperationFailed when the page
    // cannot be written; the view then stays as it was. Nothing happens when there is no item i.
    void showItem(int index);

    const QStringList& headlines() const { return m_headlines; }
    // Where the last load read its feed: the address asked for, or the feed a web page there
    // links to.
    const QString& feedAddress() const { return m_feedAddress; }
    const ItemFields& currentItem() const { return m_current; }
    // One slot per headline and an empty one after the last.
    const XmlNodeList& itemNodes() const { return m_itemNodes; }

Q_SIGNALS:
    void headlinesChanged();
    // The item view should show this page ("about:blank" or a page file).
    void pageChanged(const QString& address);
    // The feed being listed is at another address than the one loaded: a web page's feed.
    void addressChanged(const QString& address);

private:
    // Writes the page that says why address lists nothing and sends the view to it.
    void showReason(const QString& address, const QString& reason);

    DataRoot m_root;
    DocumentLoader& m_loader;

    FeedDocument m_feed;
    QString m_feedAddress;
    XmlNodeList m_itemNodes;
    QStringList m_headlines;
    ItemFields m_current;
    quint64 m_loadGeneration = 0;
};
