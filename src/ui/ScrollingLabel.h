#pragma once

#include <QLabel>
#include <QPixmap>

// A label of plain text that moves many times a second, as the forecast ticker does. It draws
// its text once into a picture and, while it moves, shows pieces of that picture: laying out a
// long line of text for every column of pixels it uncovers would cost more than all the rest of
// a frame.
class ScrollingLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Key {
        QString text;
        QSize size;
        qreal pixelRatio = 0;
        QRgb colour = 0;
        QString font;
        bool operator==(const Key&) const = default;
    };

    QPixmap m_picture;
    Key m_pictureKey;
};
