#include "weather/WeatherItem.h"

#include "core/ItemPageHead.h"
#include "core/TextFiles.h"

#include <QStringList>

QString WeatherItem::listEntry(const QString& title)
{
    return title.left(33) + QLatin1StringView("...");
}

QString WeatherItem::shortenedTitle(const QString& title)
{
    return title.mid(15, 99);
}

std::optional<QString> WeatherItem::cityCaption(const QString& shortenedTitle)
{
    const qsizetype at = shortenedTitle.indexOf(QLatin1StringView(" at "), 0, Qt::CaseInsensitive);
    if (at < 0)
        return std::nullopt;
    return shortenedTitle.left(at);
}

bool WeatherItem::isCityNotFound(const QString& title)
{
    return title.compare(CityNotFound, Qt::CaseInsensitive) == 0;
}

QString WeatherItem::weatherAddress(const QString& service, const QString& code)
{
    return service + QLatin1StringView("/forecastrss?p=") + code;
}

QByteArray WeatherItem::weatherPage(const ItemFields& item)
{
    // The link stands unquoted and the <font> elements stay open: the page is kept as the panel
    // has always written it, and browsers render it the same either way.
    const QStringList lines =
        itemPageHead(item.title, QStringLiteral("body {background-color: #F4F5F9;margin-left: "
                                                "0px;margin-top: 0px;margin-right: "
                                                "3px;margin-bottom: 0px;}")) +
        QStringList{
            QStringLiteral("<body><table width=\"100%\">"),
            QStringLiteral("<tr>"),
            QStringLiteral("<td width=\"0%\"></td>"),
            QStringLiteral("<td width=\"100%\"><a href=") + item.link +
                QStringLiteral(" target=\"_blank\"><strong><font size=1>") + item.title +
                QStringLiteral("</strong></a></td>"),
            QStringLiteral("</tr>"),
            QStringLiteral("<tr>"),
            QStringLiteral("<td>&nbsp;</td>"),
            QStringLiteral("<td><span class=\"style2\"><strong>Published:</strong> ") +
                item.published + QStringLiteral("</span></td>"),
            QStringLiteral("</tr>"),
            QStringLiteral("<TR ALIGN=LEFT>"),
            QStringLiteral("<td>&nbsp;</td>"),
            QStringLiteral("<td><font size=1>") + item.description + QStringLiteral("</td>"),
            QStringLiteral("</tr>"),
            QStringLiteral("</table>"),
            QStringLiteral("</body>"),
            QStringLiteral("</html>"),
        };
    return TextFiles::crlfLines(lines);
}

bool WeatherItem::writeWeatherPage(const QString& path, const ItemFields& item)
{
    return TextFiles::tryReplaceFile(path, weatherPage(item));
}
