/*
 * Finds the place of a US ZIP code in a tab-separated table read from a Qt resource. lookup()
 * normalises the typed code, takes the Table that table() builds once, binary-searches its index
 * of line starts by each line's five-byte code, and parses only the line it lands on into a
 * ZipPlace. The search is correct only if the lines are sorted by code, byte by byte.
 */
#include "weather/source/ZipTable.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QList>

#include <algorithm>
#include <vector>

namespace {

constexpr int CodeLength = 5;

// The table is sorted text, one "zip\tcity\tST\tlat\tlon\n" per code. Keeping the bytes and
// only an index of line starts costs little memory and avoids making 42 000 strings up front;
// a look-up is a binary search over the first five bytes of the lines.
struct Table {
    QByteArray bytes;
    std::vector<quint32> lineStarts;

    Table()
    {
        QFile file(QStringLiteral(":/weathersource/zipcodes.tsv"));
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        // The divisor is a guess at the bytes per line, only to spare regrowth; push_back grows
        // past it.
        lineStarts.reserve(bytes.size() / 32);
        qsizetype start = 0;
        while (start < bytes.size()) {
            qsizetype end = bytes.indexOf('\n', start);
            if (end < 0)
                end = bytes.size();
            // A line of five bytes or fewer, such as an empty last line, gets no entry, so
            // codeAt's five-byte slice never runs past the end. If the resource could not be
            // opened, bytes stays empty, no lookup finds anything and size() is 0.
            if (end - start > CodeLength)
                lineStarts.push_back(quint32(start));
            start = end + 1;
        }
    }

    QByteArrayView codeAt(quint32 start) const
    {
        return QByteArrayView(bytes).sliced(start, CodeLength);
    }

    QByteArrayView lineAt(quint32 start) const
    {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        return QByteArrayView(bytes).sliced(start, end - start);
    }
};

const Table& table()
{
    static const Table instance; // thread-safe, once, on first use
    return instance;
}

std::optional<ZipPlace> parseLine(QByteArrayView line)
{
    const QList<QByteArray> fields = line.toByteArray().split('\t');
    if (fields.size() != 5)
        return std::nullopt;
    bool latOk = false;
    bool lonOk = false;
    ZipPlace place{QString::fromLatin1(fields[0]), QString::fromUtf8(fields[1]),
                   QString::fromLatin1(fields[2]), fields[3].toDouble(&latOk),
                   fields[4].toDouble(&lonOk)};
    if (!latOk || !lonOk)
        return std::nullopt;
    return place;
}

} // namespace

std::optional<QString> ZipTable::normalize(QStringView code)
{
    code = code.trimmed();
    if (code.isEmpty() || code.size() > CodeLength)
        return std::nullopt;
    for (const QChar c : code) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    // Pads on the left: " 2115 " trims to "2115" and becomes "02115"; "7" becomes "00007".
    return QString(CodeLength - code.size(), u'0') + code.toString();
}

std::optional<ZipPlace> ZipTable::lookup(QStringView code)
{
    const std::optional<QString> zip = normalize(code);
    if (!zip)
        return std::nullopt;
    const QByteArray key = zip->toLatin1();
    const Table& t = table();
    const auto it = std::lower_bound(
        t.lineStarts.begin(), t.lineStarts.end(), QByteArrayView(key),
        [&t](quint32 start, QByteArrayView wanted) { return t.codeAt(start) < wanted; });
    // lower_bound gives the first line whose code is not below the key, so a missing code lands on
    // the next larger one or on the end; the equality check turns both into no value.
    if (it == t.lineStarts.end() || t.codeAt(*it) != QByteArrayView(key))
        return std::nullopt;
    return parseLine(t.lineAt(*it));
}

qsizetype ZipTable::size()
{
    return qsizetype(table().lineStarts.size());
}
