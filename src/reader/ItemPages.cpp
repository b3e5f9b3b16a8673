#include "reader/ItemPages.h"

#include "core/DataRoot.h"
#include "core/Failure.h"
#include "core/ItemPageHead.h"
#include "core/TextFiles.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The style of the item page and of the page that says why nothing is listed.
const QString PageStyle = QStringLiteral(
    "body {background-color: #FFFFFF;margin-left: 5px;margin-top: 5px;margin-right: 5px;"
    "margin-bottom: 5px;}");

} // namespace

namespace ItemPages {

QByteArray itemPage(const ItemFields& item)
{
    return TextFiles::crlfLines(
        itemPageHead(item.title, PageStyle) +
        QStringList{
            QStringLiteral("<body><table width=\"100%\">"),
            QStringLiteral("<tr>"),
            QStringLiteral("<td width=\"2%\"></td>"),
            QStringLiteral("<td width=\"98%\"><a href=") + item.link +
                QStringLiteral(" target=\"_blank\"><strong>") + item.title +
                QStringLiteral("</strong></a></td>"),
            QStringLiteral("</tr>"),
            QStringLiteral("<tr>"),
            QStringLiteral("<td>&nbsp;</td>"),
            QStringLiteral("<td><span class=\"style2\"><strong>Published Date:</strong> ") +
                item.published + QStringLiteral("</span></td>"),
            QStringLiteral("</tr>"),
            QStringLiteral("<tr>"),
            QStringLiteral("<td>&nbsp;</td>"),
            QStringLiteral("<td>") + item.description + QStringLiteral("</td>"),
            QStringLiteral("</tr>"),
            QStringLiteral("</table>"),
            QStringLiteral("</body>"),
            QStringLiteral("</html>"),
        });
}

namespace {

// A page that says something about an address rather than showing an item, in the item page's
// layout: a heading, the address, and a line of text. The address and the text come from
// outside and are escaped.
QByteArray noticePage(const QString& title, const QString& heading, const QString& address,
                      const QString& text)
{
    return TextFiles::crlfLines(
        itemPageHead(title, PageStyle) +
        QStringList{
            QStringLiteral("<body><table width=\"100%\">"),
            QStringLiteral("<tr>"),
            QStringLiteral("<td width=\"2%\"></td>"),
            QStringLiteral("<td width=\"98%\"><strong>") + heading +
                QStringLiteral("</strong></td>"),
            QStringLiteral("</tr>"),
            QStringLiteral("<tr>"),
            QStringLiteral("<td>&nbsp;</td>"),
            QStringLiteral("<td><span class=\"style2\"><strong>Address:</strong> ") +
                address.toHtmlEscaped() + QStringLiteral("</span></td>"),
            QStringLiteral("</tr>"),
            QStringLiteral("<tr>"),
            QStringLiteral("<td>&nbsp;</td>"),
            QStringLiteral("<td>") + text.toHtmlEscaped() + QStringLiteral("</td>"),
            QStringLiteral("</tr>"),
            QStringLiteral("</table>"),
            QStringLiteral("</body>"),
            QStringLiteral("</html>"),
        });
}

QString sentence(const QString& text)
{
    if (text.isEmpty())
        return text;
    return text.front().toUpper() + text.mid(1) +
           (text.endsWith(u'.') ? QString() : QStringLiteral("."));
}

} // namespace

QByteArray reasonPage(const QString& address, const QString& reason)
{
    const QString why = reason.isEmpty() ? reason : reason.front().toUpper() + reason.mid(1);
    return noticePage(QStringLiteral("Nothing to list"),
                      QStringLiteral("Nothing to list from this address"), address, why + u'.');
}

QByteArray noItemsPage(const QString& address)
{
    return noticePage(QStringLiteral("No items"), QStringLiteral("This feed has no items."),
                      address, QString());
}

QByteArray repairedPage(const QString& address, int itemCount, const QString& firstError)
{
    const QString read = itemCount == 1 ? QStringLiteral("1 item was read")
                                        : QStringLiteral("%1 items were read").arg(itemCount);
    return noticePage(
        QStringLiteral("Damaged feed"),
        QStringLiteral("This feed is damaged: %1 from what could be repaired.").arg(read), address,
        QStringLiteral("First error: ") + sentence(firstError));
}

QByteArray welcomePage()
{
    return TextFiles::crlfLines({
        QStringLiteral("<html>"),
        QStringLiteral("<head>"),
        QStringLiteral("<title>Ostrane RSS</title>"),
        QStringLiteral("<style type=\"text/css\">"),
        QStringLiteral("<!--"),
        QStringLiteral(
            "body {background-color: #F4F5F9;margin-left: 5px;margin-top: 5px;margin-right: 5px;margin-bottom: 5px;font-family: Verdana, Arial, Helvetica, sans-serif;}"),
        QStringLiteral(".style1 {font-size: xx-small;font-weight: bold;}"),
        QStringLiteral("-->"),
        QStringLiteral("</style></head>"),
        QStringLiteral("<body>"),
        QStringLiteral("<div align=\"center\">"),
        QStringLiteral("</div>"),
        QStringLiteral("</body>"),
        QStringLiteral("</html>"),
    });
}

void ensurePageFolder(const DataRoot& root)
{
    const QString folder = root.pageFolder();
    if (QFileInfo(folder).isDir())
        return;
    // One level only, like the folder it stands for; the data root exists by now.
    if (!QDir().mkdir(folder))
        throw OperationFailed(QStringLiteral("cannot create the folder %1").arg(folder));
}

void writeItemPage(const DataRoot& root, const ItemFields& item)
{
    orThrow(TextFiles::replaceFile(root.itemPage(), itemPage(item)));
}

void writeReasonPage(const DataRoot& root, const QString& address, const QString& reason)
{
    orThrow(TextFiles::replaceFile(root.itemPage(), reasonPage(address, reason)));
}

void writeNoItemsPage(const DataRoot& root, const QString& address)
{
    orThrow(TextFiles::replaceFile(root.itemPage(), noItemsPage(address)));
}

void writeRepairedPage(const DataRoot& root, const QString& address, int itemCount,
                       const QString& firstError)
{
    orThrow(TextFiles::replaceFile(root.itemPage(), repairedPage(address, itemCount, firstError)));
}

void writeWelcomePage(const DataRoot& root)
{
    orThrow(TextFiles::replaceFile(root.welcomePage(), welcomePage()));
}

} // namespace ItemPages
