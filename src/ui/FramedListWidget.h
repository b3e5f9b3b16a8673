#pragma once

#include <QListWidget>

// A list that shows plainly when it has the keyboard focus: a frame in the highlight colour
// inside its border. The lists of the main window draw their own colours, against which the
// style's focus marks can hardly be seen, if the style draws any.
class FramedListWidget : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;

    static constexpr int FrameWidth = 2;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};
