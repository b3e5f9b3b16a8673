#pragma once

namespace Sqlite {
class Connection;
}

// The tables of the item store, version by version. PRAGMA user_version holds the version a
// store is at; a store at an older one is brought up step by step, each step in the
// transaction of the caller, so that a store is at one version or the next, never between.
//
//   1  feeds (by address) and their items; the keys of items let go, so that they do not come
//      back unread
//   2  what fetching a feed again needs: its validators (ETag, Last-Modified) and the state of
//      its refreshes (last attempt, last success, last error and since when, next due)
//   3  the refresh schedule's notes on each feed (its hints, failures in a row), so that a
//      feed's own interval holds across runs
//   4  the whole article of an item, in a table of its own beside the items (a store's size
//      for its items stays what it was), and each feed's switch to show whole articles
namespace StoreSchema {

inline constexpr int CurrentVersion = 4;

// Takes the database from version `from` to version `to` (at most CurrentVersion) and sets
// user_version. Throws Sqlite::Error.
void migrate(Sqlite::Connection& db, int from, int to = CurrentVersion);

} // namespace StoreSchema
