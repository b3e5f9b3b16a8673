#include "library/view/FeedLibrary.h"

#include "library/view/FeedNameDialog.h"
#include "reader/FeedReader.h"
#include "ui/ListSelection.h"
#include "core/Maker.h"
#include "ui/MessageBoxes.h"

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
        m_ui.savedFeedList, [this] { showSavedFeed(); }, this);
    connect(&m_reader, &FeedReader::saveQuestionDue, this, &FeedLibrary::askSaveFeed);
}

FeedLibrary::~FeedLibrary()
{
    // The dialogs stand on their own but work on this library; they go with it.
    delete m_save.data();
    delete m_rename.data();
}

void FeedLibrary::ensureFeedFolder()
{
    m_store.ensureFolder();
    m_folderListed = true;
    refresh();
}

void FeedLibrary::refresh()
{
    if (!m_folderListed)
        return;
    const QStringList names = m_store.names();
    const QString kept = selectedName();
    const auto quiet = m_feedSelection->quietly();
    m_ui.savedFeedList->clear();
    m_ui.savedFeedList->addItems(names);
    if (const qsizetype row = names.indexOf(kept); !kept.isEmpty() && row >= 0)
        m_ui.savedFeedList->setCurrentRow(int(row));
}

QString FeedLibrary::selectedName() const
{
    const int row = m_feedSelection->selectedRow();
    return row < 0 ? QString() : m_ui.savedFeedList->item(row)->text();
}

void FeedLibrary::selectFeed(int index)
{
    m_feedSelection->select(index);
}

void FeedLibrary::openSavedFeed()
{
    m_ui.addressBox->setText(m_store.readAddress(selectedName()));
}

void FeedLibrary::showSavedFeed()
{
    m_ui.window->setWindowTitle(Maker::longCaption());
    openSavedFeed();
    // A newer load that started while this one waited shows its own first headline.
    if (m_reader.loadFeed() == FeedReader::LoadOutcome::Completed)
        m_reader.selectHeadline(0);
}

void FeedLibrary::askSaveFeed()
{
    const auto answer = m_messages.show(
        m_ui.window, QStringLiteral("Save this Feed?"), QStringLiteral("Tarnel Rss"),
        MessageBoxes::Icon::Information, MessageBoxes::Buttons::YesNo);
    if (answer == MessageBoxes::Answer::Yes)
        requestSaveFeed();
}

void FeedLibrary::requestSaveFeed()
{
    if (m_ui.addressBox->text().isEmpty()) {
        m_messages.notice(m_ui.window, QStringLiteral("No RSS feed to save."),
                          QStringLiteral("No feed to save."));
        return;
    }
    if (!m_save) {
        m_save = new SaveFeedDialog;
        connect(m_save, &FeedNameDialog::actionRequested, this, &FeedLibrary::saveFeedFile);
    }
    m_save->present(m_ui.window);
}

void FeedLibrary::requestRenameFeed()
{
    if (selectedName().isEmpty()) {
        m_messages.notice(m_ui.window,
                          QStringLiteral("You must select a file before you can rename one."),
                          QStringLiteral("No file selected"));
        return;
    }
    if (!m_rename) {
        m_rename = new RenameFeedDialog;
        connect(m_rename, &FeedNameDialog::actionRequested, this, &FeedLibrary::renameFeedFile);
    }
    m_rename->present(m_ui.window);
}

void FeedLibrary::saveFeedFile()
{
    SaveFeedDialog* dialog = m_save;
    if (!dialog)
        return;
    const QString name = FeedStore::trimSpaces(dialog->nameBox()->text());
    dialog->nameBox()->setText(name);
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
        m_store.create(name, m_ui.addressBox->text());
        refresh();
    } catch (const FeedStore::Failure& failure) {
        tellFailure(dialog, failure);
        return;
    } catch (const OperationFailed&) {
        return;
    }
    dialog->close();
}

void FeedLibrary::renameFeedFile()
{
    RenameFeedDialog* dialog = m_rename;
    if (!dialog)
        return;
    const QString name = FeedStore::trimSpaces(dialog->nameBox()->text());
    dialog->nameBox()->setText(name);
    try {
        m_store.rename(selectedName(), name);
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

void FeedLibrary::deleteSelectedFeed()
{
    const QString name = selectedName();
    if (name.isEmpty()) {
        m_messages.notice(m_ui.window, QStringLiteral("No feed to delete."),
                          QStringLiteral("Cannot delete."));
        return;
    }
    const auto answer = m_messages.show(
        m_ui.window, QStringLiteral("Are you sure you want to delete ") + name + u'?',
        QStringLiteral("Confirm delete"), MessageBoxes::Icon::Question,
        MessageBoxes::Buttons::YesNo);
    if (answer != MessageBoxes::Answer::Yes)
        return;
    m_store.remove(name);
    refresh();
}
