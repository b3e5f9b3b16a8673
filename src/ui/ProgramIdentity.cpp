#include "ui/ProgramIdentity.h"

#include "ProgramInfo.h"

#include <QGuiApplication>
#include <QIcon>

void setProgramName()
{
    QCoreApplication::setApplicationName(QStringLiteral("tarnel-rss"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(ProgramInfo::Version));
}

void setProgramIdentity()
{
    setProgramName();
    // Lets the desktop match the window to the installed entry and its icon.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(ProgramInfo::DesktopId));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/tarnel.svg")));
}
