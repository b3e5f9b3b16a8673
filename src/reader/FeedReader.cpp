#include "reader/FeedReader.h"

#include "core/DataRoot.h"
#include "core/DocumentLoader.h"
#include "core/Failure.h"
#include "reader/FeedItems.h"
#include "ui/HtmlView.h"
#include "reader/ItemPages.h"
#include "ui/ListSelection.h"
#include "core/PendingEvents.h"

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
    m_ui.addressBox->installEventFilter(this);
    m_headlineSelection = new ListSelection(
        m_ui.headlineList, [this] { showSelectedItem(); }, this);
    connect(m_ui.loadButton, &QAbstractButton::clicked, this, [this] {
        if (loadFeed() == LoadOutcome::Completed)
            Q_EMIT saveQuestionDue();
    });
}

FeedReader::LoadOutcome FeedReader::loadFeed()
{
    const quint64 generation = ++m_loadGeneration;
    const auto superseded = [&] { return generation != m_loadGeneration; };

    m_ui.headlineList->clear();
    m_ui.itemView->navigate(QStringLiteral("about:blank"));
    m_current.clear();
    letPendingEventsRun();
    letPendingEventsRun();
    if (superseded())
        return LoadOutcome::Superseded;

    // The previous feed goes before the new one arrives, so two never take memory at once.
    m_feedDocument = XmlDocument();
    m_itemNodes.clear();
    XmlDocument document;
    document.load(m_ui.addressBox->text(), m_loader);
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
    m_ui.headlineList->addItems(entries);

    letPendingEventsRun();
    return LoadOutcome::Completed;
}

void FeedReader::showSelectedItem()
{
    const int index = m_headlineSelection->selectedRow();
    if (index < 0 || index >= m_itemNodes.size() || m_itemNodes[index].isNull())
        return;
    m_current = FeedItems::fieldsOf(m_itemNodes[index]);
    ItemPages::writeItemPage(m_root, m_current);
    m_ui.itemView->navigate(m_root.itemPage());
}

void FeedReader::selectHeadline(int index)
{
    m_headlineSelection->select(index);
}

void FeedReader::applyStartupZoom()
{
    skipOnFailure([&] { m_ui.itemView->setTextSize(HtmlView::SmallestTextSize); });
}

void FeedReader::loadFromAddressBar()
{
    if (loadFeed() == LoadOutcome::Completed)
        Q_EMIT saveQuestionDue();
}

bool FeedReader::eventFilter(QObject* watched, QEvent* event)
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
            loadFeed();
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
