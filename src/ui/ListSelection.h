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
    enum class Clicks {
        // As the list does it: a click selects, whichever the button.
        AsTheList,
        // A left click on the selected entry runs the action again; a right click selects
        // nothing and only opens the list's context menu.
        LeftRepeatsRightOnlyForMenu,
    };

    // Failures of the action on the user's own selection are logged under category.
    ListSelection(QListWidget* list, std::function<void()> action, const QLoggingCategory& category,
                  QObject* parent = nullptr);

    // Selects entry i and runs the action, whose failures pass to the caller. Nothing happens
    // when there is no such entry.
    void select(int index);
    void setClicks(Clicks clicks) { m_clicks = clicks; }
    // The row of the selected entry, or -1.
    int selectedRow() const;
    // While the value lives, changes of the selection run nothing (a list being refilled).
    [[nodiscard]] QScopedValueRollback<bool> quietly()
    {
        return QScopedValueRollback(m_quiet, true);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onSelectionChanged();

    QListWidget* m_list;
    // Kept, not asked of the list: the filter also hears the viewport while the list is being
    // destroyed, when the list is no longer a list to ask.
    QObject* m_viewport = nullptr;
    std::function<void()> m_action;
    const QLoggingCategory& m_category;
    bool m_quiet = false;
    Clicks m_clicks = Clicks::AsTheList;
    // The row that a left press found already selected, until its release.
    int m_pressedSelectedRow = -1;
};
