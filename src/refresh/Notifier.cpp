/*
 * Builds the plain-text notice for one round's news. Feeds with no new items are dropped first. A
 * single feed that remains gets its own titles; several get one summary line and a line for each,
 * largest count first. MostLines caps the title or feed lines at three.
 */
#include "refresh/Notifier.h"

#include <algorithm>

namespace {

constexpr int MostLines = 3;

QString newItems(int count)
{
    // Example: 1 gives "1 new item" and 5 gives "5 new items".
    return count == 1 ? QStringLiteral("1 new item") : QStringLiteral("%1 new items").arg(count);
}

// A title on one line: a notice shows lines, and a feed's title may hold its own breaks.
QString oneLine(const QString& text)
{
    // simplified() turns each run of whitespace, line breaks included, into one space and trims
    // both ends.
    return text.simplified();
}

} // namespace

std::optional<Notifier::Notice> Notifier::compose(const QList<FeedNews>& news)
{
    QList<FeedNews> withNews;
    for (const FeedNews& feed : news) {
        if (feed.count > 0)
            withNews.append(feed);
    }
    if (withNews.isEmpty())
        return std::nullopt;

    Notice notice;
    // Example: Harbour News with count 3 gives the summary "Harbour News: 3 new items" and up to
    // three of its titles as the body.
    if (withNews.size() == 1) {
        const FeedNews& feed = withNews.constFirst();
        notice.summary = feed.name + QStringLiteral(": ") + newItems(feed.count);
        QStringList lines;
        for (const QString& title : feed.titles.mid(0, MostLines))
            lines.append(oneLine(title));
        notice.body = lines.join(u'\n');
        notice.address = feed.address;
        return notice;
    }

    // The feeds with the most news first; the click shows the first one.
    std::stable_sort(withNews.begin(), withNews.end(),
                     [](const FeedNews& a, const FeedNews& b) { return a.count > b.count; });
    int total = 0;
    for (const FeedNews& feed : std::as_const(withNews))
        total += feed.count;
    // Example: counts 5, 2, 1 and 1 give "9 new items in 4 feeds", three feed lines and "and 1
    // more feed".
    notice.summary = QStringLiteral("%1 in %2 feeds").arg(newItems(total)).arg(withNews.size());
    QStringList lines;
    for (const FeedNews& feed : withNews.mid(0, MostLines))
        lines.append(feed.name + QStringLiteral(": ") + newItems(feed.count));
    if (withNews.size() > MostLines) {
        const qsizetype more = withNews.size() - MostLines;
        lines.append(more == 1 ? QStringLiteral("and 1 more feed")
                               : QStringLiteral("and %1 more feeds").arg(more));
    }
    notice.body = lines.join(u'\n');
    // The feed with the most news; the stable sort keeps the given order among equal counts.
    notice.address = withNews.constFirst().address;
    return notice;
}
