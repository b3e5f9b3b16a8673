#include "core/XmlRepair.h"

#include "core/HtmlText.h"
#include "core/ReadingBudget.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace {

// windows-1252's characters for the bytes 0x80 to 0x9F; the five it leaves out stay C1 controls,
// as browsers read them.
constexpr char16_t Windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t windows1252(unsigned char byte)
{
    return byte >= 0x80 && byte < 0xA0 ? char32_t(Windows1252High[byte - 0x80]) : char32_t(byte);
}

void appendUtf8To(QByteArray& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        const char bytes[] = {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
        out.append(bytes, 2);
    } else if (c < 0x10000) {
        const char bytes[] = {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)),
                              char(0x80 | (c & 0x3F))};
        out.append(bytes, 3);
    } else {
        const char bytes[] = {char(0xF0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3F)),
                              char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
        out.append(bytes, 4);
    }
}

bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// An ASCII byte that stands for itself and needs no second look.
bool isPlainAscii(unsigned char b)
{
    return (b >= 0x20 && b < 0x80) || b == '\t' || b == '\n' || b == '\r';
}

bool isSpace(char b)
{
    return b == ' ' || b == '\t' || b == '\n' || b == '\r' || b == '\f' || b == '\v';
}

bool isNameStart(char32_t c)
{
    return QChar::isLetter(c) || c == u'_' || c == u':';
}

bool isNameChar(char32_t c)
{
    return isNameStart(c) || QChar::isDigit(c) || c == u'.' || c == u'-' || QChar::isMark(c);
}

// HTML's longest named reference is 31 letters; a longer name is none of them.
constexpr qsizetype LongestHtmlName = 32;

// How much of the text is converted, or looked at, between two looks at the budget.
constexpr qsizetype Chunk = 64 * 1024;

} // namespace

XmlRepair::XmlRepair(const QByteArray& bytes, ReadingBudget& budget)
    : m_bytes(bytes)
    , m_budget(budget)
{
}

QString XmlRepair::declaredEncoding(const QByteArray& bytes)
{
    const QString head = QString::fromLatin1(bytes.left(1024));
    const QRegularExpression declaration(
        QStringLiteral("<\\?xml\\s[^>]*?encoding\\s*=\\s*[\"']([^\"']*)[\"']"));
    const QRegularExpressionMatch found = declaration.match(head);
    return found.hasMatch() ? found.captured(1).trimmed() : QString();
}

QByteArray XmlRepair::repairedText(const QByteArray& bytes, ReadingBudget& budget)
{
    XmlRepair repair(bytes, budget);
    QByteArray out;
    char buffer[16384];
    for (;;) {
        const int n = repair.read(buffer, int(sizeof buffer));
        if (n < 0)
            return {};
        if (n == 0)
            return out;
        out.append(buffer, n);
    }
}

int XmlRepair::read(char* buffer, int length)
{
    if (!m_prepared) {
        m_prepared = true;
        if (!prepare())
            return -1;
    }
    if (!m_budget.check())
        return -1;
    const qsizetype n = m_text.size();
    while (m_out.size() < length && m_at < n)
        step(length);
    const int given = int(std::min<qsizetype>(length, m_out.size()));
    std::memcpy(buffer, m_out.constData(), size_t(given));
    // What is left over is at most the few bytes of one step.
    m_out.remove(0, given);
    return given;
}

// Whether the budget allows going on; looked at every so many calls, since looking costs time.
bool XmlRepair::tick()
{
    return ++m_ticks % 4096 != 0 || m_budget.check();
}

bool XmlRepair::prepare()
{
    using E = QStringConverter::Encoding;
    const QByteArrayView bytes(m_bytes);
    m_text = bytes;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        m_text = bytes.sliced(3);
    } else if (bytes.startsWith(QByteArrayView("\xFF\xFE\0\0", 4))) {
        return convert(E::Utf32LE, bytes.sliced(4));
    } else if (bytes.startsWith(QByteArrayView("\0\0\xFE\xFF", 4))) {
        return convert(E::Utf32BE, bytes.sliced(4));
    } else if (bytes.startsWith("\xFF\xFE")) {
        return convert(E::Utf16LE, bytes.sliced(2));
    } else if (bytes.startsWith("\xFE\xFF")) {
        return convert(E::Utf16BE, bytes.sliced(2));
    } else if (bytes.startsWith(QByteArrayView("\0\0\0<", 4))) {
        return convert(E::Utf32BE, bytes);
    } else if (bytes.startsWith(QByteArrayView("<\0\0\0", 4))) {
        return convert(E::Utf32LE, bytes);
    } else {
        // Without a mark, the zero bytes of the first characters tell UTF-16.
        const qsizetype head = std::min<qsizetype>(bytes.size(), 256) & ~qsizetype(1);
        int evenZeros = 0;
        int oddZeros = 0;
        for (qsizetype i = 0; i < head; ++i) {
            if (bytes[i] == '\0')
                ++(i % 2 ? oddZeros : evenZeros);
        }
        if (head >= 8 && oddZeros > head / 4 && evenZeros == 0)
            return convert(E::Utf16LE, bytes);
        if (head >= 8 && evenZeros > head / 4 && oddZeros == 0)
            return convert(E::Utf16BE, bytes);

        const QByteArray label = declaredEncoding(m_bytes).toLower().toLatin1();
        static const QSet<QByteArray> windows1252Labels = {
            "iso-8859-1", "iso8859-1", "iso_8859-1", "latin1",       "latin-1", "l1",
            "us-ascii",   "ascii",     "cp1252",     "windows-1252", "x-cp1252"};
        // An 8-bit document that says it is UTF-16 or UTF-32 is most likely UTF-8.
        if (windows1252Labels.contains(label))
            m_encoding = Bytes::Windows1252;
        else if (!label.isEmpty() && !label.startsWith("utf") && !label.startsWith("ucs") &&
                 label != "u16" && !convertLegacy(label, bytes) && m_budget.spent())
            return false;
    }
    m_at = documentStart();
    return m_budget.check();
}

// Into the one UTF-8 copy, a piece at a time, so that no second copy stands beside it.
bool XmlRepair::convert(int encoding, QByteArrayView bytes)
{
    const qsizetype unit =
        encoding == QStringConverter::Utf32LE || encoding == QStringConverter::Utf32BE ? 4 : 2;
    QStringDecoder decoder{QStringConverter::Encoding(encoding)};
    const qsizetype whole = bytes.size() - bytes.size() % unit;
    m_converted.reserve(whole);
    for (qsizetype at = 0; at < whole; at += Chunk) {
        if (!m_budget.check())
            return false;
        const QString piece = decoder.decode(bytes.sliced(at, std::min(Chunk, whole - at)));
        m_converted += piece.toUtf8();
    }
    if (whole < bytes.size())
        appendUtf8To(m_converted, QChar::ReplacementCharacter);
    m_text = m_converted;
    m_at = documentStart();
    return m_budget.check();
}

// Through the system's converters (iconv); a byte that is not valid there is read as
// windows-1252. False when the system knows no such encoding (the text is then read as UTF-8),
// or when the budget ran out.
bool XmlRepair::convertLegacy(const QByteArray& label, QByteArrayView bytes)
{
    iconv_t converter = iconv_open("UTF-8", label.constData());
    if (converter == reinterpret_cast<iconv_t>(-1))
        return false;
    m_converted.reserve(bytes.size());
    char buffer[16384];
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = size_t(bytes.size());
    bool within = true;
    while (inLeft > 0 && (within = tick())) {
        char* outAt = buffer;
        size_t outLeft = sizeof buffer;
        const size_t done = iconv(converter, &in, &inLeft, &outAt, &outLeft);
        const int why = errno;
        m_converted.append(buffer, qsizetype(outAt - buffer));
        if (done != size_t(-1) || why == E2BIG)
            continue;
        // EILSEQ or EINVAL: the byte at `in` starts no character of the encoding.
        appendUtf8To(m_converted, windows1252(static_cast<unsigned char>(*in)));
        ++in;
        --inLeft;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
    }
    char* outAt = buffer;
    size_t outLeft = sizeof buffer;
    iconv(converter, nullptr, nullptr, &outAt, &outLeft);
    m_converted.append(buffer, qsizetype(outAt - buffer));
    iconv_close(converter);
    if (!within)
        return false;
    m_text = m_converted;
    return true;
}

// Where the document proper starts: after its XML declaration, else at the first markup.
qsizetype XmlRepair::documentStart() const
{
    const qsizetype n = m_text.size();
    for (qsizetype at = m_text.indexOf("<?xml"); at >= 0; at = m_text.indexOf("<?xml", at + 5)) {
        qsizetype k = at + 5;
        if (k >= n || !isSpace(m_text[k]))
            continue;
        while (k < n && isSpace(m_text[k]))
            ++k;
        if (!m_text.sliced(k).startsWith("version"))
            continue;
        k += 7;
        while (k < n && isSpace(m_text[k]))
            ++k;
        if (k < n && m_text[k] == '=') {
            const qsizetype end = m_text.indexOf("?>", at);
            return end < 0 ? at : end + 2;
        }
    }
    const qsizetype markup = m_text.indexOf('<');
    return markup < 0 ? 0 : markup;
}

// The character at `at` and the bytes it takes: UTF-8, with each byte that starts no valid
// sequence read as windows-1252; or windows-1252 throughout.
char32_t XmlRepair::decode(qsizetype at, int& length) const
{
    const auto* p = reinterpret_cast<const unsigned char*>(m_text.data()) + at;
    const unsigned char b = p[0];
    length = 1;
    if (b < 0x80)
        return b;
    if (m_encoding == Bytes::Windows1252)
        return windows1252(b);
    int size = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        size = 2;
        c = b & 0x1F;
        least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        size = 3;
        c = b & 0x0F;
        least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        size = 4;
        c = b & 0x07;
        least = 0x10000;
    }
    bool valid = size > 0 && at + size <= m_text.size();
    for (int k = 1; valid && k < size; ++k) {
        valid = (p[k] & 0xC0) == 0x80;
        c = (c << 6) | (p[k] & 0x3F);
    }
    valid = valid && c >= least && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    if (!valid)
        return windows1252(b);
    length = size;
    return c;
}

QByteArray XmlRepair::decoded(qsizetype from, qsizetype to) const
{
    QByteArray out;
    out.reserve(to - from);
    for (qsizetype at = from; at < to;) {
        int length = 0;
        appendUtf8To(out, decode(at, length));
        at += length;
    }
    return out;
}

void XmlRepair::appendUtf8(char32_t c)
{
    appendUtf8To(m_out, c);
}

// Copies the character at m_at when XML allows it.
void XmlRepair::copyChar()
{
    int length = 0;
    const char32_t c = decode(m_at, length);
    if (isXmlChar(c)) {
        if (m_encoding == Bytes::Utf8 && length > 1)
            m_out.append(m_text.data() + m_at, length);
        else
            appendUtf8(c);
    }
    m_at += length;
}

void XmlRepair::step(qsizetype target)
{
    if (m_at < m_copyUntil)
        return copyRange(target);
    const char c = m_text[m_at];
    if (c == '<')
        markup();
    else if (c == '&')
        reference();
    else
        plain(target);
}

// Text up to the next markup or reference, or until the piece is full.
void XmlRepair::plain(qsizetype target)
{
    const qsizetype n = m_text.size();
    const auto* p = reinterpret_cast<const unsigned char*>(m_text.data());
    while (m_at < n && m_out.size() < target) {
        qsizetype end = m_at;
        const qsizetype most = std::min(n, m_at + (target - m_out.size()));
        while (end < most && isPlainAscii(p[end]) && p[end] != '<' && p[end] != '&')
            ++end;
        m_out.append(m_text.data() + m_at, end - m_at);
        m_at = end;
        if (m_at >= n || m_out.size() >= target || p[m_at] == '<' || p[m_at] == '&')
            return;
        copyChar();
    }
}

// A stretch copied as written, characters XML forbids left out.
void XmlRepair::copyRange(qsizetype target)
{
    const auto* p = reinterpret_cast<const unsigned char*>(m_text.data());
    while (m_at < m_copyUntil && m_out.size() < target) {
        qsizetype end = m_at;
        const qsizetype most = std::min(m_copyUntil, m_at + (target - m_out.size()));
        while (end < most && isPlainAscii(p[end]))
            ++end;
        m_out.append(m_text.data() + m_at, end - m_at);
        m_at = end;
        if (m_at < m_copyUntil && m_out.size() < target)
            copyChar();
    }
}

void XmlRepair::markup()
{
    const QByteArrayView rest = m_text.sliced(m_at);
    if (rest.startsWith("<![CDATA["))
        return copyThrough("]]>");
    if (rest.startsWith("<!--"))
        return copyThrough("-->");
    if (rest.startsWith("<!DOCTYPE"))
        return doctype();
    char32_t next = 0;
    if (m_at + 1 < m_text.size()) {
        int length = 0;
        next = decode(m_at + 1, length);
    }
    // A "<" that starts no markup is text.
    if (isNameStart(next) || next == u'/' || next == u'!' || next == u'?')
        m_out += '<';
    else
        m_out += "&#60;";
    ++m_at;
}

void XmlRepair::copyThrough(QByteArrayView end)
{
    const qsizetype found = m_text.indexOf(end, m_at);
    m_copyUntil = found < 0 ? m_text.size() : found + end.size();
}

// The document type declaration goes as it is; the entities it declares stay references.
void XmlRepair::doctype()
{
    const qsizetype n = m_text.size();
    qsizetype j = m_at;
    while (j < n && m_text[j] != '>' && m_text[j] != '[')
        ++j;
    qsizetype stop = n;
    if (j < n && m_text[j] == '>') {
        stop = j + 1;
    } else if (j < n) {
        // The internal subset ends at "]", white space, ">".
        const qsizetype open = j;
        for (qsizetype k = open; k < n; ++k) {
            if (m_text[k] != ']')
                continue;
            qsizetype after = k + 1;
            while (after < n && isSpace(m_text[after]))
                ++after;
            if (after < n && m_text[after] == '>') {
                stop = after + 1;
                break;
            }
            k = after - 1;
        }
        declareEntities(open, stop);
    }
    m_copyUntil = stop;
}

void XmlRepair::declareEntities(qsizetype from, qsizetype to)
{
    const QByteArrayView subset = m_text.sliced(from, to - from);
    const qsizetype n = subset.size();
    for (qsizetype at = subset.indexOf("<!ENTITY"); at >= 0;
         at = subset.indexOf("<!ENTITY", at + 8)) {
        qsizetype k = at + 8;
        if (k >= n || !isSpace(subset[k]))
            continue;
        while (k < n && isSpace(subset[k]))
            ++k;
        const qsizetype name = k;
        while (k < n && !isSpace(subset[k]) && subset[k] != '%')
            ++k;
        if (k > name)
            m_declared.insert(decoded(from + name, from + k));
        at = k - 8;
    }
}

void XmlRepair::reference()
{
    const qsizetype n = m_text.size();
    const qsizetype i = m_at;
    qsizetype j = i + 1;
    const auto notAReference = [&] {
        m_out += "&amp;";
        m_at = i + 1;
    };
    if (j < n && m_text[j] == '#') {
        ++j;
        const bool hex = j < n && (m_text[j] == 'x' || m_text[j] == 'X');
        if (hex)
            ++j;
        const qsizetype digits = j;
        char32_t value = 0;
        for (; j < n; ++j) {
            const char d = m_text[j];
            int v = -1;
            if (d >= '0' && d <= '9')
                v = d - '0';
            else if (hex && d >= 'a' && d <= 'f')
                v = d - 'a' + 10;
            else if (hex && d >= 'A' && d <= 'F')
                v = d - 'A' + 10;
            if (v < 0)
                break;
            value = std::min<char32_t>(value * (hex ? 16 : 10) + char32_t(v), 0x110000);
        }
        if (j == digits || j >= n || m_text[j] != ';')
            return notAReference();
        // A reference to a character XML forbids goes with it.
        if (isXmlChar(value))
            m_out += "&#" + QByteArray::number(uint(value)) + ';';
        m_at = j + 1;
        return;
    }
    int length = 0;
    if (j < n && isNameStart(decode(j, length))) {
        j += length;
        while (j < n && isNameChar(decode(j, length)))
            j += length;
    }
    if (j == i + 1 || j >= n || m_text[j] != ';')
        return notAReference();
    const QByteArray name = decoded(i + 1, j);
    if (m_declared.contains(name)) {
        m_copyUntil = j + 1;
        return;
    }
    // A character reference in place of a named one: libxml2's recovery drops named
    // references once it has met an error, never character references. HTML knows XML's
    // five names too.
    const char32_t character =
        name.size() <= LongestHtmlName ? HtmlText::namedCharacter(QString::fromUtf8(name)) : 0;
    // An entity nobody declared shows as it is written.
    if (!character)
        return notAReference();
    m_out += "&#" + QByteArray::number(uint(character)) + ';';
    m_at = j + 1;
}
