#include "core/ItemRecord.h"

#include <QCryptographicHash>
#include <QDate>

#include <array>
#include <cstring>

namespace {

// A forward reader over a date's text.
class Cursor {
public:
    explicit Cursor(QStringView text)
        : m_text(text.trimmed())
    {
    }

    bool atEnd() const { return m_at >= m_text.size(); }
    QChar peek() const { return atEnd() ? QChar() : m_text[m_at]; }
    bool take(QChar c)
    {
        if (peek() != c)
            return false;
        ++m_at;
        return true;
    }
    void skipSpaces()
    {
        while (!atEnd() && (peek().isSpace() || peek() == u','))
            ++m_at;
    }
    // Up to `most` decimal digits, at least `least`; -1 when there are fewer.
    int number(int least, int most, int* count = nullptr)
    {
        int value = 0;
        int n = 0;
        while (n < most && !atEnd() && peek() >= u'0' && peek() <= u'9') {
            value = value * 10 + (peek().unicode() - u'0');
            ++m_at;
            ++n;
        }
        if (count)
            *count = n;
        return n < least ? -1 : value;
    }
    QStringView word()
    {
        const qsizetype start = m_at;
        while (!atEnd() && peek().isLetter())
            ++m_at;
        return m_text.sliced(start, m_at - start);
    }
    QStringView rest() const { return m_text.sliced(std::min(m_at, m_text.size())); }

private:
    QStringView m_text;
    qsizetype m_at = 0;
};

constexpr qint64 UnixEpochJulianDay = 2440588;

std::optional<qint64> moment(int year, int month, int day, int hour, int minute, int second,
                             int millis, int offsetMinutes)
{
    const QDate date(year, month, day);
    if (!date.isValid() || hour < 0 || hour > 24 || minute < 0 || minute > 59 || second < 0 ||
        second > 60 || (hour == 24 && (minute > 0 || second > 0)))
        return std::nullopt;
    // A leap second reads as the last second of its minute.
    second = std::min(second, 59);
    const qint64 seconds = (date.toJulianDay() - UnixEpochJulianDay) * 86400 + hour * 3600 +
                           minute * 60 + second - offsetMinutes * 60;
    return seconds * 1000 + millis;
}

// "+hh:mm", "+hhmm", "+hh" or "Z"; offset in minutes east of UTC. False when something else
// follows.
bool isoZone(Cursor& c, int& offset)
{
    offset = 0;
    if (c.atEnd() || c.take(u'Z') || c.take(u'z'))
        return c.atEnd();
    const QChar sign = c.peek();
    if (sign != u'+' && sign != u'-')
        return false;
    c.take(sign);
    const int hours = c.number(2, 2);
    if (hours < 0)
        return false;
    c.take(u':');
    int digits = 0;
    int minutes = c.number(0, 2, &digits);
    if (digits == 0)
        minutes = 0;
    else if (digits != 2)
        return false;
    if (hours > 23 || minutes > 59)
        return false;
    offset = (hours * 60 + minutes) * (sign == u'-' ? -1 : 1);
    return c.atEnd();
}

std::optional<qint64> parseIso(QStringView text)
{
    Cursor c(text);
    const int year = c.number(4, 4);
    if (year < 0 || !c.take(u'-'))
        return std::nullopt;
    const int month = c.number(2, 2);
    if (month < 0 || !c.take(u'-'))
        return std::nullopt;
    const int day = c.number(2, 2);
    if (day < 0)
        return std::nullopt;
    if (c.atEnd())
        return moment(year, month, day, 0, 0, 0, 0, 0);
    if (!c.take(u'T') && !c.take(u't') && !c.take(u' '))
        return std::nullopt;
    const int hour = c.number(2, 2);
    if (hour < 0 || !c.take(u':'))
        return std::nullopt;
    const int minute = c.number(2, 2);
    if (minute < 0)
        return std::nullopt;
    int second = 0;
    int millis = 0;
    if (c.take(u':')) {
        second = c.number(2, 2);
        if (second < 0)
            return std::nullopt;
        if (c.take(u'.') || c.take(u',')) {
            int digits = 0;
            const int fraction = c.number(1, 3, &digits);
            if (fraction < 0)
                return std::nullopt;
            millis = fraction * (digits == 1 ? 100 : digits == 2 ? 10 : 1);
            c.number(0, 9); // finer than a millisecond counts for nothing
        }
    }
    int offset = 0;
    c.skipSpaces();
    if (!isoZone(c, offset))
        return std::nullopt;
    return moment(year, month, day, hour, minute, second, millis, offset);
}

int monthOf(QStringView name)
{
    static const std::array<QLatin1StringView, 12> months{
        QLatin1StringView("jan"), QLatin1StringView("feb"), QLatin1StringView("mar"),
        QLatin1StringView("apr"), QLatin1StringView("may"), QLatin1StringView("jun"),
        QLatin1StringView("jul"), QLatin1StringView("aug"), QLatin1StringView("sep"),
        QLatin1StringView("oct"), QLatin1StringView("nov"), QLatin1StringView("dec")};
    if (name.size() < 3)
        return 0;
    for (int i = 0; i < 12; ++i) {
        if (name.first(3).compare(months[size_t(i)], Qt::CaseInsensitive) == 0)
            return i + 1;
    }
    return 0;
}

// The zones RFC 822 names, in minutes east of UTC. Any other name (a military letter, a local
// abbreviation) is read as UTC: the date is still worth more than none.
int namedZone(QStringView name)
{
    struct Zone {
        QLatin1StringView name;
        int offset;
    };
    static const std::array<Zone, 8> zones{{
        {QLatin1StringView("EST"), -300},
        {QLatin1StringView("EDT"), -240},
        {QLatin1StringView("CST"), -360},
        {QLatin1StringView("CDT"), -300},
        {QLatin1StringView("MST"), -420},
        {QLatin1StringView("MDT"), -360},
        {QLatin1StringView("PST"), -480},
        {QLatin1StringView("PDT"), -420},
    }};
    for (const Zone& zone : zones) {
        if (name.compare(zone.name, Qt::CaseInsensitive) == 0)
            return zone.offset;
    }
    return 0;
}

std::optional<qint64> parseRfc822(QStringView text)
{
    Cursor c(text);
    c.skipSpaces();
    if (c.peek().isLetter()) {
        c.word(); // the weekday says nothing the date does not
        c.take(u'.');
        c.skipSpaces();
    }
    const int day = c.number(1, 2);
    if (day < 0)
        return std::nullopt;
    c.skipSpaces();
    c.take(u'-');
    const int month = monthOf(c.word());
    if (month == 0)
        return std::nullopt;
    c.take(u'.');
    c.skipSpaces();
    c.take(u'-');
    int digits = 0;
    int year = c.number(2, 4, &digits);
    if (year < 0 || digits == 3)
        return std::nullopt;
    if (digits == 2)
        year += year < 50 ? 2000 : 1900;
    c.skipSpaces();
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (!c.atEnd()) {
        hour = c.number(1, 2);
        if (hour < 0 || !c.take(u':'))
            return std::nullopt;
        minute = c.number(2, 2);
        if (minute < 0)
            return std::nullopt;
        if (c.take(u':')) {
            second = c.number(2, 2);
            if (second < 0)
                return std::nullopt;
        }
    }
    c.skipSpaces();
    int offset = 0;
    const QChar sign = c.peek();
    if (sign == u'+' || sign == u'-') {
        c.take(sign);
        int zoneDigits = 0;
        const int hours = c.number(2, 2, &zoneDigits);
        c.take(u':');
        const int minutes = c.number(2, 2);
        if (hours < 0 || minutes < 0 || hours > 23 || minutes > 59)
            return std::nullopt;
        offset = (hours * 60 + minutes) * (sign == u'-' ? -1 : 1);
    } else if (sign.isLetter()) {
        offset = namedZone(c.word());
    }
    // Whatever follows the zone (a comment, "(PDT)") does not change the moment.
    return moment(year, month, day, hour, minute, second, 0, offset);
}

void addText(QCryptographicHash& hash, const QString& text)
{
    // Each text with its length first, so that moving a character from one field to the next
    // changes the hash.
    const qint64 size = text.size();
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(&size), sizeof size));
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(text.constData()),
                                text.size() * qsizetype(sizeof(QChar))));
}

// A quick 64-bit hash of texts, eight bytes a step: it tells a changed item from one seen, which
// asks for no secrecy, and it runs over every item of every copy of a feed (a cryptographic hash
// took a third of the reading of a big feed).
class QuickHash {
public:
    void add(QByteArrayView bytes)
    {
        // Each text with its length first, so that moving a character from one field to the
        // next changes the hash.
        mix(quint64(bytes.size()));
        const char* at = bytes.data();
        qsizetype left = bytes.size();
        for (; left >= 8; at += 8, left -= 8) {
            quint64 word;
            std::memcpy(&word, at, 8);
            mix(word);
        }
        quint64 tail = 0;
        if (left > 0) // an empty text may have no data at all
            std::memcpy(&tail, at, size_t(left));
        mix(tail);
    }
    void add(const QString& text)
    {
        add(QByteArrayView(reinterpret_cast<const char*>(text.constData()),
                           text.size() * qsizetype(sizeof(QChar))));
    }
    quint64 result() const
    {
        quint64 h = m_state;
        h ^= h >> 31;
        h *= 0xbf58476d1ce4e5b9ULL;
        h ^= h >> 29;
        return h;
    }

private:
    void mix(quint64 word)
    {
        m_state = (m_state ^ word) * 0x9e3779b97f4a7c15ULL;
        m_state ^= m_state >> 32;
    }

    quint64 m_state = 0x243f6a8885a308d3ULL;
};

} // namespace

QStringList ItemRecord::headlineEntries(const QList<ItemRecord>& records)
{
    QStringList entries;
    entries.reserve(records.size());
    for (const ItemRecord& record : records)
        entries.append(record.headlineEntry());
    return entries;
}

quint64 ItemRecord::computeContentHash() const
{
    QuickHash hash;
    for (const QString* text : {&headline, &title, &link})
        hash.add(*text);
    hash.add(QByteArrayView(description));
    for (const QString* text : {&published, &base, &author, &enclosure.url, &enclosure.type})
        hash.add(*text);
    hash.add(
        QByteArrayView(reinterpret_cast<const char*>(&enclosure.length), sizeof enclosure.length));
    return hash.result();
}

namespace ItemDates {

std::optional<qint64> parse(QStringView written)
{
    const QStringView text = written.trimmed();
    if (text.size() >= 10 && text[4] == u'-' && text[0].isDigit())
        return parseIso(text);
    return parseRfc822(text);
}

} // namespace ItemDates

namespace ItemKeys {

QString stableKey(const QString& guid, const QString& link, const QString& title,
                  const QString& description)
{
    if (!guid.isEmpty())
        return guid;
    if (!link.isEmpty())
        return link;
    QCryptographicHash hash(QCryptographicHash::Sha1);
    addText(hash, title);
    addText(hash, description);
    // A mark no guid or link starts with keeps a made key from meeting a written one.
    return QStringLiteral("#") + QString::fromLatin1(hash.result().toHex());
}

} // namespace ItemKeys
