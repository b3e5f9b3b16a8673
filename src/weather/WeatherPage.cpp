/*
 * Builds the HTML page that shows one weather item and writes it to the data root. page() puts the
 * shared page head, with its stylesheet, in front of a table holding the item's title as a link,
 * its published text and its description. It then joins all the lines with CR LF. write() builds
 * the whole page first and only then replaces the file.
 */
#include "weather/WeatherPage.h"

#include "core/DataRoot.h"
#include "core/ItemPageHead.h"
#include "core/TextFiles.h"

#include <QStringList>

namespace WeatherPage {

// The head lines come first and the body lines follow; the QStringList concatenation keeps that
// order in the file.
QByteArray page(const ItemFields& item)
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
    // Each line, the last one included, gets its own CR LF ending, so the page is the lines one
    // after another.
    return TextFiles::crlfLines(lines);
}

void write(const DataRoot& root, const ItemFields& item)
{
    // The page is built before the file is touched, and orThrow turns a failed replace into the
    // exception the header describes.
    orThrow(TextFiles::replaceFile(root.weatherPage(), page(item)));
}

} // namespace WeatherPage
