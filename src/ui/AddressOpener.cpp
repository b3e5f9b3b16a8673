/*
 * Checks an address against WebAddress's rules before the subclass's open sees it, and drops it
 * silently if it fails; the desktop opener hands what passes to the system's default handler.
 */
#include "ui/AddressOpener.h"

#include "core/WebAddress.h"

#include <QDesktopServices>
#include <QUrl>

void AddressOpener::openWebAddress(QWidget* owner, const QString& address)
{
    if (WebAddress::isWebAddress(address))
        open(owner, address);
}

void AddressOpener::openLink(QWidget* owner, const QString& address)
{
    if (WebAddress::isOpenable(address))
        open(owner, WebAddress::handedOn(address));
}

void DesktopAddressOpener::open(QWidget*, const QString& address)
{
    QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode));
}
