#include "reader/view/FeedReaderView.h"

#include "core/Failure.h"
#include "core/Logging.h"
#include "reader/ItemPages.h"
#include "reader/view/WholeArticleView.h"
#include "ui/AddressOpener.h"
#include "ui/BusyPointer.h"
#include "ui/HtmlView.h"
#include "ui/Layout.h"
#include "ui/ListSelection.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalBlocker>

FeedReaderView::FeedReaderView(FeedReaderControls controls, FeedReader& reader, QObject* parent)
    : QObject(parent)
    , m_ui(controls)
    , m_reader(reader)
{
    m_ui.addressBox->installEventFilter(this);
    m_ui.addressBox->setPlaceholderText(Hint.toString());
    colourAddressText();
    m_headlineSelection = new ListSelection(
        m_ui.headlineList, [this] { showSelectedItem(); }, lcReader(), this);
    connect(&m_reader, &FeedReader::headlinesChanged, this, &FeedReaderView::showHeadlines);
    connect(&m_reader, &FeedReader::pageChanged, this,
            [this](const QString& address) { m_ui.itemView->navigate(address); });
    // A web page's address gives way to its feed's, so that saving keeps the feed.
    connect(&m_reader, &FeedReader::addressChanged, this, [this](const QString& address) {
        m_shownAddress = address;
        m_ui.addressBox->setText(address);
    });
    // The list and the view keep answering clicks while a load runs; the pointer over them
    // says that work goes on.
    m_busyPointer = new BusyPointer({m_ui.headlineList, m_ui.itemView->widget()}, this);
    connect(&m_reader, &FeedReader::loadingChanged, m_busyPointer, &BusyPointer::setBusy);
    connect(&m_reader, &FeedReader::loaded, this, &FeedReaderView::loadEnded);
    connect(&m_reader, &FeedReader::storedItemsListed, this, [this](quint64 load) {
        if (load == m_openingLoad) {
            m_openingLoad = 0;
            skipOnFailure(lcReader(), [&] { selectFirstHeadline(); });
        }
    });
    connect(&m_reader, &FeedReader::itemsMerged, this, &FeedReaderView::relistInPlace);
    connect(&m_reader, &FeedReader::readStateChanged, this, &FeedReaderView::showReadState);
    connect(m_ui.loadButton, &QAbstractButton::clicked, this, &FeedReaderView::loadFromAddressBox);

    // The menu acts on the entry under the pointer; a right-click selects nothing, so that
    // opening the menu neither shows an item nor marks it read.
    m_ui.headlineList->setContextMenuPolicy(Qt::CustomContextMenu);
    m_headlineViewport = m_ui.headlineList->viewport();
    m_headlineViewport->installEventFilter(this);
    connect(m_ui.headlineList, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
        const QModelIndex index = m_ui.headlineList->indexAt(at);
        if (QMenu* menu = headlineMenu(index.isValid() ? index.row() : -1))
            menu->popup(m_ui.headlineList->viewport()->mapToGlobal(at));
    });
    m_toggleReadKey = new QAction(QStringLiteral("Mark as read or unread"), this);
    m_toggleReadKey->setShortcut(QKeySequence(Qt::Key_M));
    m_toggleReadKey->setShortcutContext(Qt::WidgetShortcut);
    connect(m_toggleReadKey, &QAction::triggered, this, [this] {
        const int row = m_headlineSelection->selectedRow();
        if (row >= 0 && row < m_listedKeys.size())
            toggleRead(m_listedKeys[row]);
    });
    m_markAllReadKey = new QAction(QStringLiteral("Mark all as read"), this);
    m_markAllReadKey->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    m_markAllReadKey->setShortcutContext(Qt::WindowShortcut);
    connect(m_markAllReadKey, &QAction::triggered, this,
            [this] { skipOnFailure(lcReader(), [&] { m_reader.markAllRead(); }); });
    m_ui.headlineList->addActions({m_toggleReadKey, m_markAllReadKey});
}

quint64 FeedReaderView::loadFeed(const QString& address, PageWhileLoading page)
{
    m_shownAddress = address;
    m_ui.addressBox->setText(address);
    return m_reader.loadFeed(address, page);
}

void FeedReaderView::openFeed(const QString& address, PageWhileLoading page)
{
    m_openingLoad = loadFeed(address, page);
}

void FeedReaderView::openSavedFeed(const QString& address, PageWhileLoading page)
{
    m_shownAddress = address;
    m_ui.addressBox->setText(address);
    // The stored items may be listed, and their first selected, before loadSavedFeed returns.
    m_openingLoad = m_reader.currentLoad() + 1;
    const quint64 load = m_reader.loadSavedFeed(address, page);
    if (m_openingLoad != 0)
        m_openingLoad = load;
}

void FeedReaderView::selectFirstHeadline()
{
    // Someone may have chosen an item of the stored ones while the fetch ran.
    if (m_headlineSelection->selectedRow() < 0)
        selectHeadline(0);
}

void FeedReaderView::reload()
{
    const QString address = m_shownAddress;
    if (address.isEmpty())
        return;
    const int row = m_headlineSelection->selectedRow();
    const QString chosen = row >= 0 ? m_ui.headlineList->item(row)->text() : QString();
    // A saved feed is loaded again as one: its stored items first, then the fetch merged in.
    if (m_reader.isStoredFeed()) {
        m_ui.addressBox->setText(address);
        m_reloadingLoad = m_reader.loadSavedFeed(address, PageWhileLoading::Kept);
    } else {
        m_reloadingLoad = loadFeed(address, PageWhileLoading::Kept);
    }
    m_reloadedHeadline = chosen;
}

bool FeedReaderView::cancelLoad()
{
    if (!m_reader.isLoading())
        return false;
    m_reader.cancelLoad();
    return true;
}

void FeedReaderView::focusAddressBox()
{
    m_ui.addressBox->setFocus(Qt::ShortcutFocusReason);
    m_ui.addressBox->selectAll();
}

void FeedReaderView::loadEnded(quint64 load)
{
    if (load == m_openingLoad) {
        m_openingLoad = 0;
        skipOnFailure(lcReader(), [&] { selectFirstHeadline(); });
    }
    if (load == m_reloadingLoad) {
        m_reloadingLoad = 0;
        const QList<QListWidgetItem*> same =
            m_ui.headlineList->findItems(m_reloadedHeadline, Qt::MatchExactly);
        if (!m_reloadedHeadline.isEmpty() && !same.isEmpty())
            skipOnFailure(lcReader(),
                          [&] { selectHeadline(m_ui.headlineList->row(same.first())); });
    }
    if (load == m_askingLoad) {
        m_askingLoad = 0;
        // Only a feed is worth keeping: after a failed load there is nothing to save. The
        // question waits in a nested event loop while later loads may end: it keeps this
        // load's words, and is asked from the event loop, not from within the reader's
        // signal, and only while no newer load has started.
        if (m_reader.listedFeed()) {
            QMetaObject::invokeMethod(
                this,
                [this, load, address = m_reader.feedAddress(), title = m_reader.feedTitle()] {
                    if (load == m_reader.currentLoad())
                        Q_EMIT saveQuestionDue(address, title);
                },
                Qt::QueuedConnection);
        }
    }
}

void FeedReaderView::showHeadlines()
{
    const auto quiet = m_headlineSelection->quietly();
    fillHeadlineList();
}

void FeedReaderView::fillHeadlineList()
{
    m_ui.headlineList->clear();
    m_ui.headlineList->addItems(m_reader.headlines());
    m_listedKeys.clear();
    m_listedKeys.reserve(m_reader.records().size());
    for (const ItemRecord& item : m_reader.records())
        m_listedKeys.append(item.key);
    // The rows are new: the list lays them out, fonts and all, once the fill is done, so each
    // row's font need not be announced on its own.
    const QSignalBlocker quietRows(m_ui.headlineList->model());
    showReadState();
}

void FeedReaderView::relistInPlace()
{
    const int selected = m_headlineSelection->selectedRow();
    const QString selectedKey = m_listedKeys.value(selected);
    const QListWidgetItem* top = m_ui.headlineList->itemAt(QPoint(1, 1));
    const QString topKey = top ? m_listedKeys.value(m_ui.headlineList->row(top)) : QString();
    const auto quiet = m_headlineSelection->quietly();
    fillHeadlineList();
    if (const int row = rowOfKey(topKey); row >= 0)
        m_ui.headlineList->scrollToItem(m_ui.headlineList->item(row),
                                        QAbstractItemView::PositionAtTop);
    if (const int row = rowOfKey(selectedKey); row >= 0)
        m_ui.headlineList->setCurrentRow(row);
}

void FeedReaderView::showReadState()
{
    // The list's own font is bold: unread items keep it, read ones lose it. Only a saved feed
    // knows what has been read; a feed typed into the box looks as it always did.
    const QList<ItemRecord>& records = m_reader.records();
    const bool marked = m_reader.isStoredFeed();
    QFont read = m_ui.headlineList->font();
    read.setBold(false);
    for (int row = 0; row < m_ui.headlineList->count() && row < records.size(); ++row) {
        QListWidgetItem* item = m_ui.headlineList->item(row);
        if (marked)
            item->setFont(records[row].read ? read : m_ui.headlineList->font());
        else if (item->data(Qt::FontRole).isValid())
            item->setData(Qt::FontRole, QVariant()); // the list's own, as a new row has it
    }
}

int FeedReaderView::rowOfKey(const QString& key) const
{
    if (key.isEmpty())
        return -1;
    const QList<ItemRecord>& records = m_reader.records();
    for (int row = 0; row < records.size(); ++row) {
        if (records[row].key == key)
            return row;
    }
    return -1;
}

void FeedReaderView::toggleRead(const QString& key)
{
    const int row = rowOfKey(key);
    if (row >= 0)
        skipOnFailure(lcReader(), [&] { m_reader.setRead(row, !m_reader.records()[row].read); });
}

QMenu* FeedReaderView::headlineMenu(int row)
{
    if (row < 0)
        row = m_headlineSelection->selectedRow();
    const QList<ItemRecord>& records = m_reader.records();
    auto* menu = new QMenu(m_ui.headlineList);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool onItem = row >= 0 && row < records.size();
    const QString key = onItem ? records[row].key : QString();
    const QString link =
        onItem ? ItemPages::pageLink(records[row].link, records[row].base) : QString();

    QAction* toggle = menu->addAction(onItem && records[row].read ? QStringLiteral("Mark as unread")
                                                                  : QStringLiteral("Mark as read"),
                                      this, [this, key] { toggleRead(key); });
    toggle->setEnabled(onItem);
    toggle->setShortcut(m_toggleReadKey->shortcut());
    QAction* all =
        menu->addAction(QStringLiteral("Mark all as read"), m_markAllReadKey, &QAction::trigger);
    all->setEnabled(!records.isEmpty());
    all->setShortcut(m_markAllReadKey->shortcut());
    menu->addSeparator();
    if (m_wholeArticle) {
        // For the item shown it goes back and forth, as W does; another item is shown first.
        const bool shown = onItem && row == m_headlineSelection->selectedRow();
        QAction* whole =
            menu->addAction(m_wholeArticle->toggleAction()->text(), this, [this, key, shown] {
                if (shown) {
                    m_wholeArticle->toggle();
                    return;
                }
                const int at = rowOfKey(key);
                if (at < 0)
                    return;
                selectHeadline(at);
                if (!m_wholeArticle->showsWhole())
                    m_wholeArticle->showWhole();
            });
        whole->setCheckable(true);
        whole->setChecked(shown && m_wholeArticle->showsWhole());
        whole->setEnabled(onItem);
        whole->setShortcut(m_wholeArticle->toggleAction()->shortcut());
    }
    if (m_ui.opener) {
        QAction* open = menu->addAction(QStringLiteral("Open link in browser"), this, [this, link] {
            m_ui.opener->openWebAddress(m_ui.headlineList->window(), link);
        });
        open->setEnabled(!link.isEmpty());
    }
    QAction* copy = menu->addAction(QStringLiteral("Copy link"), this,
                                    [link] { QGuiApplication::clipboard()->setText(link); });
    copy->setEnabled(!link.isEmpty());
    return menu;
}

void FeedReaderView::showSelectedItem()
{
    m_reader.showItem(m_headlineSelection->selectedRow());
    if (m_wholeArticle)
        m_wholeArticle->itemShown();
}

void FeedReaderView::selectHeadline(int index)
{
    m_headlineSelection->select(index);
}

void FeedReaderView::applyStartupZoom()
{
    skipOnFailure(lcReader(), [&] { m_ui.itemView->setTextSize(HtmlView::SmallestTextSize); });
}

void FeedReaderView::colourAddressText()
{
    // Only the hint is grey: what the user types or a feed's address reads in the normal text
    // colour.
    const QWidget* parent = m_ui.addressBox->parentWidget();
    const QColor normal =
        (parent ? parent->palette() : QApplication::palette(m_ui.addressBox)).color(QPalette::Text);
    setTextColor(m_ui.addressBox, normal);
    QPalette p = m_ui.addressBox->palette();
    p.setColor(QPalette::PlaceholderText, colorFromBgr(0xC0C0C0));
    m_ui.addressBox->setPalette(p);
}

QString FeedReaderView::address() const
{
    return m_ui.addressBox->text();
}

void FeedReaderView::loadFromAddressBox()
{
    const QString address = m_ui.addressBox->text();
    if (address.trimmed().isEmpty())
        return; // nothing typed: nothing to load
    Q_EMIT addressBoxLoadStarted(address);
    m_askingLoad = loadFeed(address);
}

bool FeedReaderView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_headlineViewport) {
        const bool rightPress = (event->type() == QEvent::MouseButtonPress ||
                                 event->type() == QEvent::MouseButtonDblClick) &&
                                static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
        return rightPress;
    }
    if (watched != m_ui.addressBox)
        return false;
    switch (event->type()) {
    case QEvent::FocusIn:
        // A click that gives the box the focus selects everything once the button is up, so
        // that typing replaces the address; Tab and Ctrl+L select it at once (the box does that
        // itself). Coming back to the window leaves the text and the cursor as they were.
        m_selectOnRelease = static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason;
        return false;
    case QEvent::FocusOut:
        m_selectOnRelease = false;
        return false;
    case QEvent::MouseButtonRelease:
        if (m_selectOnRelease) {
            m_selectOnRelease = false;
            if (!m_ui.addressBox->hasSelectedText())
                m_ui.addressBox->selectAll();
        }
        return false;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            loadFromAddressBox();
            return true;
        }
        if (key == Qt::Key_Escape && m_reader.isLoading()) {
            m_reader.cancelLoad();
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}
