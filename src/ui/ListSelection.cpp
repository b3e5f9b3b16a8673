#include "ui/ListSelection.h"

#include "core/Failure.h"

#include <QListWidget>

ListSelection::ListSelection(QListWidget* list, std::function<void()> action,
                             const QLoggingCategory& category, QObject* parent)
    : QObject(parent)
    , m_list(list)
    , m_action(std::move(action))
    , m_category(category)
{
    connect(m_list, &QListWidget::itemSelectionChanged, this, &ListSelection::onSelectionChanged);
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
