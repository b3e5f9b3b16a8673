/*
 * Paints the label from a cached pixmap of its text, which is redrawn only when the text, size,
 * pixel ratio, colour or font changes; otherwise each exposed rectangle is copied straight from
 * the cache.
 */
#include "ui/ScrollingLabel.h"

#include <QPainter>
#include <QStyle>
#include <QPaintEvent>

void ScrollingLabel::paintEvent(QPaintEvent* event)
{
    const Key key{text(), size(), devicePixelRatioF(), palette().color(QPalette::WindowText).rgba(),
                  font().key()};
    if (m_picture.isNull() || !(key == m_pictureKey)) {
        m_picture = QPixmap(size() * key.pixelRatio);
        m_picture.setDevicePixelRatio(key.pixelRatio);
        m_picture.fill(Qt::transparent);
        QPainter picture(&m_picture);
        picture.setFont(font());
        style()->drawItemText(&picture, contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()),
                              palette(), isEnabled(), text(), foregroundRole());
        m_pictureKey = key;
    }
    QPainter painter(this);
    // The pixmap holds device pixels, so at ratio 2 a 10×5 piece at (3,4) copies 20×10 from (6,8).
    for (const QRect& piece : event->region())
        painter.drawPixmap(piece, m_picture,
                           QRectF(piece.topLeft() * key.pixelRatio, piece.size() * key.pixelRatio));
}
