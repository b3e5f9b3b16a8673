#include "library/view/FeedLibraryView.h"

#include "core/Logging.h"
#include "core/Maker.h"
#include "library/Subscriptions.h"
#include "library/view/FeedNameDialog.h"
#include "store/ItemStore.h"
#include "ui/ListSelection.h"
#include "ui/MessageBoxes.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QFutureWatcher>
#include <QIcon>
#include <QKeySequence>
#include <QLineEdit>
#include <QListWidget>
#include <QShortcut>
#include <QStyle>
#include <QStyledItemDelegate>

namespace {

const QString ImportTitle = QStringLiteral("Import subscriptions");
const QString ExportTitle = QStringLiteral("Export subscriptions");
const QString OpmlFilter = QStringLiteral("OPML files (*.opml *.xml);;All files (*)");

} // namespace

namespace {

// Each entry of the list keeps its file's name on disk here: two files may show the same name.
constexpr int FileNameRole = Qt::UserRole;
// The feed's address, as its file gave it when the list was read.
constexpr int AddressRole = Qt::UserRole + 1;
// How many of its items are unread, drawn after the name; 0: nothing drawn.
constexpr int UnreadRole = Qt::UserRole + 2;

// Draws an entry's unread count after its name, which stays the entry's text.
class SavedFeedDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (const int unread = index.data(UnreadRole).toInt(); unread > 0)
            option->text += QStringLiteral(" (%1)").arg(unread);
    }
};

// "08:15" today, else the date too.
QString sinceText(qint64 ms)
{
    const QDateTime since = QDateTime::fromMSecsSinceEpoch(ms);
    if (since.date() == QDate::currentDate())
        return since.toString(QStringLiteral("HH:mm"));
    return since.toString(QStringLiteral("d MMM yyyy, HH:mm"));
}

QString sentence(const QString& text)
{
    return text.endsWith(u'.') ? text : text + u'.';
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
    // A click on the selected feed loads it again; the right button only opens the menu.
    m_feedSelection->setClicks(ListSelection::Clicks::LeftRepeatsRightOnlyForMenu);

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
    m_wholeArticleAction = new QAction(QStringLiteral("Always show the whole article"), this);
    m_wholeArticleAction->setObjectName(QStringLiteral("alwaysWholeArticle"));
    m_wholeArticleAction->setCheckable(true);
    m_wholeArticleAction->setEnabled(false);
    connect(m_wholeArticleAction, &QAction::triggered, this, [this](bool on) {
        const QString address = m_menuAddress;
        if (!m_store || address.isEmpty())
            return;
        skipOnFailure(lcLibrary(), [&] {
            m_store->setWholeArticle(address, on);
            Q_EMIT wholeArticleSwitched(address, on);
        });
    });
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    m_ui.savedFeedList->addActions(
        {m_importAction, m_exportAction, m_refreshAllAction, separator, m_wholeArticleAction});
    // The menu opens on the entry under the pointer, which the right button does not select.
    m_ui.savedFeedList->viewport()->installEventFilter(this);
    m_ui.savedFeedList->installEventFilter(this);

    // Keys on the list for what the toolbar does to the selected feed, with the same questions.
    const auto key = [this](QKeyCombination keys, void (FeedLibraryView::*command)()) {
        auto* shortcut = new QShortcut(QKeySequence(keys), m_ui.savedFeedList);
        shortcut->setContext(Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this,
                [this, command] { skipOnFailure(lcLibrary(), [&] { (this->*command)(); }); });
    };
    key(Qt::Key_Delete, &FeedLibraryView::deleteSelectedFeed);
    key(Qt::Key_F2, &FeedLibraryView::requestRenameFeed);
    m_ui.savedFeedList->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_ui.savedFeedList->setItemDelegate(new SavedFeedDelegate(m_ui.savedFeedList));
}

bool FeedLibraryView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ContextMenu) {
        const auto* menu = static_cast<QContextMenuEvent*>(event);
        int row = -1;
        if (watched == m_ui.savedFeedList->viewport() &&
            menu->reason() != QContextMenuEvent::Keyboard) {
            const QModelIndex at = m_ui.savedFeedList->indexAt(menu->pos());
            row = at.isValid() ? at.row() : -2;
        }
        menuOpensOn(row);
    }
    return QObject::eventFilter(watched, event);
}

void FeedLibraryView::menuOpensOn(int row)
{
    if (row == -1)
        row = m_feedSelection->selectedRow();
    m_menuAddress.clear();
    if (row >= 0 && row < m_ui.savedFeedList->count()) {
        const QListWidgetItem* item = m_ui.savedFeedList->item(row);
        m_menuAddress = savedAddress({item->text(), item->data(FileNameRole).toByteArray()});
    }
    bool on = false;
    if (m_store && !m_menuAddress.isEmpty())
        skipOnFailure(lcLibrary(), [&] { on = m_store->wholeArticle(m_menuAddress); });
    m_wholeArticleAction->setChecked(on);
    m_wholeArticleAction->setEnabled(m_store && !m_store->isReadOnly() && !m_menuAddress.isEmpty());
}

void FeedLibraryView::setItemStore(ItemStore* store, bool showCounts)
{
    m_store = store;
    m_showCounts = showCounts;
    showStoreState();
}

void FeedLibraryView::showStoreState()
{
    QHash<QString, int> counts;
    if (m_store)
        skipOnFailure(lcLibrary(), [&] { counts = m_store->unreadCounts(); });
    for (int row = 0; row < m_ui.savedFeedList->count(); ++row)
        showState(m_ui.savedFeedList->item(row), counts, true);
}

void FeedLibraryView::showFeedState(const QString& address)
{
    QHash<QString, int> counts;
    bool known = false;
    if (m_store) {
        skipOnFailure(lcLibrary(), [&] {
            if (m_store->hasFeed(address)) {
                counts.insert(address, m_store->unreadCount(address));
                known = true;
            }
        });
    }
    for (int row = 0; row < m_ui.savedFeedList->count(); ++row) {
        QListWidgetItem* item = m_ui.savedFeedList->item(row);
        if (item->data(AddressRole).toString() == address)
            showState(item, counts, known);
    }
}

void FeedLibraryView::showFeedState(const QString& address, int unread,
                                    const ItemStore::FeedStatus& status)
{
    const QHash<QString, int> counts{{address, unread}};
    for (int row = 0; row < m_ui.savedFeedList->count(); ++row) {
        QListWidgetItem* item = m_ui.savedFeedList->item(row);
        if (item->data(AddressRole).toString() == address)
            showState(item, counts, true, &status);
    }
}

void FeedLibraryView::setMovedTo(const QString& address, const QString& to)
{
    if (m_movedTo.value(address) == to)
        return;
    if (to.isEmpty())
        m_movedTo.remove(address);
    else
        m_movedTo.insert(address, to);
    showFeedState(address);
}

void FeedLibraryView::showState(QListWidgetItem* item, const QHash<QString, int>& counts,
                                bool countsKnown, const ItemStore::FeedStatus* known)
{
    const QString address = item->data(AddressRole).toString();
    QStringList tip;
    ItemStore::FeedStatus status = known ? *known : ItemStore::FeedStatus();
    if (m_store) {
        const int count = counts.value(address);
        // The list's own font is bold: a feed with unread items keeps it, one whose items the
        // store knows to be all read loses it.
        QFont allRead = m_ui.savedFeedList->font();
        allRead.setBold(false);
        item->setData(UnreadRole, m_showCounts ? count : 0);
        item->setFont(countsKnown && counts.contains(address) && count == 0
                          ? allRead
                          : m_ui.savedFeedList->font());
        // A screen reader reads the name, and the count as its description.
        item->setData(Qt::AccessibleDescriptionRole,
                      count > 0 ? QStringLiteral("%1 unread").arg(count) : QVariant());
        if (!known && counts.contains(address) && !address.isEmpty())
            skipOnFailure(lcLibrary(), [&] { status = m_store->status(address); });
    }
    if (status.failingSince > 0) {
        tip.append(QStringLiteral("Could not be read since %1: %2")
                       .arg(sinceText(status.failingSince), sentence(status.lastError)) +
                   (status.lastSuccess > 0
                        ? QStringLiteral(" Last read %1.").arg(sinceText(status.lastSuccess))
                        : QStringLiteral(" Never read yet.")));
    }
    const QString moved = m_movedTo.value(address);
    if (!moved.isEmpty())
        tip.append(QStringLiteral("Moved to %1").arg(moved));
    if (status.failingSince > 0)
        item->setIcon(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning));
    else if (!moved.isEmpty())
        item->setIcon(QIcon(QStringLiteral(":/icons/feed-moved.svg")));
    else
        item->setIcon(QIcon());
    item->setToolTip(tip.join(u'\n'));
}

int FeedLibraryView::shownCount(const QListWidget* list, int row)
{
    const QListWidgetItem* item = list->item(row);
    return item ? item->data(UnreadRole).toInt() : 0;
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
            // Listed all the same; opening it says why. A feed without an address has no items.
        }
        item->setData(AddressRole, address);
    }
    if (const qsizetype row = feeds.indexOf(kept); !kept.fileName.isEmpty() && row >= 0)
        m_ui.savedFeedList->setCurrentRow(int(row));
    showStoreState();
    Q_EMIT feedsListed();
}

void FeedLibraryView::selectQuietly(const FeedStore::Entry& feed)
{
    const auto quiet = m_feedSelection->quietly();
    // By the name on disk: two files may show the same text.
    for (int row = 0; row < m_ui.savedFeedList->count(); ++row) {
        if (m_ui.savedFeedList->item(row)->data(FileNameRole).toByteArray() == feed.fileName) {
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

QString FeedLibraryView::savedAddress(const FeedStore::Entry& feed) const
{
    try {
        return m_library.readAddress(feed);
    } catch (const OperationFailed& failure) {
        qCInfo(lcLibrary, "%s", qPrintable(failure.why()));
        return {};
    }
}

void FeedLibraryView::showingAddress(const QString& address)
{
    const FeedStore::Entry selected = selectedFeed();
    if (selected.fileName.isEmpty() ||
        savedAddress(selected) == FeedStore::addressFromLine(address))
        return;
    const auto quiet = m_feedSelection->quietly();
    m_ui.savedFeedList->setCurrentItem(nullptr);
    m_ui.savedFeedList->clearSelection();
}

void FeedLibraryView::askSaveFeed(const QString& askedAddress, const QString& askedTitle)
{
    // Copies: the question waits for its answer while loads go on, and what the arguments refer
    // to may change meanwhile.
    const QString address = askedAddress;
    const QString title = askedTitle;
    const QString wanted = FeedStore::addressFromLine(address);
    if (m_folderListed && !wanted.isEmpty()) {
        const QList<FeedStore::Entry> feeds = m_library.feeds();
        for (const FeedStore::Entry& feed : feeds) {
            if (savedAddress(feed) != wanted)
                continue;
            // Saved already: its entry shows which feed this is, and nothing is asked; what was
            // read of it is kept as a saved feed's is.
            {
                const auto quiet = m_feedSelection->quietly();
                m_ui.savedFeedList->setCurrentRow(int(feeds.indexOf(feed)));
            }
            Q_EMIT feedSaved(address);
            return;
        }
    }
    const auto answer = m_messages.show(
        m_ui.window, QStringLiteral("Save this Feed?"), QStringLiteral("Tarnel Rss"),
        MessageBoxes::Icon::Information, MessageBoxes::Buttons::YesNo);
    if (answer == MessageBoxes::Answer::Yes)
        requestSaveFeed(address, title);
}

namespace {

// A feed's title as a feed name: what no name may hold becomes a space, and what is left must
// pass the name rules; otherwise nothing is offered.
QString nameFromTitle(const QString& title)
{
    QString name;
    for (const QChar c : title)
        name += c.category() == QChar::Other_Control || QStringView(u"\\/:*?\"<>|").contains(c)
                    ? u' '
                    : c;
    name = name.simplified();
    while (name.endsWith(u'.'))
        name = name.chopped(1).trimmed();
    return FeedStore::checkName(name) == FeedStore::NameCheck::Valid ? name : QString();
}

} // namespace

void FeedLibraryView::requestSaveFeed(const QString& address, const QString& suggestedName)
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
        m_save->offerName(nameFromTitle(suggestedName));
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
        m_rename->offerName(selectedName());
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
        Q_EMIT feedSaved(m_saveAddress);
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
        selectQuietly(FeedStore::Entry::named(name));
    } catch (const FeedStore::Failure& failure) {
        // An empty name is refused without a word, as the dialog always did; a taken name gets
        // the words a save gets, and tarnel-feed's.
        if (failure.kind() != FeedStore::Failure::Kind::BlankName)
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
    QString address;
    if (m_store) {
        try {
            address = m_library.readAddress(feed);
        } catch (const OperationFailed&) {
            // No address, no items to forget.
        }
    }
    m_library.deleteFeed(feed);
    refresh();
    if (!m_store || address.isEmpty())
        return;
    // The items go with the last name of their address; a rename or another name keeps them.
    QStringList saved;
    for (int row = 0; row < m_ui.savedFeedList->count(); ++row)
        saved.append(m_ui.savedFeedList->item(row)->data(AddressRole).toString());
    skipOnFailure(lcLibrary(), [&] {
        if (m_store->forgetUnlessSaved(address, saved))
            showStoreState();
    });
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
    // One import at a time, off the window's thread; one asked for meanwhile follows it.
    m_waitingImports.append(path);
    if (!m_import)
        startNextImport();
}

void FeedLibraryView::startNextImport()
{
    if (m_waitingImports.isEmpty())
        return;
    m_import = new QFutureWatcher<Result<Subscriptions::ImportReport>>(this);
    connect(m_import, &QFutureWatcherBase::finished, this, &FeedLibraryView::importEnded);
    m_import->setFuture(Subscriptions::importInBackground(m_root, m_waitingImports.takeFirst()));
}

void FeedLibraryView::importEnded()
{
    const Result<Subscriptions::ImportReport> report = m_import->future().takeResult();
    m_import->deleteLater();
    m_import = nullptr;
    QString text = report ? Subscriptions::reportText(*report, 10) : report.error();
    if (report) {
        try {
            ensureFeedFolder();
        } catch (const OperationFailed& failure) {
            text = failure.why();
        }
    }
    startNextImport();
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

QList<QPair<QString, QString>> FeedLibraryView::savedAddresses() const
{
    QList<QPair<QString, QString>> feeds;
    for (int row = 0; row < m_ui.savedFeedList->count(); ++row) {
        const QListWidgetItem* item = m_ui.savedFeedList->item(row);
        feeds.append({item->text(), item->data(AddressRole).toString()});
    }
    return feeds;
}

QStringList FeedLibraryView::moveAddress(const QString& from, const QString& to)
{
    const QStringList moved = m_library.moveAddress(from, to);
    if (!moved.isEmpty()) {
        m_movedTo.remove(from);
        refresh();
    }
    return moved;
}
