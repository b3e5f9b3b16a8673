#pragma once

#include <QObject>
#include <QScopedValueRollback>

#include <functional>

class QListWidget;
class QLoggingCategory;

// A list's selection action: it runs whenever an entry becomes the selected entry, whether the
// user selects it (mouse, arrow keys) or the program does. It follows the selection, not the
// current row: a list that gets the focus with nothing selected moves its current row to the
// first entry without selecting it, and that runs nothing.
class ListSelection : public QObject {
public:
    // Failures of the action on the user's own selection are logged under category.
    ListSelection(QListWidget* list, std::function<void()> action, const QLoggingCategory& category,
                  QObject* parent = nullptr);

    // Selects entry i and runs the action, whose failures pass to the caller. Nothing happens
    // when there is no such entry.
    void select(int index);
    // The row of the selected entry, or -1.
    int selectedRow() const;
    // While the value lives, changes of the selection run nothing (a list being refilled).
    [[nodiscard]] QScopedValueRollback<bool> quietly()
    {
        return QScopedValueRollback(m_quiet, true);
    }

private:
    void onSelectionChanged();

    QListWidget* m_list;
    std::function<void()> m_action;
    const QLoggingCategory& m_category;
    bool m_quiet = false;
};
