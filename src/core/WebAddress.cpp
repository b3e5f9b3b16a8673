#include "core/WebAddress.h"

#include <QUrl>

namespace WebAddress {

bool isWebAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1StringView("http") || scheme == QLatin1StringView("https"));
}

bool isOpenable(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (url.isValid() && url.scheme().toLower() == QLatin1StringView("mailto"))
        return !url.path().isEmpty();
    return isWebAddress(address);
}

} // namespace WebAddress
