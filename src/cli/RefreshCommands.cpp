/*
 * Runs the two refresh commands, --refresh and --status, each on the saved feeds or on those named
 * as positional arguments. Both go through feedsOf, which turns names into name and address pairs
 * by the library's rules. refresh hands the distinct addresses to a RefreshEngine and waits in an
 * event loop until one outcome per address has come back. status reads each feed's record, refresh
 * state and unread count from the item store. Both then print one tab-separated line per feed in
 * the order the feeds were listed or named. Library failures leave as LibraryCommands::refuse
 * reports them; any other OperationFailed is printed and also ends with ExitRefused.
 */
#include "cli/RefreshCommands.h"

#include "cli/LibraryCommands.h"
#include "core/DataRoot.h"
#include "library/FeedLibrary.h"
#include "refresh/RefreshEngine.h"
#include "refresh/RefreshSettings.h"
#include "store/ItemStore.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QLocale>

#include <cstdio>

namespace {

constexpr int ExitUsage = 1;
// Exit status of --refresh when the line of any feed says failed; every line is still printed.
constexpr int ExitNotAllRead = 2;

// Writes the text as UTF-8 and adds no line end, so callers end each line with "\n" themselves.
void print(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

// One field of a tab-separated line: tabs and line ends inside become spaces.
QString field(QString text)
{
    for (QChar& c : text) {
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    }
    return text;
}

// The C locale keeps the digits and layout the same whatever the user's locale is; the time is
// shown in local time, to the minute.
QString timeText(qint64 msecs)
{
    return QLocale::c().toString(QDateTime::fromMSecsSinceEpoch(msecs).toLocalTime(),
                                 QStringLiteral("yyyy-MM-dd HH:mm"));
}

// A saved feed as the commands print it; an empty address means its feed file could not be read.
struct Feed {
    QString name;
    QString address;
};

// The feeds named, or every saved feed. Throws FeedStore::Failure for a name not saved.
QList<Feed> feedsOf(const DataRoot& root, const QStringList& names)
{
    // Names are resolved in the order given, and the first one that is not saved throws, so
    // nothing is refreshed or printed for any of them.
    const FeedLibrary library(root);
    QList<FeedStore::Entry> entries;
    if (names.isEmpty()) {
        entries = LibraryCommands::savedFeeds(library, root);
    } else {
        for (const QString& name : names)
            entries.append(LibraryCommands::listedFeed(library, root, name));
    }
    QList<Feed> feeds;
    for (const FeedStore::Entry& entry : std::as_const(entries)) {
        QString address;
        // A feed whose address cannot be read stays in the list with an empty address, so it still
        // gets its line.
        try {
            address = library.readAddress(entry);
        } catch (const OperationFailed&) {
            // Listed with the reason when it is refreshed.
        }
        feeds.append({entry.name, address});
    }
    return feeds;
}

} // namespace

RefreshCommands::RefreshCommands(QCommandLineParser& options)
    : m_options(options)
    , m_refresh(QStringLiteral("refresh"),
                QStringLiteral("Refresh the saved feeds (or those named: --refresh [NAME...]) "
                               "into the item store as the window does, and print one line "
                               "each: NAME<TAB>new N, NAME<TAB>not modified or "
                               "NAME<TAB>failed: REASON. Exit status 2 when any failed."))
    , m_status(QStringLiteral("status"),
               QStringLiteral("Print how the saved feeds' refreshes stand (or those named): "
                              "NAME<TAB>unread N<TAB>last success TIME<TAB>last error "
                              "REASON<TAB>next refresh TIME."))
{
    options.addOptions({m_refresh, m_status});
}

bool RefreshCommands::requested() const
{
    return m_options.isSet(m_refresh) || m_options.isSet(m_status);
}

int RefreshCommands::run(const DataRoot& root) const
{
    if (m_options.isSet(m_refresh) && m_options.isSet(m_status)) {
        print(stderr, QStringLiteral("tarnel-feed: give --refresh or --status, not both\n"));
        return ExitUsage;
    }
    try {
        return m_options.isSet(m_refresh) ? refresh(root) : status(root);
    } catch (const FeedStore::Failure& failure) {
        return LibraryCommands::refuse(failure);
    } catch (const OperationFailed& failure) {
        print(stderr, QStringLiteral("tarnel-feed: %1\n").arg(failure.why()));
        return LibraryCommands::ExitRefused;
    }
}

int RefreshCommands::refresh(const DataRoot& root) const
{
    const QList<Feed> feeds = feedsOf(root, m_options.positionalArguments());
    // Each non-empty address goes in once, even when two saved feeds share it, because the wait
    // below counts outcomes keyed by address against this list.
    QStringList addresses;
    for (const Feed& feed : feeds) {
        if (!feed.address.isEmpty() && !addresses.contains(feed.address))
            addresses.append(feed.address);
    }

    QHash<QString, RefreshOutcome> outcomes;
    {
        RefreshEngine engine(root, RefreshSettings::read(root).schedule());
        QEventLoop loop;
        QObject::connect(&engine, &RefreshEngine::feedRefreshed, &loop,
                         [&](const RefreshOutcome& outcome) {
                             // Keyed by address: a second outcome for the same address replaces
                             // the first and is not counted again, so the loop quits only once
                             // every address has answered.
                             outcomes.insert(outcome.address, outcome);
                             if (outcomes.size() == addresses.size())
                                 loop.quit();
                         });
        engine.refreshOnce(addresses);
        // quit() has no effect on a loop that has not yet started. If every outcome already came
        // during refreshOnce, or there are no addresses at all, exec() is skipped so that it
        // cannot wait forever.
        if (outcomes.size() < addresses.size())
            loop.exec();
    }

    bool allRead = true;
    QString lines;
    for (const Feed& feed : feeds) {
        QString result;
        // This is the case where readAddress failed in feedsOf; the refresh never saw the feed.
        if (feed.address.isEmpty()) {
            result = QStringLiteral("failed: the feed file cannot be read");
        } else {
            const RefreshOutcome outcome = outcomes.value(feed.address);
            switch (outcome.kind) {
            case RefreshOutcome::Kind::Read:
                result = QStringLiteral("new %1").arg(outcome.added);
                break;
            case RefreshOutcome::Kind::NotModified:
                result = QStringLiteral("not modified");
                break;
            case RefreshOutcome::Kind::Failed:
                result = QStringLiteral("failed: ") + field(outcome.reason);
                break;
            }
            // A move is mentioned only when the outcome names an address other than the one that
            // was refreshed.
            if (!outcome.movedTo.isEmpty() && outcome.movedTo != feed.address)
                result += QStringLiteral(" (moved to %1)").arg(field(outcome.movedTo));
        }
        // Both kinds of failure count: the unreadable feed file and the failed refresh. For
        // example, with three feeds and one failure, three lines are printed and the exit status
        // is 2.
        allRead = allRead && !result.startsWith(u"failed");
        // The name also goes through field, so a tab or line end in it cannot shift the columns.
        lines += field(feed.name) + u'\t' + result + u'\n';
    }
    print(stdout, lines);
    return allRead ? 0 : ExitNotAllRead;
}

int RefreshCommands::status(const DataRoot& root) const
{
    const QList<Feed> feeds = feedsOf(root, m_options.positionalArguments());
    std::unique_ptr<ItemStore> store;
    // The store is opened only when its file exists; with none, every feed prints the
    // default-constructed status and state and 0 unread.
    if (QFileInfo::exists(root.itemStoreFile()))
        store = std::make_unique<ItemStore>(root);
    // An interval of zero or less means the background refresh is off, and every feed then prints
    // "off" for its next refresh.
    const bool background = RefreshSettings::read(root).interval.count() > 0;
    QString lines;
    for (const Feed& feed : feeds) {
        ItemStore::FeedStatus state;
        ItemStore::RefreshState refresh;
        int unread = 0;
        if (store && !feed.address.isEmpty()) {
            state = store->status(feed.address);
            refresh = store->refreshState(feed.address);
            unread = store->unreadCount(feed.address);
        }
        const QString success =
            state.lastSuccess > 0 ? timeText(state.lastSuccess) : QStringLiteral("never");
        QString error = QStringLiteral("-");
        if (!state.lastError.isEmpty()) {
            error = field(state.lastError);
            // The start of the failure run is added only when the store has one recorded.
            if (state.failingSince > 0)
                error += QStringLiteral(" (since %1)").arg(timeText(state.failingSince));
        }
        QString next;
        if (!background)
            next = QStringLiteral("off");
        else if (refresh.nextDue > 0)
            next = timeText(refresh.nextDue);
        else
            next = QStringLiteral("after start-up");
        // The arguments fill %1, then %2, then %3 to %5 in one call, in column order.
        lines += QStringLiteral("%1\tunread %2\tlast success %3\tlast error %4\tnext refresh %5\n")
                     .arg(field(feed.name))
                     .arg(unread)
                     .arg(success, error, next);
    }
    print(stdout, lines);
    // Status always succeeds once the feeds are resolved; unreadable feeds simply show no data.
    return 0;
}
