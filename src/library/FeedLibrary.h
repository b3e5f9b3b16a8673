#pragma once

#include "FeedNameDialog.h"
#include "FeedStore.h"

#include <QObject>
#include <QPointer>

class FeedReader;
class ListSelection;
class MessageBoxes;
class QLineEdit;
class QListWidget;
class QWidget;

// The controls of the main window the saved feeds work with.
struct FeedLibraryControls {
    QWidget* frmMain = nullptr;
    QListWidget* fileFeeds = nullptr;
    QLineEdit* cboaddress = nullptr;
};

// The saved-feed list and everything done to saved feeds: opening one, and saving, renaming
// and deleting them with their dialogs and messages.
class FeedLibrary : public QObject {
    Q_OBJECT
public:
    FeedLibrary(FeedLibraryControls controls, FeedReader& reader, const DataRoot& root,
                MessageBoxes& messages, QObject* parent = nullptr);
    ~FeedLibrary() override;

    const FeedStore& store() const { return m_store; }

    // Makes sure the feed folder exists and lists it. Throws OperationFailed when the folder
    // can neither be found nor created; the list then shows nothing.
    void EnsureFeedFolder();
    // Re-reads the feed folder. The entry that was selected stays selected when its name is
    // still there, without being opened again; otherwise none is.
    void refresh();

    // The name of the selected saved feed, or empty text when none is selected.
    QString selectedName() const;
    // The selected saved feed, with its name on disk; an empty entry when none is selected.
    FeedStore::Entry selectedFeed() const;
    // Selects entry i of the list and opens it, as a click would; nothing when there is no
    // such entry.
    void selectFeed(int index);

    // Puts the address of the selected feed into the address bar. Throws OperationFailed when
    // the feed file cannot be read or is empty; the address bar then keeps its text.
    void OpenSavedFeed();
    // Opens the selected feed: the caption, its address, the load, and its first headline.
    void ShowSavedFeed();

    void AskSaveFeed();
    void RequestSaveFeed();
    void RequestRenameFeed();
    // Throws OperationFailed when the file cannot be deleted; the list then stays as it was.
    void DeleteSelectedFeed();

    // The open dialogs, if any.
    frmSave* saveDialog() const { return m_save; }
    frmRename* renameDialog() const { return m_rename; }

private:
    void SaveFeedFile();
    void RenameFeedFile();
    void tellFailure(QWidget* dialog, const FeedStore::Failure& failure);

    FeedLibraryControls m_ui;
    FeedReader& m_reader;
    FeedStore m_store;
    MessageBoxes& m_messages;
    bool m_folderListed = false;
    ListSelection* m_feedSelection = nullptr;
    QPointer<frmSave> m_save;
    QPointer<frmRename> m_rename;
};
