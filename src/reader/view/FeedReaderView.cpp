#include "reader/view/FeedReaderView.h"

#include "core/Failure.h"
#include "core/Logging.h"
#include "ui/BusyPointer.h"
#include "ui/HtmlView.h"
#include "ui/Layout.h"
#include "ui/ListSelection.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>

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
    connect(m_ui.loadButton, &QAbstractButton::clicked, this, &FeedReaderView::loadFromAddressBox);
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

void FeedReaderView::reload()
{
    const QString address = m_shownAddress;
    if (address.isEmpty())
        return;
    const int row = m_headlineSelection->selectedRow();
    const QString chosen = row >= 0 ? m_ui.headlineList->item(row)->text() : QString();
    m_reloadingLoad = loadFeed(address, PageWhileLoading::Kept);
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
        skipOnFailure(lcReader(), [&] { selectHeadline(0); });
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
    m_ui.headlineList->clear();
    m_ui.headlineList->addItems(m_reader.headlines());
}

void FeedReaderView::showSelectedItem()
{
    m_reader.showItem(m_headlineSelection->selectedRow());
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
    const QColor normal = (parent ? parent->palette() : QApplication::palette(m_ui.addressBox))
                              .color(QPalette::Text);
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
