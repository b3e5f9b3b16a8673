/*
 * Sets the busy cursor on the given widgets and, recursively, on all their children, and filters
 * each covered widget's events. A cursor change or a newly polished child then gets the busy
 * cursor too. QPointer lists let widgets die meanwhile.
 */
#include "ui/BusyPointer.h"

#include <QChildEvent>
#include <QEvent>

BusyPointer::BusyPointer(const QList<QWidget*>& widgets, QObject* parent)
    : QObject(parent)
{
    for (QWidget* widget : widgets)
        m_widgets.append(widget);
}

void BusyPointer::setBusy(bool busy)
{
    // The state is a flag, not a count: two setBusy(true) calls are undone by one setBusy(false).
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy) {
        for (const QPointer<QWidget>& widget : std::as_const(m_widgets))
            if (widget)
                cover(widget);
        return;
    }
    // Uncovers m_covered, not m_widgets, so that parts added while busy are restored too.
    for (const QPointer<QWidget>& widget : std::as_const(m_covered)) {
        if (!widget)
            continue;
        widget->removeEventFilter(this);
        // The widget goes back to inheriting its parent's cursor, not to any cursor of its own
        // from before.
        widget->unsetCursor();
    }
    m_covered.clear();
}

void BusyPointer::cover(QWidget* widget)
{
    // A child reached both through its parent and through ChildPolished is covered once.
    if (m_covered.contains(widget))
        return;
    m_covered.append(widget);
    widget->setCursor(Qt::BusyCursor);
    widget->installEventFilter(this);
    for (QWidget* part : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        cover(part);
}

bool BusyPointer::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_busy)
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::CursorChange && widget->cursor().shape() != Qt::BusyCursor)
        widget->setCursor(Qt::BusyCursor);
    else if (event->type() == QEvent::ChildPolished)
        if (auto* part = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
            cover(part);
    return false;
}
