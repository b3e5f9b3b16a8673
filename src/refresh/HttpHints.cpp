/*
 * Reads the two headers a server uses to say when to ask again, and the HTTP date both can carry.
 * maxAge walks the comma-separated Cache-Control directives. retryAfter takes a count of seconds,
 * or else hands the text to parseHttpDate. parseHttpDate turns commas and hyphens into spaces and
 * sorts each word into a time, a number, a month, a zone or a day name, using the two helpers
 * above it.
 */
#include "refresh/HttpHints.h"

#include "reader/FeedHints.h"

#include <QString>
#include <QStringList>

#include <algorithm>

namespace {

// A day's name in full ("Sunday") or in three letters ("Sun").
bool isWeekday(const QString& word)
{
    // Any word FeedHints::dayOfWeek gives a nonzero number for counts as a day; the three-letter
    // names are matched here in any case.
    if (FeedHints::dayOfWeek(word) != 0)
        return true;
    static const char* const shortNames[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
    return std::any_of(std::begin(shortNames), std::end(shortNames), [&](const char* name) {
        return word.compare(QLatin1StringView(name), Qt::CaseInsensitive) == 0;
    });
}

int monthNumber(QStringView name)
{
    static const char* const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    // "jan" to "dec" in any case give 1 to 12, so "NOV" gives 11; anything else gives 0, which the
    // caller reads as false.
    for (int i = 0; i < 12; ++i) {
        if (name.compare(QLatin1StringView(months[i]), Qt::CaseInsensitive) == 0)
            return i + 1;
    }
    return 0;
}

} // namespace

std::optional<std::chrono::seconds> HttpHints::maxAge(QStringView cacheControl)
{
    std::optional<std::chrono::seconds> age;
    // Example: "public, max-age=600" yields 600 seconds.
    for (QStringView directive : cacheControl.split(u',')) {
        directive = directive.trimmed();
        const qsizetype equals = directive.indexOf(u'=');
        const QStringView name = (equals < 0 ? directive : directive.left(equals)).trimmed();
        // no-cache or no-store wins wherever it stands, even after a max-age.
        if (name.compare(u"no-cache", Qt::CaseInsensitive) == 0
            || name.compare(u"no-store", Qt::CaseInsensitive) == 0)
            return std::nullopt;
        if (equals < 0 || name.compare(u"max-age", Qt::CaseInsensitive) != 0)
            continue;
        QStringView value = directive.mid(equals + 1).trimmed();
        // A quoted value such as "600" is taken without its quotes.
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        bool ok = false;
        const qint64 seconds = value.toLongLong(&ok);
        // A value that is negative or not a number is skipped. The loop goes on, so the last valid
        // max-age wins: "max-age=60, max-age=120" gives 120.
        if (ok && seconds >= 0)
            age = std::chrono::seconds(seconds);
    }
    return age;
}

QDateTime HttpHints::parseHttpDate(QStringView text)
{
    // The three forms share their parts: IMF-fixdate "Sun, 06 Nov 1994 08:49:37 GMT", RFC 850
    // "Sunday, 06-Nov-94 08:49:37 GMT", asctime "Sun Nov  6 08:49:37 1994". In each, the first
    // number is the day and the second the year.
    QString normal = text.toString();
    // "Sunday, 06-Nov-94 08:49:37 GMT" becomes the words Sunday, 06, Nov, 94, 08:49:37 and GMT.
    normal.replace(u',', u' ').replace(u'-', u' ');
    const QStringList parts = normal.split(u' ', Qt::SkipEmptyParts);
    int month = 0;
    QList<int> numbers;
    QTime time;
    for (const QString& part : parts) {
        if (part.contains(u':')) {
            // A second time in the text makes the whole date invalid.
            if (time.isValid())
                return {};
            time = QTime::fromString(part, QStringLiteral("HH:mm:ss"));
            if (!time.isValid())
                return {};
        } else if (part.front().isDigit()) {
            bool ok = false;
            numbers.append(part.toInt(&ok));
            if (!ok)
                return {};
        } else if (const int m = monthNumber(part)) {
            month = m;
        } else if (part == u"GMT" || part == u"UTC" || part == u"UT" || part == u"Z") {
            continue;
        } else if (!isWeekday(part)) {
            return {};
        }
    }
    // Exactly two numbers, day then year, in all three forms: asctime "Sun Nov  6 08:49:37 1994"
    // gives 6 and 1994.
    if (month == 0 || numbers.size() != 2 || !time.isValid())
        return {};
    int year = numbers[1];
    // Two-digit years: 94 becomes 1994 and 69 becomes 2069.
    if (year < 100)
        year += year < 70 ? 2000 : 1900;
    // QDate rejects days a month lacks, such as 31 Nov.
    const QDate date(year, month, numbers[0]);
    if (!date.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

std::optional<QDateTime> HttpHints::retryAfter(QStringView header, const QDateTime& now)
{
    const QStringView value = header.trimmed();
    if (value.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 seconds = value.toLongLong(&ok);
    // Seconds are tried first: "120" gives now plus two minutes. A negative count gives nothing
    // and is not read as a date.
    if (ok)
        return seconds < 0 ? std::nullopt : std::optional(now.addSecs(seconds));
    const QDateTime date = parseHttpDate(value);
    if (!date.isValid())
        return std::nullopt;
    return date;
}
