#include "FeedLibrary.h"

#include "FeedNameDialog.h"
#include "FeedReader.h"
#include "ListSelection.h"
#include "Maker.h"
#include "MessageBoxes.h"

#include <QLineEdit>
#include <QListWidget>

FeedLibrary::FeedLibrary(FeedLibraryControls controls, FeedReader& reader, const DataRoot& root,
                         MessageBoxes& messages, QObject* parent)
    : QObject(parent)
    , m_ui(controls)
    , m_reader(reader)
    , m_store(root)
    , m_messages(messages)
{
    m_feedSelection = new ListSelection(
        m_ui.fileFeeds, [this] { ShowSavedFeed(); }, this);
    connect(&m_reader, &FeedReader::saveQuestionDue, this, &FeedLibrary::AskSaveFeed);
}

FeedLibrary::~FeedLibrary()
{
    // The dialogs stand on their own but work on this library; they go with it.
    delete m_save.data();
    delete m_rename.data();
}

void FeedLibrary::EnsureFeedFolder()
{
    m_store.ensureFolder();
    m_folderListed = true;
    refresh();
}

namespace {

// Each entry of the list keeps its file's name on disk here: two files may show the same name.
constexpr int FileNameRole = Qt::UserRole;

} // namespace

void FeedLibrary::refresh()
{
    if (!m_folderListed)
        return;
    const QList<FeedStore::Entry> entries = m_store.entries();
    const FeedStore::Entry kept = selectedFeed();
    const auto quiet = m_feedSelection->quietly();
    m_ui.fileFeeds->clear();
    for (const FeedStore::Entry& entry : entries) {
        auto* item = new QListWidgetItem(entry.name, m_ui.fileFeeds);
        item->setData(FileNameRole, entry.fileName);
    }
    if (const qsizetype row = entries.indexOf(kept); !kept.fileName.isEmpty() && row >= 0)
        m_ui.fileFeeds->setCurrentRow(int(row));
}

QString FeedLibrary::selectedName() const
{
    return selectedFeed().name;
}

FeedStore::Entry FeedLibrary::selectedFeed() const
{
    const int row = m_feedSelection->selectedRow();
    if (row < 0)
        return {};
    const QListWidgetItem* item = m_ui.fileFeeds->item(row);
    return {item->text(), item->data(FileNameRole).toByteArray()};
}

void FeedLibrary::selectFeed(int index)
{
    m_feedSelection->select(index);
}

void FeedLibrary::OpenSavedFeed()
{
    m_ui.cboaddress->setText(m_store.readAddress(selectedFeed()));
}

void FeedLibrary::ShowSavedFeed()
{
    m_ui.frmMain->setWindowTitle(Maker::longCaption());
    OpenSavedFeed();
    // A newer load that started while this one waited shows its own first headline.
    if (m_reader.LoadFeed() == FeedReader::LoadOutcome::Completed)
        m_reader.selectHeadline(0);
}

void FeedLibrary::AskSaveFeed()
{
    const auto answer = m_messages.show(
        m_ui.frmMain, QStringLiteral("Save this Feed?"), QStringLiteral("Tarnel Rss"),
        MessageBoxes::Icon::Information, MessageBoxes::Buttons::YesNo);
    if (answer == MessageBoxes::Answer::Yes)
        RequestSaveFeed();
}

void FeedLibrary::RequestSaveFeed()
{
    if (m_ui.cboaddress->text().isEmpty()) {
        m_messages.notice(m_ui.frmMain, QStringLiteral("No RSS feed to save."),
                          QStringLiteral("No feed to save."));
        return;
    }
    if (!m_save) {
        m_save = new frmSave;
        connect(m_save, &FeedNameDialog::actionRequested, this, &FeedLibrary::SaveFeedFile);
    }
    m_save->present(m_ui.frmMain);
}

void FeedLibrary::RequestRenameFeed()
{
    if (selectedName().isEmpty()) {
        m_messages.notice(m_ui.frmMain,
                          QStringLiteral("You must select a file before you can rename one."),
                          QStringLiteral("No file selected"));
        return;
    }
    if (!m_rename) {
        m_rename = new frmRename;
        connect(m_rename, &FeedNameDialog::actionRequested, this, &FeedLibrary::RenameFeedFile);
    }
    m_rename->present(m_ui.frmMain);
}

void FeedLibrary::SaveFeedFile()
{
    frmSave* dialog = m_save;
    if (!dialog)
        return;
    const QString name = FeedStore::trimSpaces(dialog->txtSave()->text());
    dialog->txtSave()->setText(name);
    if (name.isEmpty()) {
        m_messages.notice(dialog, QStringLiteral("Warning: File Name must not be blank!"),
                          QStringLiteral("Save error"));
        return;
    }
    try {
        const FeedStore::Clash clash = m_store.clash(name);
        if (clash.file)
            throw FeedStore::Failure(FeedStore::Failure::Kind::AlreadyExists, name);
        // A folder of that name in any letter case blocks the name, as it would on Windows.
        if (clash.other)
            throw FeedStore::Failure(FeedStore::Failure::Kind::Other, name);
        m_store.create(name, m_ui.cboaddress->text());
        refresh();
    } catch (const FeedStore::Failure& failure) {
        tellFailure(dialog, failure);
        return;
    } catch (const OperationFailed&) {
        return;
    }
    dialog->close();
}

void FeedLibrary::RenameFeedFile()
{
    frmRename* dialog = m_rename;
    if (!dialog)
        return;
    const QString name = FeedStore::trimSpaces(dialog->txtRename()->text());
    dialog->txtRename()->setText(name);
    try {
        m_store.rename(selectedFeed(), name);
        refresh();
    } catch (const FeedStore::Failure& failure) {
        // A name that is taken is refused without a word, unlike a save.
        if (failure.kind() == FeedStore::Failure::Kind::BadName)
            tellFailure(dialog, failure);
        return;
    } catch (const OperationFailed&) {
        return;
    }
    dialog->close();
}

void FeedLibrary::tellFailure(QWidget* dialog, const FeedStore::Failure& failure)
{
    switch (failure.kind()) {
    case FeedStore::Failure::Kind::BadName:
        m_messages.notice(dialog, QStringLiteral("Bad file name, please choose another name!"),
                          QStringLiteral("Bad file name"));
        break;
    case FeedStore::Failure::Kind::AlreadyExists:
        m_messages.notice(dialog,
                          QStringLiteral("File already exists, Please choose another name!"),
                          QStringLiteral("File already exists"));
        break;
    case FeedStore::Failure::Kind::Other:
        break;
    }
}

void FeedLibrary::DeleteSelectedFeed()
{
    const FeedStore::Entry feed = selectedFeed();
    const QString name = feed.name;
    if (name.isEmpty()) {
        m_messages.notice(m_ui.frmMain, QStringLiteral("No feed to delete."),
                          QStringLiteral("Cannot delete."));
        return;
    }
    const auto answer = m_messages.show(
        m_ui.frmMain, QStringLiteral("Are you sure you want to delete ") + name + u'?',
        QStringLiteral("Confirm delete"), MessageBoxes::Icon::Question,
        MessageBoxes::Buttons::YesNo);
    if (answer != MessageBoxes::Answer::Yes)
        return;
    m_store.remove(feed);
    refresh();
}
