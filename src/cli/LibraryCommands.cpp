/*
 * Carries out the saved-feed commands of tarnel-feed: listing, saving, renaming, deleting, and
 * OPML import and export. The constructor adds the options to the parser and keeps a reference to
 * it. requested() says whether any of them was given, and run() requires exactly one. run() checks
 * the number of positional arguments each command takes, then calls FeedLibrary or Subscriptions.
 * Any OperationFailed that reaches its catch becomes ExitRefused through refuse(). After a delete,
 * the item store is asked to forget the address, given the addresses of the feeds still saved.
 */
#include "cli/LibraryCommands.h"

#include "core/DataRoot.h"
#include "library/FeedLibrary.h"
#include "library/Subscriptions.h"
#include "store/ItemStore.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include <cstdio>

namespace {

// Status 1 is for wrong arguments and status 2 for an OPML file that cannot be read. Refusals by
// the library use ExitRefused.
constexpr int ExitUsage = 1;
constexpr int ExitUnreadable = 2;
using Kind = FeedStore::Failure::Kind;

// Bytes are written as they are, with no conversion. The QString overload below encodes its text
// as UTF-8 first.
void print(FILE* stream, const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

void print(FILE* stream, const QString& text)
{
    print(stream, text.toUtf8());
}

int fail(int code, const QString& message)
{
    print(stderr, QStringLiteral("tarnel-feed: %1\n").arg(message));
    return code;
}

// The items of a deleted feed go with its last name; a failure here leaves them, and the feed is
// deleted all the same.
void forgetItemsUnlessSaved(const FeedLibrary& library, const DataRoot& root,
                            const QString& address)
{
    // Without an item store file there are no items to forget.
    if (!QFileInfo::exists(root.itemStoreFile()))
        return;
    try {
        QStringList saved;
        // This runs after deleteFeed(), so the deleted feed is no longer among these. Its address
        // is in the list only when another saved feed has the same one. A feed whose address
        // cannot be read adds nothing to the list.
        for (const FeedStore::Entry& feed : LibraryCommands::savedFeeds(library, root)) {
            try {
                saved.append(library.readAddress(feed));
            } catch (const OperationFailed&) {
            }
        }
        ItemStore(root).forgetUnlessSaved(address, saved);
    } catch (const OperationFailed& failure) {
        // The failure is only printed: the feed stays deleted, and the command still exits with
        // status 0.
        print(stderr, QStringLiteral("tarnel-feed: %1\n").arg(failure.why()));
    }
}

} // namespace

int LibraryCommands::refuse(const OperationFailed& failure)
{
    // A FeedStore::Failure whose kind FeedLibrary has words for is shown in those words. Any other
    // failure shows its own why(). Both return ExitRefused.
    if (const auto* refusal = dynamic_cast<const FeedStore::Failure*>(&failure)) {
        if (const auto words = FeedLibrary::wordsFor(refusal->kind()))
            return fail(ExitRefused, words->text);
    }
    return fail(ExitRefused, failure.why());
}

QList<FeedStore::Entry> LibraryCommands::savedFeeds(const FeedLibrary& library,
                                                    const DataRoot& root)
{
    // Without a feed folder the list is empty, and library.feeds() is not asked at all.
    return QFileInfo(root.feedFolder()).isDir() ? library.feeds() : QList<FeedStore::Entry>();
}

FeedStore::Entry LibraryCommands::listedFeed(const FeedLibrary& library, const DataRoot& root,
                                             const QString& typed)
{
    const QList<FeedStore::Entry> feeds = savedFeeds(library, root);
    // The exact pass runs first, then the one that ignores letter case. With "News" and "news"
    // saved, typing "news" gives "news". Typing "NEWS" finds none in the exact pass and two in the
    // second, and throws "several feeds show this name".
    for (const Qt::CaseSensitivity sensitivity : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        QList<FeedStore::Entry> matches = feeds;
        matches.removeIf([&](const FeedStore::Entry& feed) {
            return feed.name.compare(typed, sensitivity) != 0;
        });
        if (matches.size() == 1)
            return matches.first();
        if (matches.size() > 1)
            throw FeedStore::Failure(Kind::Other,
                                     QStringLiteral("several feeds show this name: %1").arg(typed));
    }
    throw FeedStore::Failure(Kind::Other, QStringLiteral("no such feed: %1").arg(typed));
}

LibraryCommands::LibraryCommands(QCommandLineParser& options)
    : m_options(options)
    , m_saved(QStringLiteral("saved"),
              QStringLiteral("List the saved feeds in the list's order, one NAME<TAB>ADDRESS line "
                             "each."))
    , m_save(QStringLiteral("save"),
             QStringLiteral("Save a feed: --save NAME ADDRESS, by the rules of the save dialog."),
             QStringLiteral("NAME"))
    , m_rename(QStringLiteral("rename"),
               QStringLiteral("Rename a saved feed: --rename OLD NEW, never replacing a feed."),
               QStringLiteral("OLD"))
    , m_delete(QStringLiteral("delete"), QStringLiteral("Delete the saved feed NAME."),
               QStringLiteral("NAME"))
    , m_import(QStringLiteral("import-opml"),
               QStringLiteral("Import the feeds of the OPML file FILE and print what was added "
                              "and what was skipped, and why."),
               QStringLiteral("FILE"))
    , m_export(QStringLiteral("export-opml"),
               QStringLiteral("Print the saved feeds as an OPML document, or write it to FILE: "
                              "--export-opml [FILE]."))
{
    // The parser must be given these options before it parses. It is kept by reference, so it has
    // to outlive this object.
    options.addOptions({m_saved, m_save, m_rename, m_delete, m_import, m_export});
}

bool LibraryCommands::requested() const
{
    for (const QCommandLineOption* option :
         {&m_saved, &m_save, &m_rename, &m_delete, &m_import, &m_export}) {
        if (m_options.isSet(*option))
            return true;
    }
    return false;
}

int LibraryCommands::run(const DataRoot& root) const
{
    int given = 0;
    for (const QCommandLineOption* option :
         {&m_saved, &m_save, &m_rename, &m_delete, &m_import, &m_export})
        given += m_options.isSet(*option) ? 1 : 0;
    // Both none and two or more commands are refused, for example --save together with --delete.
    if (given != 1)
        return fail(ExitUsage, QStringLiteral("give one saved-feed command at a time"));
    const QStringList args = m_options.positionalArguments();
    // An inclusive range for the number of positional arguments. For --save NAME ADDRESS, NAME is
    // the option's value and ADDRESS the one positional argument, so takes(1, 1).
    const auto takes = [&](qsizetype least, qsizetype most) {
        return args.size() >= least && args.size() <= most;
    };

    FeedLibrary library(root);
    try {
        if (m_options.isSet(m_saved)) {
            if (!takes(0, 0))
                return fail(ExitUsage, QStringLiteral("--saved takes no ADDRESS"));
            QString listing;
            for (const FeedStore::Entry& feed : savedFeeds(library, root)) {
                QString address;
                try {
                    address = library.readAddress(feed);
                } catch (const OperationFailed&) {
                    // Listed as the window lists it; there is just no address to show.
                }
                // A feed whose address cannot be read is still listed, as "NAME<TAB>" with an
                // empty address.
                listing += feed.name + u'\t' + address + u'\n';
            }
            print(stdout, listing);
        } else if (m_options.isSet(m_save)) {
            if (!takes(1, 1))
                return fail(ExitUsage, QStringLiteral("give --save NAME ADDRESS"));
            // The data root and the feed folder are made ready before the first save.
            orThrow(root.ensureRoot());
            library.ensureFolder();
            library.saveFeed(m_options.value(m_save), args.first());
        } else if (m_options.isSet(m_rename)) {
            if (!takes(1, 1))
                return fail(ExitUsage, QStringLiteral("give --rename OLD NEW"));
            // The old name is matched as listedFeed() matches it, and the new name is the one
            // positional argument.
            library.renameFeed(listedFeed(library, root, m_options.value(m_rename)), args.first());
        } else if (m_options.isSet(m_delete)) {
            if (!takes(0, 0))
                return fail(ExitUsage, QStringLiteral("give --delete NAME"));
            const FeedStore::Entry feed = listedFeed(library, root, m_options.value(m_delete));
            QString address;
            try {
                // The address is read before deleteFeed(), while the feed's entry is still there.
                address = library.readAddress(feed);
            } catch (const OperationFailed&) {
                // A feed without an address has no items either.
            }
            library.deleteFeed(feed);
            // Without an address nothing in the item store is touched.
            if (!address.isEmpty())
                forgetItemsUnlessSaved(library, root, address);
        } else if (m_options.isSet(m_import)) {
            if (!takes(0, 0))
                return fail(ExitUsage, QStringLiteral("give --import-opml FILE"));
            QList<Opml::Outline> outlines;
            try {
                outlines = Subscriptions::readFile(m_options.value(m_import));
            } catch (const OperationFailed& failure) {
                // A file that cannot be read exits with status 2, not ExitRefused: nothing was
                // added.
                return fail(ExitUnreadable, failure.why());
            }
            orThrow(root.ensureRoot());
            const Subscriptions::ImportReport report = Subscriptions(root).importOutlines(outlines);
            print(stdout, Subscriptions::reportText(report));
            // The report is printed before the failure is returned, so what was added before the
            // import stopped is still shown.
            if (!report.stoppedBy.isEmpty())
                return fail(ExitRefused, report.stoppedBy);
        } else if (m_options.isSet(m_export)) {
            if (!takes(0, 1))
                return fail(ExitUsage, QStringLiteral("give --export-opml [FILE]"));
            const Subscriptions subscriptions(root);
            const Subscriptions::Export result = args.isEmpty()
                                                     ? subscriptions.exportFeeds()
                                                     : subscriptions.exportToFile(args.first());
            // Only the export without FILE prints the document. Either way, the feeds that were
            // skipped go to standard error.
            if (args.isEmpty())
                print(stdout, result.document);
            print(stderr, Subscriptions::skippedText(result.skipped));
        }
    } catch (const OperationFailed& failure) {
        // Every failure the branches above do not catch themselves ends here.
        return refuse(failure);
    }
    return 0;
}
