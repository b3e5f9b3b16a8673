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
    connect(m_ui.addressBox, &QLineEdit::textChanged, this, &FeedReaderView::colourAddressText);
    m_ui.addressBox->setText(Hint.toString());
    m_headlineSelection = new ListSelection(
        m_ui.headlineList, [this] { showSelectedItem(); }, lcReader(), this);
    connect(&m_reader, &FeedReader::headlinesChanged, this, &FeedReaderView::showHeadlines);
    connect(&m_reader, &FeedReader::pageChanged, this,
            [this](const QString& address) { m_ui.itemView->navigate(address); });
    // A web page's address gives way to its feed's, so that saving keeps the feed.
    connect(&m_reader, &FeedReader::addressChanged, m_ui.addressBox, &QLineEdit::setText);
    // The list and the view keep answering clicks while a load runs; the pointer over them
    // says that work goes on.
    m_busyPointer = new BusyPointer({m_ui.headlineList, m_ui.itemView->widget()}, this);
    connect(&m_reader, &FeedReader::loadingChanged, m_busyPointer, &BusyPointer::setBusy);
    connect(&m_reader, &FeedReader::loaded, this, &FeedReaderView::loadEnded);
    connect(m_ui.loadButton, &QAbstractButton::clicked, this, &FeedReaderView::loadFromAddressBox);
}

quint64 FeedReaderView::loadFeed(const QString& address, PageWhileLoading page)
{
    m_ui.addressBox->setText(address);
    return m_reader.loadFeed(address, page);
}

void FeedReaderView::openFeed(const QString& address, PageWhileLoading page)
{
    m_openingLoad = loadFeed(address, page);
}

void FeedReaderView::loadEnded(quint64 load)
{
    if (load == m_openingLoad) {
        m_openingLoad = 0;
        skipOnFailure(lcReader(), [&] { selectHeadline(0); });
    }
    if (load == m_askingLoad) {
        m_askingLoad = 0;
        // The question waits in a nested event loop: ask it from the event loop, not from
        // within the reader's signal, and only while no newer load has started.
        QMetaObject::invokeMethod(
            this,
            [this, load, address = m_reader.feedAddress()] {
                if (load == m_reader.currentLoad())
                    Q_EMIT saveQuestionDue(address);
            },
            Qt::QueuedConnection);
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
    setTextColor(m_ui.addressBox,
                 m_ui.addressBox->text() == Hint ? colorFromBgr(0xC0C0C0) : normal);
}

QString FeedReaderView::address() const
{
    return m_ui.addressBox->text();
}

void FeedReaderView::loadFromAddressBox()
{
    m_askingLoad = loadFeed(m_ui.addressBox->text());
}

bool FeedReaderView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_ui.addressBox)
        return false;
    switch (event->type()) {
    case QEvent::FocusIn: {
        // Coming back to the window (after a message box, another program) is not the box
        // receiving the focus from another control; the text stays then.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            m_ui.addressBox->clear();
        return false;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
            m_ui.addressBox->rect().contains(
                static_cast<QMouseEvent*>(event)->position().toPoint()))
            loadFeed(m_ui.addressBox->text());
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
