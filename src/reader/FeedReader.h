#pragma once

#include "core/ItemFields.h"
#include "core/XmlDocument.h"

#include <QObject>

class DataRoot;
class DocumentLoader;
class HtmlView;
class ListSelection;
class QAbstractButton;
class QLineEdit;
class QListWidget;

// The controls the feed reader drives; the main window lays them out.
struct FeedReaderControls {
    QLineEdit* addressBox = nullptr;
    QAbstractButton* loadButton = nullptr;
    QListWidget* headlineList = nullptr;
    HtmlView* itemView = nullptr;
};

// Loads the feed at the address in the address bar into the headline list, and shows the item
// of the selected headline in the news view.
class FeedReader : public QObject {
    Q_OBJECT
public:
    enum class LoadOutcome {
        Completed,
        // A newer load started while this one let events run; this one ended without touching
        // the list, the item or the view.
        Superseded,
    };

    FeedReader(FeedReaderControls controls, const DataRoot& root, DocumentLoader& loader,
               QObject* parent = nullptr);

    LoadOutcome loadFeed();
    // Throws OperationFailed when the item page cannot be written; the view then stays as it was.
    void showSelectedItem();
    // Selects entry i of the headline list and runs showSelectedItem, as a click would. Nothing
    // happens when there is no such entry.
    void selectHeadline(int index);
    // Text size 0 for the run; a view that refuses it stays as it was.
    void applyStartupZoom();

    const ItemFields& currentItem() const { return m_current; }
    const XmlNodeList& itemNodes() const { return m_itemNodes; }

Q_SIGNALS:
    // A load started by Enter in the address bar or by the load button has ended: time to ask
    // whether to save the feed.
    void saveQuestionDue();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadFromAddressBar();

    FeedReaderControls m_ui;
    const DataRoot& m_root;
    DocumentLoader& m_loader;

    XmlDocument m_feedDocument;
    XmlNodeList m_itemNodes;
    ItemFields m_current;
    quint64 m_loadGeneration = 0;
    ListSelection* m_headlineSelection = nullptr;
};
