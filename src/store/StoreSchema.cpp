#include "store/StoreSchema.h"

#include "store/Sqlite.h"

#include <QByteArray>

#include <iterator>

namespace StoreSchema {

namespace {

// Step n takes a store from version n - 1 to version n. Keys are 64-bit hashes of the items'
// key texts: short in the index; the text itself is kept only where it is not the link.
// An item's id is its feed's id times 2^32 and a number counted up within the feed: a feed's
// items lie side by side. An item's base is kept only where it is not the feed's `base`. `latest`
// lists the ids of the items of the feed's latest copy, in its order, as 64-bit integers: one value
// to write per merge instead of a position in every row. The description comes last in a row, so
// that reading the columns before it never reads through it.
const char* const Steps[] = {
    // 1
    "CREATE TABLE feeds ("
    "  id INTEGER PRIMARY KEY,"
    "  address TEXT NOT NULL UNIQUE,"
    "  title TEXT NOT NULL DEFAULT '',"
    "  base TEXT,"
    "  latest BLOB);"
    "CREATE TABLE items ("
    "  id INTEGER PRIMARY KEY,"
    "  feed INTEGER NOT NULL REFERENCES feeds(id) ON DELETE CASCADE,"
    "  key INTEGER NOT NULL,"
    "  key_text TEXT,"
    "  hash INTEGER NOT NULL,"
    "  read INTEGER NOT NULL DEFAULT 0,"
    "  seen INTEGER NOT NULL,"
    "  published INTEGER,"
    "  headline TEXT,"
    "  title TEXT NOT NULL,"
    "  link TEXT NOT NULL,"
    "  date TEXT NOT NULL,"
    "  base TEXT,"
    "  author TEXT,"
    "  enclosure_url TEXT,"
    "  enclosure_type TEXT,"
    "  enclosure_length INTEGER,"
    "  description TEXT NOT NULL);"
    "CREATE UNIQUE INDEX items_by_key ON items(feed, key);"
    "CREATE INDEX items_unread ON items(feed) WHERE read = 0;"
    "CREATE TABLE let_go ("
    "  feed INTEGER NOT NULL REFERENCES feeds(id) ON DELETE CASCADE,"
    "  key INTEGER NOT NULL,"
    "  PRIMARY KEY (feed, key)) WITHOUT ROWID;",
    // 2
    "ALTER TABLE feeds ADD COLUMN etag TEXT;"
    "ALTER TABLE feeds ADD COLUMN last_modified TEXT;"
    "ALTER TABLE feeds ADD COLUMN last_attempt INTEGER;"
    "ALTER TABLE feeds ADD COLUMN last_success INTEGER;"
    "ALTER TABLE feeds ADD COLUMN last_error TEXT;"
    "ALTER TABLE feeds ADD COLUMN failing_since INTEGER;"
    "ALTER TABLE feeds ADD COLUMN next_due INTEGER;",
    // 3
    "ALTER TABLE feeds ADD COLUMN refresh_notes TEXT;",
    // 4: an article goes with its item, whichever way the item goes.
    "ALTER TABLE feeds ADD COLUMN whole_article INTEGER NOT NULL DEFAULT 0;"
    "CREATE TABLE articles ("
    "  item INTEGER PRIMARY KEY REFERENCES items(id) ON DELETE CASCADE,"
    "  address TEXT NOT NULL,"
    "  title TEXT NOT NULL,"
    "  byline TEXT NOT NULL,"
    "  fetched INTEGER NOT NULL,"
    "  content TEXT NOT NULL);",
};

static_assert(std::size(Steps) == CurrentVersion);

} // namespace

void migrate(Sqlite::Connection& db, int from, int to)
{
    for (int version = from + 1; version <= to && version <= CurrentVersion; ++version) {
        db.exec(Steps[version - 1]);
        db.exec(QByteArray("PRAGMA user_version = " + QByteArray::number(version)).constData());
    }
}

} // namespace StoreSchema
