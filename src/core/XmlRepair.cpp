#include "core/XmlRepair.h"

#include "core/HtmlText.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace XmlRepair {

namespace {

// windows-1252's characters for the bytes 0x80 to 0x9F; the five it leaves out stay C1 controls,
// as browsers read them.
constexpr char16_t Windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QChar windows1252(unsigned char byte)
{
    return byte >= 0x80 && byte < 0xA0 ? QChar(Windows1252High[byte - 0x80])
                                       : QChar(char16_t(byte));
}

QString fromWindows1252(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char b : bytes)
        out += windows1252(static_cast<unsigned char>(b));
    return out;
}

void appendCodePoint(QString& out, char32_t c)
{
    const char32_t one[] = {c};
    out += QString::fromUcs4(one, 1);
}

// UTF-8, with every byte that starts no valid sequence read as windows-1252.
QString fromUtf8OrWindows1252(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            out += QChar(char16_t(b));
            ++i;
            continue;
        }
        int length = 0;
        char32_t c = 0;
        char32_t least = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            c = b & 0x1F;
            least = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            c = b & 0x0F;
            least = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            c = b & 0x07;
            least = 0x10000;
        }
        bool valid = length > 0 && i + length <= n;
        for (int k = 1; valid && k < length; ++k) {
            valid = (p[i + k] & 0xC0) == 0x80;
            c = (c << 6) | (p[i + k] & 0x3F);
        }
        valid = valid && c >= least && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
        if (valid) {
            appendCodePoint(out, c);
            i += length;
        } else {
            out += windows1252(b);
            ++i;
        }
    }
    return out;
}

// Through the system's converters (iconv), for the legacy encodings; a byte that is not valid
// there is read as windows-1252. False when the system knows no such encoding.
bool fromLegacyEncoding(const QByteArray& bytes, const QByteArray& label, QString& out)
{
    iconv_t converter = iconv_open("UTF-8", label.constData());
    if (converter == reinterpret_cast<iconv_t>(-1))
        return false;
    QByteArray utf8;
    char buffer[16384];
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    // The pieces are decoded apart: a byte read as windows-1252 goes between them.
    while (inLeft > 0) {
        char* outAt = buffer;
        size_t outLeft = sizeof buffer;
        const size_t done = iconv(converter, &in, &inLeft, &outAt, &outLeft);
        const int why = errno;
        utf8.append(buffer, qsizetype(outAt - buffer));
        if (done != size_t(-1) || why == E2BIG)
            continue;
        // EILSEQ or EINVAL: the byte at `in` starts no character of the encoding.
        out += QString::fromUtf8(utf8);
        utf8.clear();
        out += windows1252(static_cast<unsigned char>(*in));
        ++in;
        --inLeft;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
    }
    char* outAt = buffer;
    size_t outLeft = sizeof buffer;
    iconv(converter, nullptr, nullptr, &outAt, &outLeft);
    utf8.append(buffer, qsizetype(outAt - buffer));
    out += QString::fromUtf8(utf8);
    iconv_close(converter);
    return true;
}

bool startsWith(const QByteArray& bytes, const char* signature, qsizetype length)
{
    return bytes.size() >= length && std::memcmp(bytes.constData(), signature, size_t(length)) == 0;
}

QString decoded(QStringConverter::Encoding encoding, QByteArrayView bytes)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

QString decode(const QByteArray& bytes)
{
    using E = QStringConverter::Encoding;
    if (startsWith(bytes, "\xEF\xBB\xBF", 3))
        return fromUtf8OrWindows1252(QByteArrayView(bytes).sliced(3));
    if (startsWith(bytes, "\xFF\xFE\0\0", 4))
        return decoded(E::Utf32LE, QByteArrayView(bytes).sliced(4));
    if (startsWith(bytes, "\0\0\xFE\xFF", 4))
        return decoded(E::Utf32BE, QByteArrayView(bytes).sliced(4));
    if (startsWith(bytes, "\xFF\xFE", 2))
        return decoded(E::Utf16LE, QByteArrayView(bytes).sliced(2));
    if (startsWith(bytes, "\xFE\xFF", 2))
        return decoded(E::Utf16BE, QByteArrayView(bytes).sliced(2));
    // Without a mark, the zero bytes of the first characters tell UTF-32 and UTF-16.
    if (startsWith(bytes, "\0\0\0<", 4))
        return decoded(E::Utf32BE, bytes);
    if (startsWith(bytes, "<\0\0\0", 4))
        return decoded(E::Utf32LE, bytes);
    const qsizetype head = std::min<qsizetype>(bytes.size(), 256) & ~qsizetype(1);
    int evenZeros = 0;
    int oddZeros = 0;
    for (qsizetype i = 0; i < head; ++i) {
        if (bytes[i] == '\0')
            ++(i % 2 ? oddZeros : evenZeros);
    }
    if (head >= 8 && oddZeros > head / 4 && evenZeros == 0)
        return decoded(E::Utf16LE, bytes);
    if (head >= 8 && evenZeros > head / 4 && oddZeros == 0)
        return decoded(E::Utf16BE, bytes);

    const QByteArray label = declaredEncoding(bytes).toLower().toLatin1();
    static const QSet<QByteArray> windows1252Labels = {
        "iso-8859-1", "iso8859-1", "iso_8859-1", "latin1",       "latin-1", "l1",
        "us-ascii",   "ascii",     "cp1252",     "windows-1252", "x-cp1252"};
    if (windows1252Labels.contains(label))
        return fromWindows1252(bytes);
    // An 8-bit document that says it is UTF-16 or UTF-32 is most likely UTF-8.
    if (label.isEmpty() || label == "utf-8" || label == "utf8" || label.startsWith("utf") ||
        label.startsWith("ucs") || label == "u16")
        return fromUtf8OrWindows1252(bytes);
    QString out;
    if (fromLegacyEncoding(bytes, label, out))
        return out;
    return fromUtf8OrWindows1252(bytes);
}

bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

bool isNameStart(QChar c)
{
    return c.isLetter() || c == u'_' || c == u':';
}

bool isNameChar(QChar c)
{
    return isNameStart(c) || c.isDigit() || c == u'.' || c == u'-' || c.isMark();
}

class Repair {
public:
    explicit Repair(const QString& text)
        : m_text(text)
    {
        m_out.reserve(text.size() + text.size() / 16);
    }

    QString run(qsizetype from)
    {
        const qsizetype n = m_text.size();
        qsizetype i = from;
        while (i < n) {
            const QChar c = m_text[i];
            if (c == u'<') {
                const QStringView rest = QStringView(m_text).mid(i);
                if (rest.startsWith(u"<![CDATA[")) {
                    i = copyThrough(i, u"]]>");
                } else if (rest.startsWith(u"<!--")) {
                    i = copyThrough(i, u"-->");
                } else if (rest.startsWith(u"<!DOCTYPE")) {
                    i = copyDoctype(i);
                } else {
                    const QChar next = i + 1 < n ? m_text[i + 1] : QChar();
                    // A "<" that starts no markup is text.
                    m_out += isNameStart(next) || next == u'/' || next == u'!' || next == u'?'
                                 ? QStringLiteral("<")
                                 : QStringLiteral("&#60;");
                    ++i;
                }
            } else if (c == u'&') {
                i = reference(i);
            } else {
                i = copyChar(i);
            }
        }
        return m_out;
    }

private:
    // Copies the character at i when XML allows it; returns where the next one starts.
    qsizetype copyChar(qsizetype i)
    {
        const QChar c = m_text[i];
        if (c.isHighSurrogate() && i + 1 < m_text.size() && m_text[i + 1].isLowSurrogate()) {
            m_out += c;
            m_out += m_text[i + 1];
            return i + 2;
        }
        if (!c.isSurrogate() && isXmlChar(c.unicode()))
            m_out += c;
        return i + 1;
    }

    qsizetype copyThrough(qsizetype i, QStringView end)
    {
        const qsizetype found = m_text.indexOf(end, i);
        const qsizetype stop = found < 0 ? m_text.size() : found + end.size();
        while (i < stop)
            i = copyChar(i);
        return i;
    }

    // The document type declaration goes as it is; the entities it declares stay references.
    qsizetype copyDoctype(qsizetype i)
    {
        const qsizetype close = m_text.indexOf(u'>', i);
        const qsizetype open = m_text.indexOf(u'[', i);
        qsizetype stop = close < 0 ? m_text.size() : close + 1;
        if (open >= 0 && open < stop) {
            const QRegularExpression subsetEnd(QStringLiteral("\\]\\s*>"));
            const QRegularExpressionMatch end = subsetEnd.match(m_text, open);
            stop = end.hasMatch() ? end.capturedEnd() : m_text.size();
            const QRegularExpression declared(QStringLiteral("<!ENTITY\\s+([^\\s%]+)"));
            auto matches = declared.globalMatch(QStringView(m_text).mid(open, stop - open));
            while (matches.hasNext())
                m_declared.insert(matches.next().captured(1));
        }
        while (i < stop)
            i = copyChar(i);
        return i;
    }

    qsizetype reference(qsizetype i)
    {
        const qsizetype n = m_text.size();
        qsizetype j = i + 1;
        if (j < n && m_text[j] == u'#') {
            ++j;
            const bool hex = j < n && (m_text[j] == u'x' || m_text[j] == u'X');
            if (hex)
                ++j;
            const qsizetype digits = j;
            char32_t value = 0;
            for (; j < n; ++j) {
                const QChar d = m_text[j];
                int v = -1;
                if (d >= u'0' && d <= u'9')
                    v = d.unicode() - u'0';
                else if (hex && d.toLower() >= u'a' && d.toLower() <= u'f')
                    v = d.toLower().unicode() - u'a' + 10;
                if (v < 0)
                    break;
                value = std::min<char32_t>(value * (hex ? 16 : 10) + char32_t(v), 0x110000);
            }
            if (j > digits && j < n && m_text[j] == u';') {
                // A reference to a character XML forbids goes with it.
                if (isXmlChar(value))
                    m_out += QStringView(m_text).mid(i, j + 1 - i);
                return j + 1;
            }
            m_out += QStringLiteral("&amp;");
            return i + 1;
        }
        if (j < n && isNameStart(m_text[j])) {
            ++j;
            while (j < n && isNameChar(m_text[j]))
                ++j;
        }
        if (j == i + 1 || j >= n || m_text[j] != u';') {
            m_out += QStringLiteral("&amp;");
            return i + 1;
        }
        const QStringView name = QStringView(m_text).mid(i + 1, j - i - 1);
        if (m_declared.contains(name.toString())) {
            m_out += QStringView(m_text).mid(i, j + 1 - i);
            return j + 1;
        }
        // A character reference in place of a named one: libxml2's recovery drops named
        // references once it has met an error, never character references. HTML knows XML's
        // five names too.
        const char32_t character = HtmlText::namedCharacter(name);
        if (!character) {
            // An entity nobody declared shows as it is written.
            m_out += QStringLiteral("&amp;");
            return i + 1;
        }
        m_out += QStringLiteral("&#%1;").arg(uint(character));
        return j + 1;
    }

    const QString& m_text;
    QString m_out;
    QSet<QString> m_declared;
};

// Where the document proper starts: after its XML declaration, else at the first markup.
qsizetype documentStart(const QString& text)
{
    const QRegularExpression declaration(QStringLiteral("<\\?xml\\s+version\\s*="));
    const QRegularExpressionMatch found = declaration.match(text);
    if (found.hasMatch()) {
        const qsizetype end = text.indexOf(u"?>", found.capturedStart());
        return end < 0 ? found.capturedStart() : end + 2;
    }
    const qsizetype markup = text.indexOf(u'<');
    return markup < 0 ? 0 : markup;
}

} // namespace

QString declaredEncoding(const QByteArray& bytes)
{
    const QString head = QString::fromLatin1(bytes.left(1024));
    const QRegularExpression declaration(
        QStringLiteral("<\\?xml\\s[^>]*?encoding\\s*=\\s*[\"']([^\"']*)[\"']"));
    const QRegularExpressionMatch found = declaration.match(head);
    return found.hasMatch() ? found.captured(1).trimmed() : QString();
}

QByteArray repairedText(const QByteArray& bytes)
{
    const QString text = decode(bytes);
    return Repair(text).run(documentStart(text)).toUtf8();
}

} // namespace XmlRepair
