/*
 * Makes a QLabel emit clicked on a left-button release inside it, and gives screen readers an
 * interface to press it. A factory, installed once, builds that interface for any ClickableLabel:
 * a link for text, a button for a picture. It adds a press action that calls click, which emits
 * the same signal as the mouse.
 */
#include "ui/ClickableLabel.h"

#include <QAccessibleWidget>
#include <QMouseEvent>

namespace {

class ClickableLabelAccessible : public QAccessibleWidget {
public:
    explicit ClickableLabelAccessible(ClickableLabel* label)
        : QAccessibleWidget(label)
    {
    }

    QAccessible::Role role() const override
    {
        return label()->pixmap().isNull() ? QAccessible::Link : QAccessible::Button;
    }

    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        // An accessible name set on the widget wins; only without one is the label's shown text
        // read as the name.
        if (t == QAccessible::Name && text.isEmpty())
            text = label()->text();
        return text;
    }

    QStringList actionNames() const override
    {
        return QAccessibleWidget::actionNames() << pressAction();
    }

    void doAction(const QString& action) override
    {
        if (action == pressAction())
            label()->click();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    // The cast holds because the factory builds this interface only for objects that qobject_cast
    // confirms are ClickableLabels.
    ClickableLabel* label() const { return static_cast<ClickableLabel*>(widget()); }
};

QAccessibleInterface* accessibleClickableLabel(const QString& className, QObject* object)
{
    if (className == QLatin1StringView("ClickableLabel"))
        if (auto* label = qobject_cast<ClickableLabel*>(object))
            return new ClickableLabelAccessible(label);
    return nullptr;
}

void offerToScreenReaders()
{
    // A function-local static is initialised once per process, so however many labels are built,
    // the factory is installed only the first time.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleClickableLabel);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

ClickableLabel::ClickableLabel(QWidget* parent)
    : QLabel(parent)
{
    offerToScreenReaders();
}

ClickableLabel::ClickableLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    offerToScreenReaders();
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // A press on the label that is dragged off and released outside it is not a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}
