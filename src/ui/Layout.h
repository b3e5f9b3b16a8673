#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QtGlobal>
#include <QWidget>

// The windows were laid out in twips; 15 twips make one pixel at 96 dpi.
inline constexpr int TwipsPerPixel = 15;

inline int twips(int t)
{
    return qRound(double(t) / TwipsPerPixel);
}

inline constexpr int pixelsToTwips(int pixels)
{
    return pixels * TwipsPerPixel;
}

inline QRect twipsRect(int left, int top, int width, int height)
{
    return {twips(left), twips(top), twips(width), twips(height)};
}

// Colours written &H00BBGGRR: red in the low byte.
inline QColor colorFromBgr(quint32 bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

// The colour of a control's text.
inline void setTextColor(QWidget* w, const QColor& color)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    w->setPalette(p);
}

// The windows were drawn with Verdana and MS Sans Serif, which Linux does not have. Their
// stand-ins are chosen, not left to chance: DejaVu Sans (Bitstream Vera's design, drawn to
// Verdana's proportions) and Liberation Sans (metric-compatible with Arial, the outline face of
// MS Sans Serif's design). The install script brings both.
inline void useLayoutFontStandIns()
{
    static const bool done = [] {
        QFont::insertSubstitution(QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"));
        QFont::insertSubstitution(QStringLiteral("MS Sans Serif"),
                                  QStringLiteral("Liberation Sans"));
        return true;
    }();
    Q_UNUSED(done);
}

inline QFont layoutFont(const QString& family, double points, bool bold = false)
{
    useLayoutFontStandIns();
    QFont f(family);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}
