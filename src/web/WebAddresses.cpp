/*
 * Builds the addresses the program opens: a search query with the text percent-encoded, and the
 * donation page, whose account name is percent-encoded as well.
 */
#include "web/WebAddresses.h"

#include "core/Maker.h"

#include <QUrl>

namespace WebAddresses {

QString search(const QString& text)
{
    return QStringLiteral("http://www.google.com/search?hl=en&q=") +
           QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString donation()
{
    return QStringLiteral("https://www.paypal.com/cgi-bin/webscr?cmd=_xclick&business=") +
           QString::fromLatin1(QUrl::toPercentEncoding(Maker::DonationAccount)) +
           QStringLiteral("&amount=&no_shipping=2&no_note=1&tax=0&currency_code=USD"
                          "&bn=PP%2dDonationsBF&charset=UTF%2d8");
}

} // namespace WebAddresses
