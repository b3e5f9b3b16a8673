#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

// The busy pointer over some widgets and every part of them while work goes on. The widgets
// keep answering; the pointer only says that something runs. A part that sets a pointer of its
// own meanwhile (a web view follows the page under the mouse), or a part made meanwhile, gets
// the busy one back.
class BusyPointer : public QObject {
public:
    BusyPointer(const QList<QWidget*>& widgets, QObject* parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The widget and its parts, from now on while busy.
    void cover(QWidget* widget);

    QList<QPointer<QWidget>> m_widgets;
    QList<QPointer<QWidget>> m_covered;
    bool m_busy = false;
};
