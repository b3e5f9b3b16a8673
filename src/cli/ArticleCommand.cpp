/*
 * Carries out tarnel-feed --article NAME INDEX. The saved feed is found by its exact name, or else
 * by the one name that differs only in letter case, and its address is read. When the item store
 * lists that feed's items, the item at INDEX is taken from there, and an article kept with it is
 * printed without any fetch. Otherwise the item comes from the item store or from the feed as it
 * is served now. Its fields go as JSON to the tarnel-article helper process, and the page in its
 * JSON answer is printed. Every failure prints to standard error and returns the exit status that
 * run() documents.
 */
#include "cli/ArticleCommand.h"

#include "article/ArticlePage.h"
#include "core/DataRoot.h"
#include "core/DocumentLoader.h"
#include "library/FeedStore.h"
#include "reader/FeedDocument.h"
#include "reader/ItemPages.h"
#include "store/ItemStore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cstdio>
#include <optional>

namespace {

// The exit statuses of run(). Status 2 also covers a helper that cannot start, hangs or answers
// nothing usable.
constexpr int ExitUsage = 1;
constexpr int ExitNoArticle = 2;
constexpr int ExitNoFeed = 3;
// The helper's own fetch and reading are bounded; this only stops a helper that hangs.
constexpr int HelperTimeoutMs = 120000;

// Returns `code` so that callers can write `return fail(...)`. The message goes to standard error
// with the program's name in front of it.
int fail(int code, const QString& message)
{
    std::fprintf(stderr, "tarnel-feed: %s\n", qPrintable(message));
    return code;
}

// The saved feed a typed name means: the feed of that name, or else the one feed whose name
// differs only in letter case, as Windows would find it.
std::optional<FeedStore::Entry> savedFeed(const FeedStore& store, const QString& typed)
{
    // Without a feed folder nothing is saved, so no name can match.
    if (!QFileInfo(store.folder()).isDir())
        return std::nullopt;
    const QList<FeedStore::Entry> feeds = store.entries();
    std::optional<FeedStore::Entry> alike;
    int alikeCount = 0;
    for (const FeedStore::Entry& feed : feeds) {
        // An exact name wins at once, even when other names match it apart from letter case. With
        // feeds "News" and "news", typing "news" gives "news".
        if (feed.name == typed)
            return feed;
        if (feed.name.compare(typed, Qt::CaseInsensitive) == 0) {
            alike = feed;
            ++alikeCount;
        }
    }
    // Two or more case-only matches give no feed at all: with "News" and "news" saved, typing
    // "NEWS" finds two alike and gives none. LibraryCommands::listedFeed throws in that case
    // instead.
    return alikeCount == 1 ? alike : std::nullopt;
}

QString helperPath()
{
    // The helper is found relative to the folder of the running program, by the path this macro
    // names, and never through PATH.
    return QCoreApplication::applicationDirPath() + u'/' +
           QStringLiteral(TARNEL_ARTICLE_HELPER_FROM_BIN);
}

} // namespace

ArticleCommand::ArticleCommand()
    : m_article(QStringLiteral("article"),
                QStringLiteral("Print the whole article of item INDEX (counted from 0) of the "
                               "saved feed NAME, as the item view shows it: the article kept in "
                               "the item store, else read from the item's web page. Needs Qt "
                               "WebEngine: the page is read by the helper tarnel-article, "
                               "off-screen, with the page's scripts off."),
                QStringLiteral("NAME"))
{
}

void ArticleCommand::addOptions(QCommandLineParser& options) const
{
    options.addOption(m_article);
}

bool ArticleCommand::isWanted(const QCommandLineParser& options) const
{
    return options.isSet(m_article);
}

int ArticleCommand::run(const QCommandLineParser& options, const DataRoot& root,
                        DocumentLoader& loader) const
{
    const QStringList args = options.positionalArguments();
    bool ok = false;
    // INDEX must be the only positional argument. With any other count `ok` stays false. A
    // non-number such as "abc" fails toInt(). "-1" parses, and only the `index < 0` check turns it
    // away.
    const int index = args.size() == 1 ? args.first().toInt(&ok) : -1;
    if (!ok || index < 0)
        return fail(ExitUsage, QStringLiteral("give --article NAME INDEX, INDEX a whole number "
                                              "from 0"));
    const QString name = options.value(m_article);
    const FeedStore store(root);
    const std::optional<FeedStore::Entry> feed = savedFeed(store, name);
    if (!feed)
        return fail(ExitNoFeed, QStringLiteral("no saved feed is named %1").arg(name));
    QString address;
    try {
        // A saved feed whose address cannot be read counts as no saved feed, with exit status 3.
        address = store.readAddress(*feed);
    } catch (const OperationFailed& failure) {
        return fail(ExitNoFeed, failure.why());
    }

    // For example, a feed with 5 headlines and an index of 7 prints "the feed has 5 headlines;
    // there is no headline 7" and exits with status 1.
    const auto noSuchHeadline = [&](qsizetype count) {
        return fail(ExitUsage, QStringLiteral("the feed has %1 headlines; there is no headline %2")
                                   .arg(count)
                                   .arg(index));
    };
    // A feed the store keeps is taken from there, its items counted as the window lists them,
    // and an article kept with its item is printed as it is: nothing is fetched.
    std::optional<ItemRecord> stored;
    try {
        const ItemStore items(root);
        // An empty listing means the store keeps nothing for this address, and the item is then
        // taken from the live feed below. INDEX counts into this listing, not into the served
        // feed.
        const QList<ItemRecord> listed = items.items(address, ItemStore::Content::Headlines);
        if (!listed.isEmpty()) {
            if (index >= listed.size())
                return noSuchHeadline(listed.size());
            stored = items.item(address, listed[index].key);
            // When the key no longer finds a record, `stored` stays empty and the live feed is
            // loaded instead.
            if (stored) {
                if (const std::optional<Article> kept = items.article(address, stored->key)) {
                    const QByteArray page =
                        ArticlePage::articlePage(ItemPages::pageFields(*stored), *kept);
                    std::fwrite(page.constData(), 1, size_t(page.size()), stdout);
                    return 0;
                }
            }
        }
    } catch (const OperationFailed& failure) {
        // The feed is read as it is served instead.
        std::fprintf(stderr, "tarnel-feed: %s\n", qPrintable(failure.why()));
    }
    // The feed is loaded only when the store gave no item. This includes a store failure before
    // item() returned. A failure inside article() leaves `stored` set, and that record is used.
    if (!stored) {
        const Result<FeedDocument> document = FeedDocument::load(address, loader);
        if (!document)
            return fail(ExitNoArticle,
                        QStringLiteral("cannot load %1: %2").arg(address, document.error()));
        const QList<ItemRecord>& items = document->records();
        if (index >= items.size())
            return noSuchHeadline(items.size());
        stored = items[index];
    }
    // The article is read from where the item's page links to.
    const ItemFields item = ItemPages::pageFields(*stored);

    // Only the item's fields cross to the helper. The helper does its own fetch, so this process
    // never loads the article's page.
    QProcess helper;
    helper.setProgram(helperPath());
    helper.start();
    if (!helper.waitForStarted())
        return fail(
            ExitNoArticle,
            QStringLiteral("cannot start %1: %2").arg(helper.program(), helper.errorString()));
    helper.write(QJsonDocument(QJsonObject{
                                   {QStringLiteral("title"), item.title},
                                   {QStringLiteral("link"), item.link},
                                   {QStringLiteral("published"), item.published},
                                   {QStringLiteral("description"), item.description},
                               })
                     .toJson(QJsonDocument::Compact));
    // Closing standard input ends the helper's readAll(). Without it the helper would wait for
    // more input until the timeout below kills it.
    helper.closeWriteChannel();
    if (!helper.waitForFinished(HelperTimeoutMs)) {
        // After a kill, waitForFinished() waits for the killed process to end before this returns.
        helper.kill();
        helper.waitForFinished();
        return fail(ExitNoArticle, QStringLiteral("the article reader did not answer"));
    }
    // The helper's exit status is not looked at: only the key in its answer decides. Output that
    // is not a JSON object gives an empty object and falls through to the last case.
    const QJsonObject answer = QJsonDocument::fromJson(helper.readAllStandardOutput()).object();
    if (const QJsonValue page = answer.value(QLatin1StringView("page")); page.isString()) {
        const QByteArray bytes = page.toString().toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        return 0;
    }
    if (const QJsonValue reason = answer.value(QLatin1StringView("reason")); reason.isString())
        return fail(ExitNoArticle,
                    QStringLiteral("no article from %1: %2").arg(item.link, reason.toString()));
    // The helper's own words, for whoever has to find out why it stopped.
    std::fputs(helper.readAllStandardError().constData(), stderr);
    return fail(ExitNoArticle, QStringLiteral("the article reader stopped without an answer"));
}
