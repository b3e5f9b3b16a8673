#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QUrl>

// base + path, for an API whose base address is a setting: white space around the base and
// slashes at its end are ignored, and an empty base means fallback.
inline QUrl apiAddress(const QString& base, QLatin1StringView fallback, QLatin1StringView path)
{
    QString address = base.trimmed();
    while (address.endsWith(u'/'))
        address.chop(1);
    if (address.isEmpty())
        address = fallback;
    return QUrl(address + path);
}
