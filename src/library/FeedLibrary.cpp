/*
 * Applies the dialogs' rules to saving, renaming and deleting feeds on top of FeedStore, and turns
 * a refusal's kind into the words a message box shows. A save trims the name, refuses a blank one,
 * then asks the store about clashes before creating the file. moveAddress walks every listed feed
 * and rewrites those holding the old address.
 */
#include "library/FeedLibrary.h"

#include "core/Logging.h"

using Kind = FeedStore::Failure::Kind;

FeedLibrary::FeedLibrary(const DataRoot& root)
    : m_store(root)
{
}

void FeedLibrary::saveFeed(const QString& typedName, const QString& address) const
{
    const QString name = FeedStore::trimSpaces(typedName);
    // trimSpaces drops only spaces, so "   " gets BlankName here, while a lone tab survives and
    // checkName later calls it Bad.
    if (name.isEmpty())
        throw FeedStore::Failure(Kind::BlankName, QStringLiteral("no feed name given"));
    // Names are compared case-insensitively, so saving "News" beside "news" gives AlreadyExists;
    // create still opens with NewOnly, refusing a file made in between.
    const FeedStore::Clash clash = m_store.clash(name);
    if (clash.file)
        throw FeedStore::Failure(Kind::AlreadyExists,
                                 QStringLiteral("a feed named %1 already exists").arg(name));
    // A folder of that name in any letter case blocks the name, as it would on Windows.
    if (clash.other)
        throw FeedStore::Failure(Kind::Other,
                                 QStringLiteral("something that is no feed is named %1").arg(name));
    m_store.create(name, address);
}

void FeedLibrary::renameFeed(const FeedStore::Entry& from, const QString& name) const
{
    m_store.rename(from, FeedStore::trimSpaces(name));
}

void FeedLibrary::deleteFeed(const FeedStore::Entry& feed) const
{
    m_store.remove(feed);
}

std::optional<FeedLibrary::Words> FeedLibrary::wordsFor(Kind kind)
{
    switch (kind) {
    case Kind::BlankName:
        return Words{QStringLiteral("Warning: File Name must not be blank!"),
                     QStringLiteral("Save error")};
    case Kind::BadName:
        return Words{QStringLiteral("Bad file name, please choose another name!"),
                     QStringLiteral("Bad file name")};
    case Kind::AlreadyExists:
        return Words{QStringLiteral("File already exists, Please choose another name!"),
                     QStringLiteral("File already exists")};
    // Other yields no words, leaving the caller to choose what, if anything, to show.
    case Kind::Other:
        break;
    }
    return std::nullopt;
}

QStringList FeedLibrary::moveAddress(const QString& from, const QString& to) const
{
    QStringList moved;
    for (const FeedStore::Entry& feed : m_store.entries()) {
        // Each feed is read and rewritten on its own; one that fails is logged and skipped, so the
        // result names only those rewritten.
        try {
            if (m_store.readAddress(feed) != from)
                continue;
            m_store.replaceAddress(feed, to);
            moved.append(feed.name);
        } catch (const OperationFailed& failure) {
            qCInfo(lcLibrary, "skipped: %s", qPrintable(failure.why()));
        }
    }
    return moved;
}
