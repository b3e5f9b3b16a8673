#include "FeedReader.h"

#include "DataRoot.h"
#include "DocumentLoader.h"
#include "Failure.h"
#include "FeedItems.h"
#include "HtmlView.h"
#include "ItemPages.h"
#include "ListSelection.h"
#include "PendingEvents.h"

#include <QAbstractButton>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>

FeedReader::FeedReader(FeedReaderControls controls, const DataRoot& root, DocumentLoader& loader,
                       QObject* parent)
    : QObject(parent)
    , m_ui(controls)
    , m_root(root)
    , m_loader(loader)
{
    m_ui.cboaddress->installEventFilter(this);
    m_headlineSelection = new ListSelection(
        m_ui.lstHeadlines, [this] { ShowSelectedItem(); }, this);
    connect(m_ui.Command1, &QAbstractButton::clicked, this, [this] {
        if (LoadFeed() == LoadOutcome::Completed)
            Q_EMIT saveQuestionDue();
    });
}

FeedReader::LoadOutcome FeedReader::LoadFeed()
{
    const quint64 generation = ++m_loadGeneration;
    const auto superseded = [&] { return generation != m_loadGeneration; };

    m_ui.lstHeadlines->clear();
    m_ui.webFeeds->Navigate(QStringLiteral("about:blank"));
    m_current.clear();
    letPendingEventsRun();
    letPendingEventsRun();
    if (superseded())
        return LoadOutcome::Superseded;

    // The previous feed goes before the new one arrives, so two never take memory at once.
    m_feedDocument = XmlDocument();
    m_itemNodes.clear();
    XmlDocument document;
    document.load(m_ui.cboaddress->text(), m_loader);
    if (superseded())
        return LoadOutcome::Superseded;
    m_feedDocument = std::move(document);

    m_itemNodes = FeedItems::items(m_feedDocument);
    QStringList entries;
    entries.reserve(m_itemNodes.size());
    for (const XmlNode& item : std::as_const(m_itemNodes))
        entries.append(FeedItems::headlineEntry(item));
    // The slot after the last item stays empty, one more than there are headlines.
    m_itemNodes.append(XmlNode());
    m_ui.lstHeadlines->addItems(entries);

    letPendingEventsRun();
    return LoadOutcome::Completed;
}

void FeedReader::ShowSelectedItem()
{
    const int index = m_headlineSelection->selectedRow();
    if (index < 0 || index >= m_itemNodes.size() || m_itemNodes[index].isNull())
        return;
    m_current = FeedItems::fieldsOf(m_itemNodes[index]);
    ItemPages::WriteItemPage(m_root, m_current);
    m_ui.webFeeds->Navigate(m_root.itemPage());
}

void FeedReader::selectHeadline(int index)
{
    m_headlineSelection->select(index);
}

void FeedReader::ApplyStartupZoom()
{
    skipOnFailure([&] { m_ui.webFeeds->setTextSizeLevel(HtmlView::SmallestTextSize); });
}

void FeedReader::loadFromAddressBar()
{
    if (LoadFeed() == LoadOutcome::Completed)
        Q_EMIT saveQuestionDue();
}

bool FeedReader::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_ui.cboaddress)
        return false;
    switch (event->type()) {
    case QEvent::FocusIn: {
        // Coming back to the window (after a message box, another program) is not the box
        // receiving the focus from another control; the text stays then.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            m_ui.cboaddress->clear();
        return false;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
            m_ui.cboaddress->rect().contains(
                static_cast<QMouseEvent*>(event)->position().toPoint()))
            LoadFeed();
        return false;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            loadFromAddressBar();
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}
