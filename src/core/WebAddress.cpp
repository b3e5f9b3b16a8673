/*
 * Parses each address strictly with QUrl; isOpenable accepts web addresses or mail links with an
 * address part, and handedOn trims a mail link's query before it leaves.
 */
#include "core/WebAddress.h"

#include <QStringList>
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
    // A mail link with no recipient, such as "mailto:?subject=x", is refused.
    if (url.isValid() && url.scheme().toLower() == QLatin1StringView("mailto"))
        return !url.path().isEmpty();
    return isWebAddress(address);
}

QString handedOn(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != QLatin1StringView("mailto"))
        return address;
    QStringList kept;
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QString& field : query.split(u'&', Qt::SkipEmptyParts)) {
        // Names are decoded and lower-cased, so "Subject" and "BODY" are kept; each kept field is
        // appended as written, value still encoded.
        const QString name =
            QUrl::fromPercentEncoding(field.section(u'=', 0, 0).toLatin1()).toLower();
        if (name == QLatin1StringView("subject") || name == QLatin1StringView("body"))
            kept.append(field);
    }
    QString out = QStringLiteral("mailto:") + url.path(QUrl::FullyEncoded);
    if (!kept.isEmpty())
        out += u'?' + kept.join(u'&');
    return out;
}

} // namespace WebAddress
