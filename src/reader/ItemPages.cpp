/*
 * Builds the HTML pages the news view shows and writes them to files under the data root: an
 * item's page, notice pages that say why no item is shown, and the welcome page. An item record
 * goes through pageFields, which resolves the relative addresses in its link and in the href and
 * src values of its description against the record's base. It also percent-encodes characters that
 * could end an attribute. itemPage then lays those fields into a fixed table. Notice pages use the
 * same table but escape their address and text. Each write passes the result of replacing its file
 * to orThrow; all of them but the welcome writer replace the item page file.
 */
#include "reader/ItemPages.h"

#include "core/DataRoot.h"
#include "core/Failure.h"
#include "core/ItemPageHead.h"
#include "core/TextFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace {

// The style of the item page and of the page that says why nothing is listed.
const QString PageStyle = QStringLiteral(
    "body {background-color: #FFFFFF;margin-left: 5px;margin-top: 5px;margin-right: 5px;"
    "margin-bottom: 5px;}");

// Whether an address names its scheme ("https:", "mailto:"): one that does not is relative.
bool hasScheme(QStringView address)
{
    // Scans up to the first colon. The first character must be a letter, and later ones letters,
    // digits, '+', '-' or '.'. So "mailto:x" gives true, "/a:b" stops at '/' with false, ":x" is
    // false because the colon sits at 0, and "page" with no colon falls through to false.
    for (qsizetype i = 0; i < address.size(); ++i) {
        const QChar c = address[i];
        if (c == u':')
            return i > 0;
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        if (!letter && (i == 0 || !(c.isDigit() || c == u'+' || c == u'-' || c == u'.')))
            return false;
    }
    return false;
}

// Characters that end an unquoted attribute value, or a quoted one, go percent-encoded.
QString safeInAttribute(const QString& address)
{
    // Control characters and space (0x20 and below), DEL, both quotes, angle brackets and the
    // backtick count as unsafe.
    const auto unsafe = [](QChar c) {
        return c.unicode() <= 0x20 || c.unicode() == 0x7F || c == u'"' || c == u'\'' || c == u'<' ||
               c == u'>' || c == u'`';
    };
    // Nothing to encode: the address is returned as written, so plain links stay exactly as the
    // feed gave them.
    if (std::none_of(address.begin(), address.end(), unsafe))
        return address;
    QString safe;
    safe.reserve(address.size() + 8);
    for (const QChar c : address) {
        if (unsafe(c))
            safe += u'%' + QString::number(c.unicode(), 16).toUpper().rightJustified(2, u'0');
        else
            safe += c;
    }
    return safe;
}

// The address resolved against base when it is relative; as it is otherwise, and when there is
// nothing to resolve it against. An address within the page itself ("#notes") stays one.
QString resolved(const QString& address, const QString& base)
{
    const QString trimmed = address.trimmed();
    // The untrimmed original comes back in these cases, so withResolvedAddresses finds absolute ==
    // value and leaves the markup alone.
    if (trimmed.isEmpty() || trimmed.startsWith(u'#') || hasScheme(trimmed) || base.isEmpty())
        return address;
    // With a base of ".../feed/rss.xml", "img/a.png" becomes ".../feed/img/a.png".
    const QUrl url = QUrl(base).resolved(QUrl(trimmed));
    return url.isValid() ? url.toString(QUrl::FullyEncoded) : address;
}

// Only the five characters HTML separates attributes with; QChar::isSpace would accept more.
bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

} // namespace

namespace ItemPages {

QString pageLink(const QString& link, const QString& base)
{
    // Resolution comes first and encoding second, because the result goes into the page's unquoted
    // href, where a space or '>' would end it early.
    return safeInAttribute(resolved(link, base));
}

QString withResolvedAddresses(const QString& markup, const QString& base)
{
    // Without a base nothing can be resolved.
    if (base.isEmpty())
        return markup;
    // A light reading of the tags: enough to find the href and src values of a description,
    // which is HTML as feeds write it, not always as it should be.
    QString out;
    // copied marks how much of markup has already gone into out. out is only built once some value
    // changes.
    qsizetype copied = 0;
    const qsizetype n = markup.size();
    qsizetype at = 0;
    while ((at = markup.indexOf(u'<', at)) >= 0) {
        // A comment is skipped whole, so addresses inside it are never rewritten; an unclosed
        // comment ends the scan.
        if (QStringView(markup).sliced(at).startsWith(u"<!--")) {
            const qsizetype end = markup.indexOf(QLatin1StringView("-->"), at + 4);
            at = end < 0 ? n : end + 3;
            continue;
        }
        qsizetype j = at + 1;
        // A '<' not followed by a letter ("a < b", "</p>", "<!DOCTYPE") opens no tag to read; the
        // scan resumes one character later.
        if (j >= n || !markup[j].isLetter()) {
            at = j;
            continue;
        }
        while (j < n && !isSpace(markup[j]) && markup[j] != u'>' && markup[j] != u'/')
            ++j;
        // Each pass reads one attribute, until '>' or the end of the markup.
        for (;;) {
            // '/' is passed over like a space, so both "<img/src=x>" and a closing "/>" parse.
            while (j < n && (isSpace(markup[j]) || markup[j] == u'/'))
                ++j;
            if (j >= n || markup[j] == u'>')
                break;
            const qsizetype nameStart = j;
            while (j < n && !isSpace(markup[j]) && markup[j] != u'=' && markup[j] != u'>' &&
                   markup[j] != u'/')
                ++j;
            const QStringView name = QStringView(markup).sliced(nameStart, j - nameStart);
            qsizetype k = j;
            while (k < n && isSpace(markup[k]))
                ++k;
            // An attribute without '=' ("disabled") has no value to rewrite. The max keeps j
            // moving even when the name is empty.
            if (k >= n || markup[k] != u'=') {
                j = std::max(j, nameStart + 1);
                continue;
            }
            ++k;
            while (k < n && isSpace(markup[k]))
                ++k;
            qsizetype valueStart = k;
            qsizetype valueEnd = k;
            // A quoted value runs to the matching quote, or to the end when it is unclosed. An
            // unquoted value runs to a space or '>'.
            if (k < n && (markup[k] == u'"' || markup[k] == u'\'')) {
                valueStart = k + 1;
                valueEnd = markup.indexOf(markup[k], valueStart);
                if (valueEnd < 0)
                    valueEnd = n;
                // The next attribute starts past the closing quote; min keeps j inside the markup
                // when there is none.
                j = std::min(valueEnd + 1, n);
            } else {
                while (valueEnd < n && !isSpace(markup[valueEnd]) && markup[valueEnd] != u'>')
                    ++valueEnd;
                j = valueEnd;
            }
            // Only href and src, in any case, are rewritten. Other attributes are passed over with
            // j already past their value.
            if (name.compare(u"href", Qt::CaseInsensitive) != 0 &&
                name.compare(u"src", Qt::CaseInsensitive) != 0)
                continue;
            const QString value = markup.sliced(valueStart, valueEnd - valueStart);
            const QString absolute = resolved(value, base);
            if (absolute == value)
                continue;
            // The markup since the last rewrite is copied up to the value's start, then the
            // resolved, encoded value follows. The quotes stay in place, so with base ".../feed/",
            // `href="p.html"` becomes `href=".../feed/p.html"`.
            out += QStringView(markup).sliced(copied, valueStart - copied);
            out += safeInAttribute(absolute);
            copied = valueEnd;
        }
        at = j;
    }
    // A rewritten value always follows a '<', so copied stays 0 only when nothing was replaced,
    // and the original string is returned.
    if (copied == 0)
        return markup;
    out += QStringView(markup).sliced(copied);
    return out;
}

ItemFields pageFields(const ItemRecord& item)
{
    // The description arrives as UTF-8 bytes; the title and the date pass through untouched.
    return {item.title, pageLink(item.link, item.base),
            withResolvedAddresses(QString::fromUtf8(item.description), item.base), item.published};
}

QByteArray itemPage(const ItemRecord& item)
{
    return itemPage(pageFields(item));
}

QByteArray itemPage(const ItemFields& item)
{
    // The fields go in unescaped. The link sits in an unquoted href, which is why pageLink encodes
    // what would end it; the title and description are HTML as given.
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
    // The same table as itemPage, but the heading is no link and only the address and text are
    // escaped. The heading is inserted raw, so callers pass fixed text.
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
    // Capitalises the first character and adds a full stop unless one is already there:
    // "unexpected end of file" becomes "Unexpected end of file.".
    if (text.isEmpty())
        return text;
    return text.front().toUpper() + text.mid(1) +
           (text.endsWith(u'.') ? QString() : QStringLiteral("."));
}

} // namespace

QByteArray reasonPage(const QString& address, const QString& reason)
{
    // Only the first letter is capitalised here, and the '.' is added in every case; an empty
    // reason leaves a lone ".".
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
    // One item reads in the singular; 0 or 2 read "0 items were read" or "2 items were read".
    const QString read = itemCount == 1 ? QStringLiteral("1 item was read")
                                        : QStringLiteral("%1 items were read").arg(itemCount);
    return noticePage(
        QStringLiteral("Damaged feed"),
        QStringLiteral("This feed is damaged: %1 from what could be repaired.").arg(read), address,
        QStringLiteral("First error: ") + sentence(firstError));
}

QByteArray welcomePage()
{
    // The welcome page builds its own head and style rather than using itemPageHead. Its body
    // holds only an empty centred div.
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
    // An existing folder is left as it is.
    if (QFileInfo(folder).isDir())
        return;
    // One level only, like the folder it stands for; the data root exists by now.
    if (!QDir().mkdir(folder))
        throw OperationFailed(QStringLiteral("cannot create the folder %1").arg(folder));
}

void writeItemPage(const DataRoot& root, const ItemFields& item)
{
    // Every item and notice writer replaces the same file, so whichever ran last decides what the
    // view shows.
    orThrow(TextFiles::replaceFile(root.itemPage(), itemPage(item)));
}

void writeItemPage(const DataRoot& root, const ItemRecord& item)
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
    // The welcome page has a file of its own, which the item page writers never touch.
    orThrow(TextFiles::replaceFile(root.welcomePage(), welcomePage()));
}

} // namespace ItemPages
