/*
 * Handles the commands on stored items: --unread, --mark-read NAME or --mark-read --all, --items
 * NAME and --feed NAME with an optional --item N. run allows exactly one of them per call and
 * checks its arguments. It resolves a saved name to an address through LibraryCommands::listedFeed
 * and FeedLibrary::readAddress, and it opens the item store through openStore. --feed also fetches
 * the address through the shared DocumentLoader and merges the answer into the store before
 * listing. Any OperationFailed from the library or the store becomes LibraryCommands::refuse's
 * exit status 3.
 */
#include "cli/StoreCommands.h"

#include "cli/LibraryCommands.h"
#include "core/DataRoot.h"
#include "core/DocumentLoader.h"
#include "library/FeedLibrary.h"
#include "reader/FeedDocument.h"
#include "reader/ItemPages.h"
#include "store/ItemStore.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include <cstdio>
#include <optional>

namespace {

constexpr int ExitUsage = 1;
// Exit status of --feed when the fetch fails; the failure is also recorded in the store.
constexpr int ExitNothingRead = 2;

// Writes the bytes unchanged, with no encoding and no line end added.
void print(FILE* stream, const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

// The message goes to stderr with the program prefix, and code is returned unchanged; openStore
// passes 0 only to print.
int fail(int code, const QString& message)
{
    print(stderr, QStringLiteral("tarnel-feed: %1\n").arg(message).toUtf8());
    return code;
}

// One field of a tab-separated line: tabs and line ends inside become spaces.
QString field(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    }
    return out;
}

// One line per item, in the entry form the headline list uses, in the order the list comes in.
QByteArray headlines(const QList<ItemRecord>& items)
{
    QByteArray listing;
    for (const ItemRecord& item : items)
        listing += item.headlineEntry().toUtf8() + '\n';
    return listing;
}

// The store, opened as the window opens it at start-up: a damaged one is put aside, and that
// is said once.
ItemStore openStore(const DataRoot& root)
{
    // Opened with the whole check; a non-empty set-aside path means damage was found and a fresh
    // store is used in its place.
    ItemStore store(root, ItemStore::Check::Whole);
    if (!store.setAsidePath().isEmpty())
        fail(0, QStringLiteral("the item store was damaged; it was put aside as %1 and a new "
                               "one made")
                    .arg(store.setAsidePath()));
    // A read-only store is still returned after its reason is printed, and the command goes on
    // with it.
    if (store.isReadOnly())
        fail(0, store.readOnlyReason());
    return store;
}

} // namespace

StoreCommands::StoreCommands(QCommandLineParser& options, const QCommandLineOption& item)
    : m_options(options)
    , m_item(item)
    , m_unread(QStringLiteral("unread"),
               QStringLiteral("List the unread stored items of every saved feed, or of the "
                              "saved feed NAME: --unread [NAME], one NAME<TAB>TITLE<TAB>LINK "
                              "line each."))
    , m_markRead(QStringLiteral("mark-read"),
                 QStringLiteral("Mark the stored items of the saved feed NAME read: "
                                "--mark-read NAME, or every saved feed's: --mark-read --all."))
    , m_all(QStringLiteral("all"), QStringLiteral("With --mark-read: every feed."))
    , m_items(QStringLiteral("items"),
              QStringLiteral("List the stored items of the saved feed NAME as the headline list "
                             "shows them."),
              QStringLiteral("NAME"))
    , m_feed(QStringLiteral("feed"),
             QStringLiteral("Fetch the saved feed NAME, merge it into the item store and list "
                            "its stored items (or, with --item N, print item N's page) as the "
                            "window shows them."),
             QStringLiteral("NAME"))
{
    options.addOptions({m_unread, m_markRead, m_all, m_items, m_feed});
}

bool StoreCommands::requested() const
{
    // --all counts as a request here, so --all on its own reaches run and is refused there as a
    // usage error.
    for (const QCommandLineOption* option : {&m_unread, &m_markRead, &m_all, &m_items, &m_feed}) {
        if (m_options.isSet(*option))
            return true;
    }
    return false;
}

int StoreCommands::run(const DataRoot& root, DocumentLoader& loader) const
{
    int given = 0;
    // --all is left out of this count because it only qualifies --mark-read. For example, --unread
    // --items X gives 2, and --all with --unread is refused by the second test.
    for (const QCommandLineOption* option : {&m_unread, &m_markRead, &m_items, &m_feed})
        given += m_options.isSet(*option) ? 1 : 0;
    if (given != 1 || (m_options.isSet(m_all) && !m_options.isSet(m_markRead)))
        return fail(ExitUsage, QStringLiteral("give one item command at a time"));
    const QStringList args = m_options.positionalArguments();
    std::optional<int> itemIndex;
    if (m_options.isSet(m_item)) {
        bool ok = false;
        // A non-number, a negative number, or --item without --feed is a usage error; --item with
        // --items is refused in the same way.
        itemIndex = m_options.value(m_item).toInt(&ok);
        if (!ok || *itemIndex < 0 || !m_options.isSet(m_feed))
            return fail(ExitUsage, QStringLiteral("--item takes a whole number from 0, with an "
                                                  "ADDRESS or --feed NAME"));
    }

    const FeedLibrary library(root);
    try {
        if (m_options.isSet(m_unread)) {
            if (args.size() > 1)
                return fail(ExitUsage, QStringLiteral("give --unread [NAME]"));
            return printUnread(root);
        }
        if (m_options.isSet(m_markRead)) {
            const bool all = m_options.isSet(m_all);
            // --all takes no name; otherwise exactly one name is required.
            if (args.size() != (all ? 0 : 1))
                return fail(ExitUsage,
                            QStringLiteral("give --mark-read NAME or --mark-read --all"));
            if (all) {
                // With no store file there is nothing to mark, and no store is opened for the sake
                // of marking.
                if (QFileInfo::exists(root.itemStoreFile()))
                    openStore(root).markAllRead();
                return 0;
            }
            const QString address =
                library.readAddress(LibraryCommands::listedFeed(library, root, args.first()));
            openStore(root).markAllRead(address);
            return 0;
        }
        // --items and --feed take their name as the option value, so any positional argument is a
        // usage error.
        if (!args.isEmpty())
            return fail(ExitUsage, QStringLiteral("give --items NAME or --feed NAME [--item N]"));
        const QString name = m_options.value(m_options.isSet(m_items) ? m_items : m_feed);
        const QString address =
            library.readAddress(LibraryCommands::listedFeed(library, root, name));
        // The store is opened before the fetch, so a failed fetch can still be recorded against
        // the address.
        ItemStore store = openStore(root);
        if (m_options.isSet(m_feed)) {
            const Result<FeedDocument> feed = FeedDocument::load(address, loader);
            if (!feed) {
                store.recordFailure(address, feed.error());
                return fail(ExitNothingRead,
                            QStringLiteral("cannot load %1: %2").arg(address, feed.error()));
            }
            // The repair note goes to stderr, so stdout holds only the listing or the page.
            if (!feed->repairReason().isEmpty())
                std::fprintf(stderr, "repaired: %s\n", qPrintable(feed->repairReason()));
            // Merging under the store settings comes first, then the log is folded in, and only
            // then is the store read back for the listing.
            store.merge(address, feed->title(), feed->records(), StoreSettings::read(root));
            store.foldInTheLog();
        }
        if (!itemIndex) {
            // Without --item only headline content is read, which is enough for the listing.
            print(stdout, headlines(store.items(address, ItemStore::Content::Headlines)));
            return 0;
        }
        const QList<ItemRecord> items = store.items(address);
        // The index is checked against the full item list: with 5 items, --item 5 fails with "the
        // feed has 5 headlines; there is no headline 5".
        if (*itemIndex >= items.size())
            return fail(ExitUsage,
                        QStringLiteral("the feed has %1 headlines; there is no headline %2")
                            .arg(items.size())
                            .arg(*itemIndex));
        print(stdout, ItemPages::itemPage(items[*itemIndex]));
    } catch (const OperationFailed& failure) {
        return LibraryCommands::refuse(failure);
    }
    return 0;
}

int StoreCommands::printUnread(const DataRoot& root) const
{
    const FeedLibrary library(root);
    QList<FeedStore::Entry> feeds = LibraryCommands::savedFeeds(library, root);
    const QStringList args = m_options.positionalArguments();
    // A name given replaces the full list with that one feed. It is resolved before the store
    // check, so an unknown name is refused even when there is no store.
    if (!args.isEmpty())
        feeds = {LibraryCommands::listedFeed(library, root, args.first())};
    // With no store file there are no stored items, and the output is empty with exit status 0.
    if (!QFileInfo::exists(root.itemStoreFile()))
        return 0;
    const ItemStore store = openStore(root);
    QByteArray listing;
    for (const FeedStore::Entry& feed : std::as_const(feeds)) {
        QString address;
        try {
            address = library.readAddress(feed);
        } catch (const OperationFailed&) {
            continue; // no address, no items
        }
        for (const ItemRecord& item : store.items(address, ItemStore::Content::Headlines)) {
            // Only items not yet read are listed; the loop keeps the store's order within each
            // feed.
            if (item.read)
                continue;
            // Each of the three columns goes through field; the link is the item's page link,
            // worked out from its link and base.
            listing += (field(feed.name) + u'\t' + field(item.headline) + u'\t' +
                        field(ItemPages::pageLink(item.link, item.base)) + u'\n')
                           .toUtf8();
        }
    }
    print(stdout, listing);
    return 0;
}
