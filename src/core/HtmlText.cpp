/*
 * Turns HTML markup into the text a reader sees. visibleText makes one pass over the markup: it
 * drops comments and tags, and it replaces character references with the characters they stand
 * for. It then trims the result. Numeric references are decoded here, while named ones go through
 * namedCharacter and libxml2's HTML entity table.
 */
#include "core/HtmlText.h"

#include <libxml/HTMLparser.h>

#include <algorithm>

namespace HtmlText {

namespace {

bool isNameChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// The value of a digit in base 10 or 16, or -1.
int digitValue(QChar c, int base)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (base == 16 && c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (base == 16 && c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

void appendCodePoint(QString& out, char32_t c)
{
    // NUL, surrogates and what lies past Unicode show as the replacement character, as in HTML.
    if (c == 0 || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        c = 0xFFFD;
    const char32_t one[] = {c};
    out += QString::fromUcs4(one, 1);
}

// The reference at text[at] ("&amp;", "&#233;", "&#xE9;"): the character it stands for and its
// length, or 0 when it is no reference this reader knows.
qsizetype readReference(QStringView text, qsizetype at, char32_t& character)
{
    qsizetype i = at + 1;
    if (i < text.size() && text[i] == u'#') {
        ++i;
        const bool hex = i < text.size() && (text[i] == u'x' || text[i] == u'X');
        if (hex)
            ++i;
        const qsizetype digits = i;
        char32_t value = 0;
        for (; i < text.size(); ++i) {
            const int d = digitValue(text[i], hex ? 16 : 10);
            if (d < 0)
                break;
            // Capping at 0x110000, one past the last code point, stops a long run of digits from
            // overflowing; appendCodePoint then shows the value as U+FFFD.
            value = std::min<char32_t>(value * (hex ? 16 : 10) + char32_t(d), 0x110000);
        }
        // No digits after "&#" or "&#x" means there is no reference, so "&#;" stays as text.
        if (i == digits)
            return 0;
        character = value;
        // The closing ';' is optional here and counted when present: "&#233x" gives é with length
        // 5.
        return (i < text.size() && text[i] == u';' ? i + 1 : i) - at;
    }
    const qsizetype start = i;
    while (i < text.size() && isNameChar(text[i]))
        ++i;
    // A named reference needs its ';', so "&amp" and "& b" stay as text.
    if (i == start || i >= text.size() || text[i] != u';')
        return 0;
    const char32_t named = namedCharacter(text.mid(start, i - start));
    if (!named)
        return 0;
    character = named;
    return i + 1 - at;
}

} // namespace

char32_t namedCharacter(QStringView name)
{
    // apos is answered before the lookup. A name the table does not know gives 0, which
    // readReference takes as no reference.
    if (name == u"apos")
        return U'\'';
    const QByteArray utf8 = name.toUtf8();
    const htmlEntityDesc* entity =
        htmlEntityLookup(reinterpret_cast<const xmlChar*>(utf8.constData()));
    return entity ? char32_t(entity->value) : 0;
}

QString visibleText(QStringView html)
{
    // With no '<' and no '&' there is nothing to strip or decode, only to trim.
    if (!html.contains(u'<') && !html.contains(u'&'))
        return html.trimmed().toString();
    QString out;
    out.reserve(html.size());
    for (qsizetype i = 0; i < html.size();) {
        const QChar c = html[i];
        if (c == u'<') {
            if (html.mid(i, 4) == u"<!--") {
                const qsizetype end = html.indexOf(u"-->", i + 4);
                // An unclosed comment hides everything after it.
                i = end < 0 ? html.size() : end + 3;
                continue;
            }
            // A tag starts with a letter, "/", "!" or "?"; anything else is text.
            const QChar next = i + 1 < html.size() ? html[i + 1] : QChar();
            if (next.isLetter() || next == u'/' || next == u'!' || next == u'?') {
                QChar quote;
                qsizetype j = i + 1;
                // A '>' inside a quoted value does not end the tag. A tag that never closes leaves
                // j at the end, so the rest is dropped.
                for (; j < html.size(); ++j) {
                    if (!quote.isNull()) {
                        if (html[j] == quote)
                            quote = QChar();
                    } else if (html[j] == u'"' || html[j] == u'\'') {
                        quote = html[j];
                    } else if (html[j] == u'>') {
                        break;
                    }
                }
                i = j + 1;
                continue;
            }
        } else if (c == u'&') {
            char32_t character = 0;
            if (const qsizetype length = readReference(html, i, character)) {
                appendCodePoint(out, character);
                i += length;
                continue;
            }
        }
        // A '<' that starts no tag and an '&' that is no known reference are kept as text.
        out += c;
        ++i;
    }
    return out.trimmed();
}

} // namespace HtmlText
