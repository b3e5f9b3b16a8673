#include "ui/ListSelection.h"

#include "core/Failure.h"

#include <QListWidget>
#include <QMouseEvent>

ListSelection::ListSelection(QListWidget* list, std::function<void()> action,
                             const QLoggingCategory& category, QObject* parent)
    : QObject(parent)
    , m_list(list)
    , m_action(std::move(action))
    , m_category(category)
{
    connect(m_list, &QListWidget::itemSelectionChanged, this, &ListSelection::onSelectionChanged);
    m_viewport = m_list->viewport();
    m_viewport->installEventFilter(this);
}

bool ListSelection::eventFilter(QObject* watched, QEvent* event)
{
    if (m_clicks == Clicks::AsTheList || watched != m_viewport)
        return false;
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // The menu comes with its own event, whatever becomes of the press.
    if (mouse->button() == Qt::RightButton)
        return true;
    if (mouse->button() != Qt::LeftButton)
        return false;
    const int row = m_list->row(m_list->itemAt(mouse->position().toPoint()));
    if (type == QEvent::MouseButtonPress) {
        m_pressedSelectedRow = row >= 0 && row == selectedRow() ? row : -1;
    } else if (type == QEvent::MouseButtonRelease) {
        const bool again = row >= 0 && row == m_pressedSelectedRow && row == selectedRow();
        m_pressedSelectedRow = -1;
        if (again && !m_quiet)
            skipOnFailure(m_category, m_action);
    }
    return false;
}

void ListSelection::select(int index)
{
    if (index < 0 || index >= m_list->count())
        return;
    {
        const auto quiet = quietly();
        m_list->setCurrentRow(index);
    }
    m_action();
}

int ListSelection::selectedRow() const
{
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    return selected.isEmpty() ? -1 : m_list->row(selected.first());
}

void ListSelection::onSelectionChanged()
{
    if (m_quiet || selectedRow() < 0)
        return;
    // The user's own selection: what is on screen stays as it was, and a disk or file problem
    // of this kind is for the log, not for a dialog.
    skipOnFailure(m_category, m_action);
}
