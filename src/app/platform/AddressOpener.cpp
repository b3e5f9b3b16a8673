/*
 * Lets only some addresses reach the desktop: mail links with a path, and http or https addresses
 * with a host.
 */
#include "AddressOpener.h"

#include <QDesktopServices>
#include <QUrl>

bool AddressOpener::isOpenable(const QString& address)
{
    const QUrl url(address);
    if (!url.isValid())
        return false;
    // The scheme is lowercased first, so "HTTP:" passes too.
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1StringView("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1StringView("http") || scheme == QLatin1StringView("https")) &&
           !url.host().isEmpty();
}

void DesktopAddressOpener::open(QWidget*, const QString& address)
{
    if (isOpenable(address))
        QDesktopServices::openUrl(QUrl(address));
}
