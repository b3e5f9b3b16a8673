#pragma once

#include "core/DataRoot.h"
#include "core/ItemFields.h"
#include "core/XmlDocument.h"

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

    // Empties the headlines, blanks the view, then fetches and lists the feed at address. A
    // feed that cannot be fetched or read lists nothing.
    LoadOutcome loadFeed(const QString& address);
    // Writes the page of item i and sends the view to it. Throws OperationFailed when the page
    // cannot be written; the view then stays as it was. Nothing happens when there is no item i.
    void showItem(int index);

    const QStringList& headlines() const { return m_headlines; }
    const ItemFields& currentItem() const { return m_current; }
    // One slot per headline and an empty one after the last.
    const XmlNodeList& itemNodes() const { return m_itemNodes; }

Q_SIGNALS:
    void headlinesChanged();
    // The item view should show this page ("about:blank" or a page file).
    void pageChanged(const QString& address);

private:
    DataRoot m_root;
    DocumentLoader& m_loader;

    XmlDocument m_feedDocument;
    XmlNodeList m_itemNodes;
    QStringList m_headlines;
    ItemFields m_current;
    quint64 m_loadGeneration = 0;
};
