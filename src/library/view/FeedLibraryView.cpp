#include "library/view/FeedLibraryView.h"

#include "core/Logging.h"
#include "core/Maker.h"
#include "library/Subscriptions.h"
#include "library/view/FeedNameDialog.h"
#include "ui/ListSelection.h"
#include "ui/MessageBoxes.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QIcon>
#include <QKeySequence>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>

namespace {

const QString ImportTitle = QStringLiteral("Import subscriptions");
const QString ExportTitle = QStringLiteral("Export subscriptions");
const QString OpmlFilter = QStringLiteral("OPML files (*.opml *.xml);;All files (*)");

} // namespace

namespace {

// Each entry of the list keeps its file's name on disk here: two files may show the same name.
constexpr int FileNameRole = Qt::UserRole;
// ... and the address its file held when the list was read.
constexpr int AddressRole = Qt::UserRole + 1;

QString timeText(qint64 msecs)
{
    return QLocale::c().toString(QDateTime::fromMSecsSinceEpoch(msecs).toLocalTime(),
                                 QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace

FeedLibraryView::FeedLibraryView(FeedLibraryControls controls, const DataRoot& root,
                                 MessageBoxes& messages, QObject* parent)
    : QObject(parent)
    , m_ui(controls)
    , m_root(root)
    , m_library(root)
    , m_messages(messages)
{
    m_feedSelection = new ListSelection(
        m_ui.savedFeedList, [this] { showSavedFeed(); }, lcLibrary(), this);

    m_importAction = new QAction(QStringLiteral("Import subscriptions\u2026"), this);
    m_importAction->setObjectName(QStringLiteral("importSubscriptions"));
    connect(m_importAction, &QAction::triggered, this, &FeedLibraryView::requestImport);
    m_exportAction = new QAction(QStringLiteral("Export subscriptions\u2026"), this);
    m_exportAction->setObjectName(QStringLiteral("exportSubscriptions"));
    connect(m_exportAction, &QAction::triggered, this, &FeedLibraryView::requestExport);
    m_refreshAllAction = new QAction(QStringLiteral("Refresh all feeds"), this);
    m_refreshAllAction->setObjectName(QStringLiteral("refreshAllFeeds"));
    m_refreshAllAction->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F5));
    m_refreshAllAction->setShortcutContext(Qt::WindowShortcut);
    connect(m_refreshAllAction, &QAction::triggered, this, &FeedLibraryView::refreshAllRequested);
    m_ui.savedFeedList->addActions({m_importAction, m_exportAction, m_refreshAllAction});
    m_ui.savedFeedList->setContextMenuPolicy(Qt::ActionsContextMenu);
}

FeedLibraryView::~FeedLibraryView()
{
    // The dialogs stand on their own but work on this library; they go with it.
    delete m_save.data();
    delete m_rename.data();
}

void FeedLibraryView::ensureFeedFolder()
{
    m_library.ensureFolder();
    m_folderListed = true;
    refresh();
}

void FeedLibraryView::refresh()
{
    if (!m_folderListed)
        return;
    const QList<FeedStore::Entry> feeds = m_library.feeds();
    const FeedStore::Entry kept = selectedFeed();
    const auto quiet = m_feedSelection->quietly();
    m_ui.savedFeedList->clear();
    for (const FeedStore::Entry& feed : feeds) {
        auto* item = new QListWidgetItem(feed.name, m_ui.savedFeedList);
        item->setData(FileNameRole, feed.fileName);
        QString address;
        try {
            address = m_library.readAddress(feed);
        } catch (const OperationFailed&) {
            // Opening it says why.
        }
        item->setData(AddressRole, address);
        showHealth(item);
    }
    if (const qsizetype row = feeds.indexOf(kept); !kept.fileName.isEmpty() && row >= 0)
        m_ui.savedFeedList->setCurrentRow(int(row));
    Q_EMIT feedsListed();
}

void FeedLibraryView::selectQuietly(const QString& name)
{
    const auto quiet = m_feedSelection->quietly();
    for (int row = 0; row < m_ui.savedFeedList->count(); ++row) {
        if (m_ui.savedFeedList->item(row)->text() == name) {
            m_ui.savedFeedList->setCurrentRow(row);
            return;
        }
    }
}

QString FeedLibraryView::selectedName() const
{
    return selectedFeed().name;
}

FeedStore::Entry FeedLibraryView::selectedFeed() const
{
    const int row = m_feedSelection->selectedRow();
    if (row < 0)
        return {};
    const QListWidgetItem* item = m_ui.savedFeedList->item(row);
    return {item->text(), item->data(FileNameRole).toByteArray()};
}

void FeedLibraryView::selectFeed(int index)
{
    m_feedSelection->select(index);
}

QString FeedLibraryView::openSavedFeed() const
{
    return m_library.readAddress(selectedFeed());
}

void FeedLibraryView::showSavedFeed()
{
    m_ui.window->setWindowTitle(Maker::longCaption());
    Q_EMIT feedOpened(openSavedFeed());
}

void FeedLibraryView::askSaveFeed(const QString& address)
{
    const auto answer = m_messages.show(
        m_ui.window, QStringLiteral("Save this Feed?"), QStringLiteral("Tarnel Rss"),
        MessageBoxes::Icon::Information, MessageBoxes::Buttons::YesNo);
    if (answer == MessageBoxes::Answer::Yes)
        requestSaveFeed(address);
}

void FeedLibraryView::requestSaveFeed(const QString& address)
{
    if (address.isEmpty()) {
        m_messages.notice(m_ui.window, QStringLiteral("No RSS feed to save."),
                          QStringLiteral("No feed to save."));
        return;
    }
    m_saveAddress = address;
    if (!m_save) {
        m_save = new SaveFeedDialog;
        connect(m_save, &FeedNameDialog::actionRequested, this, &FeedLibraryView::saveFeedFile);
    }
    m_save->present(m_ui.window);
}

void FeedLibraryView::requestRenameFeed()
{
    if (selectedName().isEmpty()) {
        m_messages.notice(m_ui.window,
                          QStringLiteral("You must select a file before you can rename one."),
                          QStringLiteral("No file selected"));
        return;
    }
    if (!m_rename) {
        m_rename = new RenameFeedDialog;
        connect(m_rename, &FeedNameDialog::actionRequested, this, &FeedLibraryView::renameFeedFile);
    }
    m_rename->present(m_ui.window);
}

void FeedLibraryView::saveFeedFile()
{
    SaveFeedDialog* dialog = m_save;
    if (!dialog)
        return;
    const QString name = FeedStore::trimSpaces(dialog->nameBox()->text());
    dialog->nameBox()->setText(name);
    try {
        m_library.saveFeed(name, m_saveAddress);
        refresh();
    } catch (const FeedStore::Failure& failure) {
        tell(dialog, failure);
        return;
    } catch (const OperationFailed& failure) {
        qCInfo(lcLibrary, "%s", qPrintable(failure.why()));
        return;
    }
    dialog->close();
}

void FeedLibraryView::renameFeedFile()
{
    RenameFeedDialog* dialog = m_rename;
    if (!dialog)
        return;
    const QString name = FeedStore::trimSpaces(dialog->nameBox()->text());
    dialog->nameBox()->setText(name);
    try {
        m_library.renameFeed(selectedFeed(), name);
        refresh();
        selectQuietly(name);
    } catch (const FeedStore::Failure& failure) {
        // A name that is taken is refused without a word, unlike a save.
        if (failure.kind() == FeedStore::Failure::Kind::BadName)
            tell(dialog, failure);
        return;
    } catch (const OperationFailed& failure) {
        qCInfo(lcLibrary, "%s", qPrintable(failure.why()));
        return;
    }
    dialog->close();
}

void FeedLibraryView::tell(QWidget* dialog, const FeedStore::Failure& failure)
{
    if (const auto words = FeedLibrary::wordsFor(failure.kind()))
        m_messages.notice(dialog, words->text, words->title);
}

void FeedLibraryView::deleteSelectedFeed()
{
    const FeedStore::Entry feed = selectedFeed();
    const QString& name = feed.name;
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
    m_library.deleteFeed(feed);
    refresh();
}

void FeedLibraryView::requestImport()
{
    const QString path = m_files->openFile(m_ui.window, ImportTitle, OpmlFilter);
    if (!path.isEmpty())
        importSubscriptions(path);
}

void FeedLibraryView::requestExport()
{
    const QString path = m_files->saveFile(
        m_ui.window, ExportTitle, QDir::home().filePath(QStringLiteral("subscriptions.opml")),
        OpmlFilter, QStringLiteral("opml"));
    if (!path.isEmpty())
        exportSubscriptions(path);
}

void FeedLibraryView::importSubscriptions(const QString& path)
{
    QString text;
    try {
        text = Subscriptions::reportText(Subscriptions(m_root).importFile(path), 10);
        ensureFeedFolder();
    } catch (const OperationFailed& failure) {
        text = failure.why();
    }
    m_messages.notice(m_ui.window, text, ImportTitle);
}

void FeedLibraryView::exportSubscriptions(const QString& path)
{
    QString text;
    try {
        text = Subscriptions::skippedText(Subscriptions(m_root).exportToFile(path).skipped);
    } catch (const OperationFailed& failure) {
        text = failure.why();
    }
    if (!text.isEmpty())
        m_messages.notice(m_ui.window, text, ExportTitle);
}

QString FeedHealth::tooltip() const
{
    QStringList lines;
    if (failingSince > 0 || !lastError.isEmpty()) {
        QString line = failingSince > 0
                           ? QStringLiteral("Could not be read since %1").arg(timeText(failingSince))
                           : QStringLiteral("Could not be read");
        if (!lastError.isEmpty())
            line += QStringLiteral(": ") + lastError;
        if (!line.endsWith(u'.'))
            line += u'.';
        lines.append(line);
        lines.append(lastSuccess > 0
                         ? QStringLiteral("Last read %1.").arg(timeText(lastSuccess))
                         : QStringLiteral("Never read yet."));
    }
    if (!movedTo.isEmpty())
        lines.append(QStringLiteral("Moved to %1").arg(movedTo));
    return lines.join(u'\n');
}

QList<QPair<QString, QString>> FeedLibraryView::savedAddresses() const
{
    QList<QPair<QString, QString>> feeds;
    for (int row = 0; row < m_ui.savedFeedList->count(); ++row) {
        const QListWidgetItem* item = m_ui.savedFeedList->item(row);
        feeds.append({item->text(), item->data(AddressRole).toString()});
    }
    return feeds;
}

void FeedLibraryView::setHealth(const QString& address, const FeedHealth& health)
{
    if (health == FeedHealth{} || (health.failingSince == 0 && health.lastError.isEmpty() &&
                                   health.movedTo.isEmpty()))
        m_health.remove(address);
    else
        m_health.insert(address, health);
    for (int row = 0; row < m_ui.savedFeedList->count(); ++row) {
        QListWidgetItem* item = m_ui.savedFeedList->item(row);
        if (item->data(AddressRole).toString() == address)
            showHealth(item);
    }
}

void FeedLibraryView::showHealth(QListWidgetItem* item) const
{
    const auto it = m_health.constFind(item->data(AddressRole).toString());
    if (it == m_health.cend()) {
        item->setIcon(QIcon());
        item->setToolTip(QString());
        return;
    }
    const bool failing = it->failingSince > 0 || !it->lastError.isEmpty();
    item->setIcon(QIcon(failing ? QStringLiteral(":/icons/feed-failing.svg")
                                : QStringLiteral(":/icons/feed-moved.svg")));
    item->setToolTip(it->tooltip());
}

QStringList FeedLibraryView::moveAddress(const QString& from, const QString& to)
{
    const QStringList moved = m_library.moveAddress(from, to);
    if (!moved.isEmpty()) {
        FeedHealth health = m_health.take(from);
        health.movedTo.clear();
        setHealth(to, health);
        refresh();
    }
    return moved;
}
