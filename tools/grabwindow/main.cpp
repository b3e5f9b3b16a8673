// tarnel-grabwindow WINDOW PNG: saves the picture of the X window WINDOW (an id as xwininfo
// prints it, such as 0x1a00007) on the display in $DISPLAY as PNG.

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char* argv[])
{
    // Only the X11 platform can read another program's window.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    bool idOk = false;
    const WId window = args.size() == 3 ? args[1].toULongLong(&idOk, 0) : 0;
    if (!idOk || window == 0) {
        std::fputs("usage: tarnel-grabwindow WINDOW PNG\n", stderr);
        return 1;
    }
    const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(window);
    if (picture.isNull()) {
        std::fprintf(stderr, "tarnel-grabwindow: cannot read window %s\n", qPrintable(args[1]));
        return 2;
    }
    if (!picture.save(args[2], "PNG")) {
        std::fprintf(stderr, "tarnel-grabwindow: cannot write %s\n", qPrintable(args[2]));
        return 2;
    }
    return 0;
}
