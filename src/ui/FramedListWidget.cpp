/*
 * Paints the focus frame over the viewport after the list's own painting. Gaining or losing focus
 * repaints the viewport, so the frame appears and disappears at once.
 */
#include "ui/FramedListWidget.h"

#include <QPainter>

void FramedListWidget::paintEvent(QPaintEvent* event)
{
    QListWidget::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(viewport());
    const QColor colour = palette().color(QPalette::Active, QPalette::Highlight);
    const QRect r = viewport()->rect();
    const int w = FrameWidth;
    painter.fillRect(QRect(r.left(), r.top(), r.width(), w), colour);
    // A QRect's bottom is its last row: with a height of 200, bottom is 199, and the 2-pixel strip
    // covers rows 198 and 199.
    painter.fillRect(QRect(r.left(), r.bottom() - w + 1, r.width(), w), colour);
    painter.fillRect(QRect(r.left(), r.top(), w, r.height()), colour);
    painter.fillRect(QRect(r.right() - w + 1, r.top(), w, r.height()), colour);
}

void FramedListWidget::focusInEvent(QFocusEvent* event)
{
    QListWidget::focusInEvent(event);
    viewport()->update();
}

void FramedListWidget::focusOutEvent(QFocusEvent* event)
{
    QListWidget::focusOutEvent(event);
    viewport()->update();
}
