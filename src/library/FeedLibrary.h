#pragma once

#include "library/FeedStore.h"

#include <optional>

// The saved feeds as the user works with them: saving, renaming and deleting by the rules of
// the dialogs, and the words the dialogs use when they refuse. Each operation that refuses
// throws FeedStore::Failure, whose kind says why.
class FeedLibrary {
public:
    // What a dialog says about a refusal: the text and the title of its message box.
    struct Words {
        QString text;
        QString title;
    };

    explicit FeedLibrary(const DataRoot& root);

    // Creates the feed folder when it is missing; see FeedStore::ensureFolder.
    void ensureFolder() const { m_store.ensureFolder(); }
    // The saved feeds in the list's order; see FeedStore::entries.
    QList<FeedStore::Entry> feeds() const { return m_store.entries(); }
    QStringList names() const { return m_store.names(); }
    QString readAddress(const FeedStore::Entry& feed) const { return m_store.readAddress(feed); }

    // Saves address under name (spaces around the name dropped). Refuses a blank name, a bad
    // name, and a name anything in the folder has in any letter case.
    void saveFeed(const QString& name, const QString& address) const;
    // Renames feed from to name (spaces around it dropped), never replacing anything.
    void renameFeed(const FeedStore::Entry& from, const QString& name) const;
    // Deletes the feed; a read-only or missing file is refused.
    void deleteFeed(const FeedStore::Entry& feed) const;
    // Saves a new address for every saved feed that has `from`, as when a feed has moved for
    // good; returns the names changed. A feed whose file cannot be changed stays as it was.
    QStringList moveAddress(const QString& from, const QString& to) const;

    // The words for a refusal of this kind, or none where the dialogs say nothing.
    static std::optional<Words> wordsFor(FeedStore::Failure::Kind kind);

private:
    FeedStore m_store;
};
