#include "ui/ScrollingLabel.h"

#include <QPainter>
#include <QPaintEvent>

void ScrollingLabel::paintEvent(QPaintEvent* event)
{
    if (m_drawingPicture) {
        QLabel::paintEvent(event);
        return;
    }
    const Key key{text(), size(), devicePixelRatioF(), palette().color(QPalette::WindowText).rgba(),
                  font().key()};
    if (m_picture.isNull() || !(key == m_pictureKey)) {
        m_picture = QPixmap(size() * key.pixelRatio);
        m_picture.setDevicePixelRatio(key.pixelRatio);
        m_picture.fill(Qt::transparent);
        m_drawingPicture = true;
        render(&m_picture, QPoint(), QRegion(), RenderFlags());
        m_drawingPicture = false;
        m_pictureKey = key;
    }
    QPainter painter(this);
    for (const QRect& piece : event->region())
        painter.drawPixmap(piece, m_picture,
                           QRectF(piece.topLeft() * key.pixelRatio, piece.size() * key.pixelRatio));
}
