#pragma once

#include <QString>

// Who made the reader, and where to reach them. The one place these are written.
namespace Maker {

inline const QString Name = QStringLiteral("Velmora Software");
inline const QString Domain = QStringLiteral("www.velmora.example");
inline const QString Site = QStringLiteral("http://www.velmora.example/");
inline const QString DonationAccount = QStringLiteral("donate@velmora.example");

// The main window's caption once it is up.
inline QString longCaption()
{
    return QStringLiteral("Tarnel RSS from Velmora Software. (") + Site + u')';
}

} // namespace Maker
