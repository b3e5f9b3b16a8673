/*
 * Builds the item view's pages for the whole article as CRLF-joined local 8-bit bytes. page() puts
 * together the shared head and style, then a two-column table whose first rows hold the linked
 * title and the published date. After those come the caller's rows, then the closing tags.
 * articlePage, fetchingPage and unreadPage differ only in the rows they hand to page().
 */
#include "article/ArticlePage.h"

#include "core/ItemPageHead.h"
#include "core/TextFiles.h"

#include <QStringList>

namespace ArticlePage {

namespace {

// The item page's style; an article's pictures are also kept within the view's width.
const QString PageStyle = QStringLiteral(
    "body {background-color: #FFFFFF;margin-left: 5px;margin-top: 5px;margin-right: 5px;"
    "margin-bottom: 5px;} img, video {max-width: 100%;height: auto;}");

// The title and the date, as the item page shows them, then `rows`. The link is quoted and
// escaped here: the article's page is one the reader makes, not one the feed wrote.
QByteArray page(const ItemFields& item, const QStringList& rows)
{
    // The list is concatenated in order (head lines, fixed rows, the caller's rows, closing tags)
    // and only then joined into bytes.
    return TextFiles::crlfLines(
        itemPageHead(item.title, PageStyle) +
        QStringList{
            QStringLiteral("<body><table width=\"100%\">"),
            QStringLiteral("<tr>"),
            QStringLiteral("<td width=\"2%\"></td>"),
            QStringLiteral("<td width=\"98%\"><a href=\"") + item.link.toHtmlEscaped() +
                QStringLiteral("\" target=\"_blank\"><strong>") + item.title +
                QStringLiteral("</strong></a></td>"),
            QStringLiteral("</tr>"),
            QStringLiteral("<tr>"),
            QStringLiteral("<td>&nbsp;</td>"),
            QStringLiteral("<td><span class=\"style2\"><strong>Published Date:</strong> ") +
                item.published + QStringLiteral("</span></td>"),
            QStringLiteral("</tr>"),
        } +
        rows +
        QStringList{
            QStringLiteral("</table>"),
            QStringLiteral("</body>"),
            QStringLiteral("</html>"),
        });
}

// Each row leaves the narrow first column blank with a non-breaking space and puts the cell's
// markup, as given, in the wide second column.
QStringList row(const QString& cell)
{
    return {
        QStringLiteral("<tr>"),
        QStringLiteral("<td>&nbsp;</td>"),
        QStringLiteral("<td>") + cell + QStringLiteral("</td>"),
        QStringLiteral("</tr>"),
    };
}

} // namespace

QByteArray articlePage(const ItemFields& item, const Article& article)
{
    // The byline row appears only when the page named an author, and it is escaped as text; the
    // content goes in as markup.
    QStringList rows;
    if (!article.byline.isEmpty())
        rows += row(QStringLiteral("<span class=\"style2\">") + article.byline.toHtmlEscaped() +
                    QStringLiteral("</span>"));
    rows +=
        row(QStringLiteral("<div class=\"article\">") + article.content + QStringLiteral("</div>"));
    return page(item, rows);
}

QByteArray fetchingPage(const ItemFields& item)
{
    // The feed's description follows the fetching line, so the item can be read while the article
    // loads.
    return page(item, row(QStringLiteral("<span class=\"style2\"><em>") +
                          QString::fromUtf16(Fetching) + QStringLiteral("</em></span>")) +
                          row(item.description));
}

QByteArray unreadPage(const ItemFields& item, const QString& reason)
{
    // Only the first letter is raised, so "timed out" becomes "Timed out"; an empty reason stays
    // empty, because front() needs a character.
    const QString why = reason.isEmpty() ? reason : reason.front().toUpper() + reason.mid(1);
    return page(item, row(QStringLiteral("<span class=\"style2\"><strong>") +
                          QString::fromUtf16(NotExtracted) + QStringLiteral("</strong> ") +
                          why.toHtmlEscaped() + QStringLiteral(".</span>")) +
                          row(item.description));
}

} // namespace ArticlePage
