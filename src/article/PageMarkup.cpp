#include "article/PageMarkup.h"

#include <QList>

namespace PageMarkup {

namespace {

// The page takes its markup as a data: address, which may be at most 2 MiB long with every
// byte but the unreserved ones written as three.
constexpr qsizetype MaxAddressLength = 2 * 1024 * 1024 - 256;

qsizetype addressLength(const QByteArray& markup)
{
    qsizetype length = 0;
    for (const char c : markup) {
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        length += unreserved ? 1 : 3;
    }
    return length;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Whether the lower-cased markup at `at` opens the element `name` ("<script", then a space,
// "/" or ">").
bool opens(const QByteArray& lower, qsizetype at, QByteArrayView name)
{
    const qsizetype end = at + 1 + name.size();
    if (end >= lower.size() || !QByteArrayView(lower).sliced(at + 1).startsWith(name))
        return false;
    const char next = lower.at(end);
    return isSpace(next) || next == '/' || next == '>';
}

// Where the element opened at `at` ends: past "</name ...>", or at the end of the markup when
// it is never closed, as a browser reads it.
qsizetype pastClose(const QByteArray& lower, qsizetype at, QByteArrayView name)
{
    const qsizetype close = lower.indexOf("</" + name.toByteArray(), at + 1);
    if (close < 0)
        return lower.size();
    const qsizetype end = lower.indexOf('>', close);
    return end < 0 ? lower.size() : end + 1;
}

// The charset parameter of a Content-Type, when it is a plain encoding name.
QByteArray charsetOf(const QByteArray& contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts.at(i).trimmed();
        const qsizetype equals = part.indexOf('=');
        if (equals < 0 || part.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray name = part.mid(equals + 1).trimmed();
        if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"'))
            name = name.mid(1, name.size() - 2);
        if (name.isEmpty() || name.size() > 40)
            return {};
        for (const char c : name)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_' || c == '.' || c == ':'))
                return {};
        return name;
    }
    return {};
}

bool looksLikeMarkup(const QByteArray& body)
{
    qsizetype at = body.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (at < body.size() && isSpace(body.at(at)))
        ++at;
    return at < body.size() && body.at(at) == '<';
}

} // namespace

QByteArray withoutScripts(const QByteArray& html)
{
    const QByteArray lower = html.toLower();
    QByteArray out;
    out.reserve(html.size());
    qsizetype copied = 0;
    const auto drop = [&](qsizetype from, qsizetype to) {
        out.append(QByteArrayView(html).sliced(copied, from - copied));
        copied = to;
    };
    for (qsizetype at = lower.indexOf('<'); at >= 0; at = lower.indexOf('<', at)) {
        if (QByteArrayView(lower).sliced(at).startsWith("<!--")) {
            const qsizetype end = lower.indexOf("-->", at + 4);
            drop(at, end < 0 ? lower.size() : end + 3);
            at = copied;
            continue;
        }
        // Text elements whose content is no markup: a "<script" in them is text.
        bool skipped = false;
        for (const QByteArrayView text : {"title", "textarea", "xmp"}) {
            if (opens(lower, at, text)) {
                at = pastClose(lower, at, text);
                skipped = true;
                break;
            }
        }
        if (skipped)
            continue;
        bool dropped = false;
        for (const char* element : {"script", "style"}) {
            if (!opens(lower, at, element))
                continue;
            const qsizetype tagEnd = lower.indexOf('>', at);
            const qsizetype structured = lower.indexOf("ld+json", at);
            const qsizetype end = pastClose(lower, at, element);
            if (qstrcmp(element, "script") == 0 && structured >= 0 &&
                (tagEnd < 0 || structured < tagEnd)) {
                at = end;
            } else {
                drop(at, end);
                at = copied;
            }
            dropped = true;
            break;
        }
        if (!dropped)
            ++at;
    }
    out.append(QByteArrayView(html).sliced(copied));
    return out;
}

Result<Loadable> loadable(const QByteArray& body, const QByteArray& contentType)
{
    const QByteArray mime = contentType.split(';').value(0).trimmed().toLower();
    if (!mime.isEmpty() && mime != "text/html" && mime != "application/xhtml+xml")
        return failed(
            QStringLiteral("the answer is no web page but %1").arg(QString::fromLatin1(mime)));
    if (mime.isEmpty() && !looksLikeMarkup(body))
        return failed(QStringLiteral("the answer is no web page"));
    // A page in UTF-16 is left whole: its markup is not ASCII bytes.
    const bool utf16 = body.startsWith("\xFF\xFE") || body.startsWith("\xFE\xFF");
    Loadable page{utf16 ? body : withoutScripts(body), QStringLiteral("text/html")};
    if (addressLength(page.markup) > MaxAddressLength)
        return failed(QStringLiteral("the page is too large to read here (%1 without its scripts)")
                          .arg(QString::number(double(page.markup.size()) / (1024 * 1024), 'f', 1) +
                               QStringLiteral(" MiB")));
    if (const QByteArray charset = charsetOf(contentType); !charset.isEmpty())
        page.mimeType += QStringLiteral(";charset=") + QString::fromLatin1(charset);
    return page;
}

} // namespace PageMarkup
