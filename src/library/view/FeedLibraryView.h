#pragma once

#include "library/FeedLibrary.h"
#include "library/Subscriptions.h"
#include "library/view/FeedNameDialog.h"
#include "store/ItemStore.h"
#include "ui/FileDialogs.h"

#include <QFutureWatcher>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>

class ListSelection;
class MessageBoxes;
class QAction;
class QListWidget;
class QWidget;

// The controls of the main window the saved feeds work with.
struct FeedLibraryControls {
    QWidget* window = nullptr;
    QListWidget* savedFeedList = nullptr;
};

// The saved-feed list and everything done to saved feeds from the window: opening one,
// saving, renaming and deleting them with their dialogs and messages, and importing and
// exporting subscriptions from the list's context menu. With an item store, each entry shows
// how many of its items are unread ("Harbour News (3)", in bold while there are any) and marks
// a feed whose last fetches failed, its tooltip saying why and since when. An entry's text
// stays the feed's name: the count is drawn beside it.
class FeedLibraryView : public QObject {
    Q_OBJECT
public:
    FeedLibraryView(FeedLibraryControls controls, const DataRoot& root, MessageBoxes& messages,
                    QObject* parent = nullptr);
    ~FeedLibraryView() override;

    // Makes sure the feed folder exists and lists it. Throws OperationFailed when the folder
    // can neither be found nor created; the list then shows nothing.
    void ensureFeedFolder();
    // Re-reads the feed folder. The entry that was selected stays selected when its name is
    // still there, without being opened again; otherwise none is.
    void refresh();
    // The store whose counts and failures the entries show; showCounts false: no counts, only
    // the bold of unread. Deleting the last saved name of an address forgets its items there.
    void setItemStore(ItemStore* store, bool showCounts);
    // Reads the counts and failures again, the list as it is.
    void showStoreState();
    // The count an entry shows (0: none), and its tooltip, for tests and screen readers.
    static int shownCount(const QListWidget* list, int row);

    // The name of the selected saved feed, or empty text when none is selected.
    QString selectedName() const;
    // The selected saved feed, with its name on disk; an empty entry when none is selected.
    FeedStore::Entry selectedFeed() const;
    // Selects entry i of the list and opens it, as a click would; nothing when there is no
    // such entry.
    void selectFeed(int index);

    // The address of the selected feed. Throws OperationFailed when the feed file cannot be
    // read or is empty.
    QString openSavedFeed() const;
    // Opens the selected feed: the caption, then its address goes out to be loaded.
    void showSavedFeed();

    // After a load from the address box that read a feed: a saved feed of that address is
    // selected (it is the one on screen); for any other address the user is asked whether to
    // save it, and Yes opens the save dialog offering the feed's title as its name.
    void askSaveFeed(const QString& address, const QString& title = {});
    // Opens the save dialog for address, its name box holding suggestedName (made fit for a
    // feed name) selected; or says that there is nothing to save.
    void requestSaveFeed(const QString& address, const QString& suggestedName = {});
    // Opens the rename dialog with the selected feed's name in its box, selected; or says that
    // no feed is selected.
    void requestRenameFeed();
    // Another address goes on screen than the one of a saved feed: the list's selection goes,
    // unless the selected feed is saved with that very address.
    void showingAddress(const QString& address);
    // Throws OperationFailed when the file cannot be deleted; the list then stays as it was.
    void deleteSelectedFeed();

    // The dialogs that ask for the file to import or export to; the standard ones by default.
    void setFileDialogs(FileDialogs& dialogs) { m_files = &dialogs; }
    // The context menu's commands: ask for a file, then import or export.
    QAction* importAction() const { return m_importAction; }
    QAction* exportAction() const { return m_exportAction; }
    // The context menu's command to refresh every saved feed now.
    QAction* refreshAllAction() const { return m_refreshAllAction; }
    // The context menu's switch "Always show the whole article", for the feed the menu is
    // opened on (see menuOpensOn), kept in the item store.
    QAction* wholeArticleAction() const { return m_wholeArticleAction; }
    // The context menu is about to open on entry `row` (-1: on the selected one): its switch
    // shows that feed's state and acts on it.
    void menuOpensOn(int row);

    // The saved feeds listed, by name, with their addresses (empty when a file cannot be
    // read), in the list's order.
    QList<QPair<QString, QString>> savedAddresses() const;
    // Reads the count and the failures of the feed at address again, for its entries alone:
    // after a refresh of that one feed.
    void showFeedState(const QString& address);
    // The same with what is known already: its unread count and how its fetches went.
    void showFeedState(const QString& address, int unread, const ItemStore::FeedStatus& status);
    // The feed at address has moved for good to `to` (empty: it has not, or no longer): its
    // entries say so until it is read at its saved address again or saved at the new one.
    void setMovedTo(const QString& address, const QString& to);
    // Saves `to` as the address of every saved feed at `from`; returns the names changed.
    QStringList moveAddress(const QString& from, const QString& to);
    void requestImport();
    void requestExport();
    // Imports the OPML file at path on a thread of its own and then tells what it did, or why
    // not, in one message box; the window goes on answering meanwhile.
    void importSubscriptions(const QString& path);
    // Writes the saved feeds to path as OPML; a message box tells only of feeds left out and
    // of a failure.
    void exportSubscriptions(const QString& path);

    // The open dialogs, if any.
    SaveFeedDialog* saveDialog() const { return m_save; }
    RenameFeedDialog* renameDialog() const { return m_rename; }

Q_SIGNALS:
    // A saved feed was opened: its address is to be loaded, and its first headline shown.
    void feedOpened(const QString& address);
    // The list was read again from the feed folder: feeds may have come, gone or moved.
    void feedsListed();
    // The user asked for every saved feed to be refreshed now.
    void refreshAllRequested();
    // The feed at address is a saved one: saved just now, or before and loaded again from the
    // address box.
    void feedSaved(const QString& address);
    // The user turned the feed's "Always show the whole article" on or off.
    void wholeArticleSwitched(const QString& address, bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void saveFeedFile();
    void renameFeedFile();
    void tell(QWidget* dialog, const FeedStore::Failure& failure);
    void startNextImport();
    void importEnded();
    // Selects the entry of that feed without opening it again.
    void selectQuietly(const FeedStore::Entry& feed);
    // The saved address of a feed; empty when its file cannot be read.
    QString savedAddress(const FeedStore::Entry& feed) const;
    // The entry's count, boldness, mark and tooltip, from the store's counts and status.
    void showState(class QListWidgetItem* item, const QHash<QString, int>& counts, bool countsKnown,
                   const ItemStore::FeedStatus* status = nullptr);

    FeedLibraryControls m_ui;
    DataRoot m_root;
    FeedLibrary m_library;
    MessageBoxes& m_messages;
    bool m_folderListed = false;
    ListSelection* m_feedSelection = nullptr;
    QPointer<SaveFeedDialog> m_save;
    // The address the open save dialog saves: the one it was asked for.
    QString m_saveAddress;
    QPointer<RenameFeedDialog> m_rename;
    QtFileDialogs m_standardFiles;
    FileDialogs* m_files = &m_standardFiles;
    QAction* m_importAction = nullptr;
    QAction* m_exportAction = nullptr;
    QAction* m_refreshAllAction = nullptr;
    QAction* m_wholeArticleAction = nullptr;
    // The saved address the menu's switch acts on.
    QString m_menuAddress;
    QHash<QString, QString> m_movedTo;
    ItemStore* m_store = nullptr;
    bool m_showCounts = true;
    QFutureWatcher<Result<Subscriptions::ImportReport>>* m_import = nullptr;
    QStringList m_waitingImports;
};
