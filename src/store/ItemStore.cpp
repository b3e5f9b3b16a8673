#include "store/ItemStore.h"

#include "core/DataRoot.h"
#include "core/Logging.h"
#include "store/StoreSchema.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSet>
#include <QtEndian>

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// How long one attempt waits for another writer, and how often a busy store is tried again:
// long enough for any merge of another process to end.
constexpr int BusyTimeoutMs = 5000;
constexpr int Attempts = 6;
constexpr qint64 DayMs = 24LL * 60 * 60 * 1000;
constexpr const char* PageSize = "PRAGMA page_size = 8192";
// How many new items a merge takes at least before it makes the items' indexes again.
constexpr qsizetype RemakeIndexesFrom = 1000;

// An item's key as the store keeps it: the first eight bytes of the SHA-1 of its UTF-8. One
// hasher serves the keys of a whole copy, one after another, with one hash and one buffer.
class KeyHasher {
public:
    qint64 operator()(const QString& key)
    {
        const size_t room = size_t(key.size()) * 3;
        if (m_utf8.size() < room)
            m_utf8.resize(room);
        const char* end = Sqlite::appendUtf8(m_utf8.data(), key);
        m_sha.reset();
        m_sha.addData(QByteArrayView(m_utf8.data(), end - m_utf8.data()));
        return qFromBigEndian<qint64>(m_sha.resultView().data());
    }

private:
    QCryptographicHash m_sha{QCryptographicHash::Sha1};
    std::vector<char> m_utf8;
};

// The same for one key: made the same way, so that a key merged and a key looked up always
// meet.
qint64 keyHash(const QString& key)
{
    return KeyHasher()(key);
}

QByteArray packIds(const QList<qint64>& ids)
{
    QByteArray bytes(ids.size() * qsizetype(sizeof(qint64)), Qt::Uninitialized);
    for (qsizetype i = 0; i < ids.size(); ++i)
        qToLittleEndian<qint64>(ids[i], bytes.data() + i * qsizetype(sizeof(qint64)));
    return bytes;
}

QList<qint64> unpackIds(const QByteArray& bytes)
{
    QList<qint64> ids;
    const qsizetype n = bytes.size() / qsizetype(sizeof(qint64));
    ids.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        ids.append(qFromLittleEndian<qint64>(bytes.constData() + i * qsizetype(sizeof(qint64))));
    return ids;
}

// The ids a feed's items take: one range per feed, so that its items lie side by side in the
// file and a feed is listed in one sweep through it.
std::pair<qint64, qint64> feedRange(qint64 feed)
{
    return {feed << 32, (feed << 32) | 0xFFFFFFFFLL};
}

// What a failure of the store means to the user.
OperationFailed inWords(const Sqlite::Error& error, const QString& doing)
{
    QString why;
    switch (error.primaryCode()) {
    case SQLITE_FULL:
        why = QStringLiteral("the disk is full");
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        why = QStringLiteral("another program kept the store busy for too long");
        break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        why = QStringLiteral("the store is damaged (%1)").arg(error.why());
        break;
    case SQLITE_READONLY:
    case SQLITE_PERM:
        why = QStringLiteral("the store cannot be written (%1)").arg(error.why());
        break;
    default:
        why = error.why();
        break;
    }
    return OperationFailed(doing + QStringLiteral(": ") + why);
}

// The columns an item is read from, in the order readRecord takes them.
constexpr const char* WholeColumns =
    "i.id, i.key_text, i.hash, i.read, i.seen, i.published, i.headline, i.title, i.link, "
    "i.date, i.base, i.author, i.enclosure_url, i.enclosure_type, i.enclosure_length, "
    "i.description";
constexpr const char* HeadlineColumns =
    "i.id, i.key_text, i.hash, i.read, i.seen, i.published, i.headline, i.title, i.link, "
    "i.date, i.base, i.author, i.enclosure_url, i.enclosure_type, i.enclosure_length";

// What a row says beside its record: for the order of the listing.
struct RowOrder {
    qint64 id = 0;
    qint64 seen = 0;
};

// A column whose text tends to repeat from one row to the next (the date of a copy whose items
// share it, an author, a media type): a text the same as the previous row's shares its string
// instead of making another.
class RepeatedText {
public:
    QString read(const Sqlite::Statement& s, int column)
    {
        const QByteArrayView bytes = s.utf8View(column);
        if (!m_read || bytes != QByteArrayView(m_bytes.data(), qsizetype(m_bytes.size()))) {
            m_bytes.assign(bytes.begin(), bytes.end());
            m_text = QString::fromUtf8(bytes);
            m_read = true;
        }
        return m_text;
    }

private:
    std::string m_bytes;
    QString m_text;
    bool m_read = false;
};

// What the rows read so far leave for the next one.
struct RowReader {
    QString feedBase;
    RepeatedText published;
    RepeatedText base;
    RepeatedText author;
    RepeatedText enclosureUrl;
    RepeatedText enclosureType;
};

// Reads the row into r, made in its place in the list, so that no record is moved.
RowOrder readRecord(const Sqlite::Statement& s, RowReader& rows, bool whole, ItemRecord& r)
{
    RowOrder order;
    order.id = s.integer(0);
    r.contentHash = quint64(s.integer(2));
    r.read = s.integer(3) != 0;
    order.seen = s.integer(4);
    if (!s.isNull(5))
        r.publishedTime = s.integer(5);
    r.title = s.text(7);
    r.headline = s.isNull(6) ? r.title : s.text(6);
    r.link = s.text(8);
    r.key = s.isNull(1) ? r.link : s.text(1);
    r.published = rows.published.read(s, 9);
    r.base = s.isNull(10) ? rows.feedBase : rows.base.read(s, 10);
    r.author = rows.author.read(s, 11);
    r.enclosure.url = rows.enclosureUrl.read(s, 12);
    r.enclosure.type = rows.enclosureType.read(s, 13);
    r.enclosure.length = s.isNull(14) ? -1 : s.integer(14);
    if (whole)
        r.description = s.utf8Text(15);
    return order;
}

void bindContent(Sqlite::Statement& s, const ItemRecord& r, const QString& feedBase)
{
    // Texts that repeat another are left out: most keys are the link, most headlines the
    // title, most bases the feed's own.
    if (r.key == r.link)
        s.bindNull(1);
    else
        s.bind(1, r.key);
    s.bind(2, qint64(r.contentHash));
    if (r.publishedTime)
        s.bind(3, *r.publishedTime);
    else
        s.bindNull(3);
    if (r.headline == r.title)
        s.bindNull(4);
    else
        s.bind(4, r.headline);
    s.bind(5, r.title);
    s.bind(6, r.link);
    s.bindText(7, r.description);
    s.bind(8, r.published);
    if (r.base == feedBase)
        s.bindNull(9);
    else
        s.bind(9, r.base);
    s.bind(10, r.author);
    s.bind(11, r.enclosure.url);
    s.bind(12, r.enclosure.type);
    if (r.enclosure.length >= 0)
        s.bind(13, r.enclosure.length);
    else
        s.bindNull(13);
}

} // namespace

template <class Work> auto ItemStore::reading(Work&& work) const
{
    for (int attempt = 1;; ++attempt) {
        try {
            return work();
        } catch (const Sqlite::Error& error) {
            if (!error.isBusy() || attempt == Attempts)
                throw;
            qCInfo(lcStore, "the item store is busy; trying again");
        }
    }
}

template <class Work> auto ItemStore::writing(Work&& work)
{
    if (isReadOnly())
        throw OperationFailed(m_readOnlyReason);
    for (int attempt = 1;; ++attempt) {
        try {
            // IMMEDIATE takes the write lock at once, so that waiting for it is all the
            // waiting there is: a transaction that read first could not wait its way to it.
            m_db.exec("BEGIN IMMEDIATE");
            try {
                auto result = work();
                m_db.exec("COMMIT");
                return result;
            } catch (...) {
                if (!sqlite3_get_autocommit(m_db.handle()))
                    sqlite3_exec(m_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
        } catch (const Sqlite::Error& error) {
            if (!error.isBusy() || attempt == Attempts)
                throw;
            qCInfo(lcStore, "the item store is busy; trying again");
        }
    }
}

ItemStore::ItemStore(const DataRoot& root, Check check)
    : m_path(root.itemStoreFile())
{
    orThrow(root.ensureRoot());
    try {
        open(check);
    } catch (const Sqlite::Error& error) {
        if (check != Check::Whole || !error.isDamage())
            throw inWords(error, QStringLiteral("cannot open the item store %1").arg(m_path));
        qCInfo(lcStore, "the item store is damaged: %s", qPrintable(error.why()));
        setAside();
        try {
            open(Check::None);
        } catch (const Sqlite::Error& again) {
            throw inWords(again, QStringLiteral("cannot make a new item store %1").arg(m_path));
        }
    }
}

void ItemStore::open(Check check)
{
    m_db = Sqlite::Connection::open(m_path, Sqlite::Connection::Access::ReadWrite);
    sqlite3_busy_timeout(m_db.handle(), BusyTimeoutMs);
    const qint64 version = reading([&] { return m_db.integerOf("PRAGMA user_version"); });
    if (version > StoreSchema::CurrentVersion) {
        // A later version's tables may mean more than this one knows: read them, change
        // nothing, and never take them back to an older version.
        m_db = Sqlite::Connection::open(m_path, Sqlite::Connection::Access::ReadOnly);
        sqlite3_busy_timeout(m_db.handle(), BusyTimeoutMs);
        m_readOnlyReason =
            QStringLiteral("the item store was written by a newer version of Tarnel RSS; it is "
                           "read, not changed");
        m_db.exec("PRAGMA query_only = ON");
        m_db.textOf("PRAGMA mmap_size = 268435456");
        return;
    }
    if (check == Check::Whole) {
        const QString verdict = reading([&] { return m_db.textOf("PRAGMA quick_check"); });
        if (verdict != QLatin1StringView("ok"))
            throw Sqlite::Error(SQLITE_CORRUPT,
                                QStringLiteral("the store fails its check: %1").arg(verdict));
    }
    reading([&] {
        // Pages hold whole items of about a kilobyte with little room left over, and a large
        // merge writes fewer of them. The size is chosen only while the file is still empty:
        // a store made with another size keeps it.
        if (m_db.integerOf("PRAGMA page_count") == 0)
            m_db.exec(PageSize);
        m_db.textOf("PRAGMA journal_mode = WAL");
        // A commit is whole after a crash of the program; after a power failure the last ones
        // may be missing, but the file is sound.
        // The log is folded into the file when a writer says so after its work (see
        // foldInTheLog), never by the commit that happens to fill it: a commit on the window's
        // thread stays a short one.
        m_db.exec("PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON; "
                  "PRAGMA journal_size_limit = 8388608; PRAGMA wal_autocheckpoint = 0");
        // Listing a large feed reads the file straight from the system's cache instead of
        // copying it page by page.
        m_db.textOf("PRAGMA mmap_size = 268435456");
        return 0;
    });
    if (version < StoreSchema::CurrentVersion) {
        writing([&] {
            // Another process may have brought it up meanwhile.
            const int now = int(m_db.integerOf("PRAGMA user_version"));
            StoreSchema::migrate(m_db, now);
            return 0;
        });
    }
}

void ItemStore::setAside()
{
    m_db.close();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = m_path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFile::exists(aside); ++n)
        aside = m_path + QStringLiteral(".damaged-") + stamp + u'-' + QString::number(n);
    if (!QFile::rename(m_path, aside))
        throw OperationFailed(
            QStringLiteral("cannot put the damaged item store %1 aside").arg(m_path));
    // The log belongs to the damaged file; the index of the log is made again.
    QFile::rename(m_path + QStringLiteral("-wal"), aside + QStringLiteral("-wal"));
    QFile::remove(m_path + QStringLiteral("-shm"));
    m_setAside = aside;
}

qint64 ItemStore::feedId(const QString& address) const
{
    Sqlite::Statement s(m_db, "SELECT id FROM feeds WHERE address = ?1");
    s.bind(1, address);
    return s.step() ? s.integer(0) : 0;
}

ItemStore::MergeSummary ItemStore::merge(const QString& address, const QString& title,
                                         const QList<ItemRecord>& records,
                                         const StoreSettings& settings, qint64 now)
{
    try {
        // A large copy fits in the cache whole, so that nothing is written twice or read back
        // from the log before the commit; afterwards the connection keeps a small cache.
        m_db.exec("PRAGMA cache_size = -65536");
        const auto smallCache = qScopeGuard([this] {
            sqlite3_exec(m_db.handle(), "PRAGMA cache_size = -2000", nullptr, nullptr, nullptr);
        });
        const MergeSummary summary = writing([&] {
            MergeSummary merged;
            qint64 feed = feedId(address);
            if (feed == 0) {
                Sqlite::Statement add(m_db, "INSERT INTO feeds (address) VALUES (?1)");
                add.bind(1, address).run();
                feed = m_db.lastInsertId();
            }
            QString feedBase;
            {
                Sqlite::Statement base(m_db, "SELECT base FROM feeds WHERE id = ?1");
                base.bind(1, feed);
                if (base.step() && !base.isNull(0))
                    feedBase = base.text(0);
            }
            if (feedBase.isEmpty() && !records.isEmpty()) {
                feedBase = records.first().base;
                Sqlite::Statement keep(m_db, "UPDATE feeds SET base = ?2 WHERE id = ?1");
                keep.bind(1, feed).bind(2, feedBase).run();
            }

            struct Known {
                qint64 id;
                quint64 hash;
            };
            QHash<qint64, Known> known;
            {
                Sqlite::Statement s(m_db, "SELECT key, id, hash FROM items WHERE feed = ?1");
                s.bind(1, feed);
                while (s.step())
                    known.insert(s.integer(0), {s.integer(1), quint64(s.integer(2))});
            }
            QSet<qint64> letGo;
            {
                Sqlite::Statement s(m_db, "SELECT key FROM let_go WHERE feed = ?1");
                s.bind(1, feed);
                while (s.step())
                    letGo.insert(s.integer(0));
            }

            QList<qint64> keys;
            keys.reserve(records.size());
            qsizetype fresh = 0;
            KeyHasher hash;
            for (const ItemRecord& r : records) {
                keys.append(hash(r.key));
                if (!known.contains(keys.last()))
                    ++fresh;
            }
            // Putting the entries of many new items in their places in the items' indexes one
            // by one takes longer than making the indexes again in one sorted pass once they are
            // in: for the first copy of a large feed, the indexes are set aside and made again
            // within this transaction, from their own definitions. Not for a few items, nor for
            // items that would be few beside those stored, whose entries would all be made
            // again.
            QList<QByteArray> setAside;
            if (fresh >= RemakeIndexesFrom &&
                fresh >= m_db.integerOf("SELECT count(*) FROM items")) {
                QList<QByteArray> names;
                Sqlite::Statement s(m_db, "SELECT name, sql FROM sqlite_master WHERE type = "
                                          "'index' AND tbl_name = 'items' AND sql IS NOT NULL");
                while (s.step()) {
                    names.append(s.utf8Text(0));
                    setAside.append(s.utf8Text(1));
                }
                s.reset();
                for (const QByteArray& name : std::as_const(names)) {
                    QByteArray quoted = name;
                    quoted.replace('"', "\"\"");
                    m_db.exec(QByteArray("DROP INDEX \"" + quoted + '"').constData());
                }
            }

            Sqlite::Statement insert(
                m_db, "INSERT INTO items (key_text, hash, published, headline, title, link, "
                      "description, date, base, author, enclosure_url, enclosure_type, "
                      "enclosure_length, feed, key, read, seen, id) VALUES (?1, ?2, ?3, ?4, ?5, "
                      "?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18)");
            qint64 nextId = feedRange(feed).first + 1;
            {
                Sqlite::Statement last(m_db,
                                       "SELECT max(id) FROM items WHERE id BETWEEN ?1 AND ?2");
                last.bind(1, feedRange(feed).first).bind(2, feedRange(feed).second);
                if (last.step() && !last.isNull(0))
                    nextId = last.integer(0) + 1;
            }
            Sqlite::Statement update(
                m_db, "UPDATE items SET key_text = ?1, hash = ?2, published = ?3, headline = ?4, "
                      "title = ?5, link = ?6, description = ?7, date = ?8, base = ?9, author = "
                      "?10, enclosure_url = ?11, enclosure_type = ?12, enclosure_length = ?13 "
                      "WHERE id = ?14");
            Sqlite::Statement welcomeBack(m_db, "DELETE FROM let_go WHERE feed = ?1 AND key = ?2");
            QList<qint64> latest;
            latest.reserve(records.size());
            QSet<qint64> inLatest;
            inLatest.reserve(records.size());
            for (qsizetype i = 0; i < records.size(); ++i) {
                const ItemRecord& r = records[i];
                const qint64 key = keys[i];
                if (const auto it = known.constFind(key); it != known.cend()) {
                    if (inLatest.contains(it->id))
                        continue; // a twin the document did not tell apart
                    if (it->hash != r.contentHash) {
                        bindContent(update, r, feedBase);
                        update.bind(14, it->id).run();
                        ++merged.changed;
                    }
                    latest.append(it->id);
                    inLatest.insert(it->id);
                    continue;
                }
                const bool cameBack = letGo.remove(key);
                bindContent(insert, r, feedBase);
                const qint64 id = nextId++;
                insert.bind(14, feed).bind(15, key).bind(16, cameBack ? 1 : 0).bind(17, now);
                insert.bind(18, id).run();
                known.insert(key, {id, r.contentHash});
                latest.append(id);
                inLatest.insert(id);
                if (cameBack) {
                    welcomeBack.bind(1, feed).bind(2, key).run();
                } else {
                    merged.addedHeadlines.append(r.headline);
                    merged.addedKeys.append(r.key);
                }
                ++merged.added;
            }
            for (const QByteArray& index : std::as_const(setAside))
                m_db.exec(index.constData());

            Sqlite::Statement done(
                m_db, "UPDATE feeds SET title = ?2, latest = ?3, last_attempt = ?4, "
                      "last_success = ?4, last_error = NULL, failing_since = NULL WHERE id = ?1");
            done.bind(1, feed).bind(2, title).bind(3, packIds(latest)).bind(4, now).run();

            // Of the items the latest copy no longer lists, the newest keepItems stay, and so
            // do all of the last keepDays days.
            const qint64 cutoff = now - qint64(settings.keepDays) * DayMs;
            QList<std::pair<qint64, qint64>> goners; // id, key
            // Every item known is in the store now: with no more older ones than are kept by
            // number, none can go, and there is nothing to read back.
            if (known.size() - inLatest.size() > settings.keepItems) {
                Sqlite::Statement older(
                    m_db, "SELECT id, key, coalesce(published, seen) AS time FROM items "
                          "WHERE feed = ?1 ORDER BY time DESC, id DESC");
                older.bind(1, feed);
                int rank = 0;
                while (older.step()) {
                    const qint64 id = older.integer(0);
                    if (inLatest.contains(id))
                        continue;
                    ++rank;
                    if (rank > settings.keepItems && older.integer(2) < cutoff)
                        goners.append({id, older.integer(1)});
                }
            }
            Sqlite::Statement drop(m_db, "DELETE FROM items WHERE id = ?1");
            Sqlite::Statement remember(m_db,
                                       "INSERT OR IGNORE INTO let_go (feed, key) VALUES (?1, ?2)");
            for (const auto& [id, key] : std::as_const(goners)) {
                drop.bind(1, id).run();
                remember.bind(1, feed).bind(2, key).run();
            }
            merged.letGo = int(goners.size());
            return merged;
        });
        return summary;
    } catch (const Sqlite::Error& error) {
        throw inWords(error, QStringLiteral("cannot keep the items of %1").arg(address));
    }
}

void ItemStore::foldInTheLog()
{
    try {
        reading([&] { return m_db.textOf("PRAGMA wal_checkpoint(PASSIVE)"); });
    } catch (const Sqlite::Error& error) {
        qCInfo(lcStore, "the log stays as it is: %s", qPrintable(error.why()));
    }
}

QList<ItemRecord> ItemStore::items(const QString& address, Content content) const
{
    try {
        return reading([&] {
            QList<ItemRecord> out;
            Sqlite::Statement feed(m_db, "SELECT id, base, latest FROM feeds WHERE address = ?1");
            feed.bind(1, address);
            if (!feed.step())
                return out;
            const qint64 id = feed.integer(0);
            RowReader rows;
            rows.feedBase = feed.text(1);
            const QList<qint64> latest = unpackIds(feed.blob(2));
            // An item's place in the latest copy, by the number its id counts within the feed:
            // those numbers are dense, so a table finds the place without hashing, unless the
            // feed has let go of far more items than it lists.
            const qint64 first = feedRange(id).first;
            qint64 highest = 0;
            for (qint64 itemId : latest)
                highest = std::max(highest, itemId - first);
            const bool dense = highest <= 4 * latest.size() + 4096;
            std::vector<qsizetype> table;
            QHash<qint64, qsizetype> position;
            if (dense) {
                table.assign(size_t(highest) + 1, latest.size());
                for (qsizetype i = 0; i < latest.size(); ++i) {
                    if (latest[i] >= first)
                        table[size_t(latest[i] - first)] = i;
                }
            } else {
                position.reserve(latest.size());
                for (qsizetype i = 0; i < latest.size(); ++i)
                    position.insert(latest[i], i);
            }
            const auto rankOf = [&](qint64 itemId) {
                if (!dense)
                    return position.value(itemId, latest.size());
                const qint64 at = itemId - first;
                return at >= 0 && at < qint64(table.size()) ? table[size_t(at)] : latest.size();
            };

            const bool whole = content == Content::Whole;
            const QByteArray sql = QByteArray("SELECT ") +
                                   (whole ? WholeColumns : HeadlineColumns) +
                                   " FROM items i WHERE i.id BETWEEN ?1 AND ?2";
            Sqlite::Statement s(m_db, sql.constData());
            s.bind(1, feedRange(id).first).bind(2, feedRange(id).second);
            // The records are read into the list once; only their order's keys are sorted, and
            // the records move once, into place.
            struct Place {
                qsizetype rank;
                qint64 time;
                qint64 id;
                qsizetype at;
            };
            QList<ItemRecord> stored;
            std::vector<Place> places;
            // The latest copy's items are nearly all there is.
            stored.reserve(latest.size());
            places.reserve(size_t(latest.size()));
            while (s.step()) {
                ItemRecord& record = stored.emplace_back();
                const RowOrder row = readRecord(s, rows, whole, record);
                places.push_back({rankOf(row.id), record.publishedTime.value_or(row.seen), row.id,
                                  stored.size() - 1});
            }
            const auto before = [](const Place& a, const Place& b) {
                if (a.rank != b.rank)
                    return a.rank < b.rank;
                if (a.time != b.time)
                    return a.time > b.time;
                return a.id > b.id;
            };
            // A feed listed as its first copy came (ids counted up in the copy's order) is read in
            // its order already, and nothing moves.
            if (std::is_sorted(places.begin(), places.end(), before))
                return stored;
            std::sort(places.begin(), places.end(), before);
            out.reserve(stored.size());
            for (const Place& place : places)
                out.append(std::move(stored[place.at]));
            return out;
        });
    } catch (const Sqlite::Error& error) {
        throw inWords(error, QStringLiteral("cannot read the items of %1").arg(address));
    }
}

std::optional<ItemRecord> ItemStore::item(const QString& address, const QString& key) const
{
    try {
        return reading([&]() -> std::optional<ItemRecord> {
            const QByteArray sql = QByteArray("SELECT ") + WholeColumns +
                                   ", f.base FROM items i JOIN feeds f ON f.id = i.feed "
                                   "WHERE f.address = ?1 AND i.key = ?2";
            Sqlite::Statement s(m_db, sql.constData());
            s.bind(1, address).bind(2, keyHash(key));
            if (!s.step())
                return std::nullopt;
            RowReader rows;
            rows.feedBase = s.text(16);
            ItemRecord record;
            readRecord(s, rows, true, record);
            return record;
        });
    } catch (const Sqlite::Error& error) {
        throw inWords(error, QStringLiteral("cannot read an item of %1").arg(address));
    }
}

bool ItemStore::hasFeed(const QString& address) const
{
    try {
        return reading([&] { return feedId(address) != 0; });
    } catch (const Sqlite::Error& error) {
        throw inWords(error, QStringLiteral("cannot read the item store"));
    }
}

QString ItemStore::title(const QString& address) const
{
    try {
        return reading([&] {
            Sqlite::Statement s(m_db, "SELECT title FROM feeds WHERE address = ?1");
            s.bind(1, address);
            return s.step() ? s.text(0) : QString();
        });
    } catch (const Sqlite::Error& error) {
        throw inWords(error, QStringLiteral("cannot read the item store"));
    }
}

void ItemStore::setRead(const QString& address, const QStringList& keys, bool read)
{
    try {
        writing([&] {
            const qint64 feed = feedId(address);
            Sqlite::Statement s(m_db, "UPDATE items SET read = ?3 WHERE feed = ?1 AND key = ?2");
            for (const QString& key : keys)
                s.bind(1, feed).bind(2, keyHash(key)).bind(3, read ? 1 : 0).run();
            return 0;
        });
    } catch (const Sqlite::Error& error) {
        throw inWords(error, QStringLiteral("cannot mark items of %1").arg(address));
    }
}

int ItemStore::markAllRead(const QString& address)
{
    try {
        return writing([&] {
            Sqlite::Statement s(m_db, "UPDATE items SET read = 1 WHERE feed = ?1 AND read = 0");
            s.bind(1, feedId(address)).run();
            return m_db.changes();
        });
    } catch (const Sqlite::Error& error) {
        throw inWords(error, QStringLiteral("cannot mark the items of %1 read").arg(address));
    }
}

int ItemStore::markAllRead()
{
    try {
        return writing([&] {
            m_db.exec("UPDATE items SET read = 1 WHERE read = 0");
            return m_db.changes();
        });
    } catch (const Sqlite::Error& error) {
        throw inWords(error, QStringLiteral("cannot mark the items read"));
    }
}

QHash<QString, int> ItemStore::unreadCounts() const
{
    try {
        return reading([&] {
            QHash<QString, int> counts;
            Sqlite::Statement s(m_db, "SELECT f.address, (SELECT count(*) FROM items i "
                                      "WHERE i.feed = f.id AND i.read = 0) FROM feeds f");
            while (s.step())
                counts.insert(s.text(0), int(s.integer(1)));
            return counts;
        });
    } catch (const Sqlite::Error& error) {
        throw inWords(error, QStringLiteral("cannot count the unread items"));
    }
}

int ItemStore::unreadCount(const QString& address) const
{
    try {
        return reading([&] {
            Sqlite::Statement s(m_db, "SELECT count(*) FROM items i JOIN feeds f ON f.id = "
                                      "i.feed WHERE f.address = ?1 AND i.read = 0");
            s.bind(1, address);
            return s.step() ? int(s.integer(0)) : 0;
        });
    } catch (const Sqlite::Error& error) {
        throw inWords(error, QStringLiteral("cannot count the unread items of %1").arg(address));
    }
}

void ItemStore::forgetFeed(const QString& address)
{
    try {
        writing([&] {
            Sqlite::Statement s(m_db, "DELETE FROM feeds WHERE address = ?1");
            s.bind(1, address).run();
            return 0;
        });
    } catch (const Sqlite::Error& error) {
        throw inWords(error, QStringLiteral("cannot forget the items of %1").arg(address));
    }
}

bool ItemStore::forgetUnlessSaved(const QString& address, const QStringList& savedAddresses)
{
    if (savedAddresses.contains(address))
        return false;
    forgetFeed(address);
    return true;
}

QStringList ItemStore::addresses() const
{
    try {
        return reading([&] {
            QStringList out;
            Sqlite::Statement s(m_db, "SELECT address FROM feeds ORDER BY id");
            while (s.step())
                out.append(s.text(0));
            return out;
        });
    } catch (const Sqlite::Error& error) {
        throw inWords(error, QStringLiteral("cannot read the item store"));
    }
}

void ItemStore::recordFailure(const QString& address, const QString& reason, qint64 now)
{
    try {
        writing([&] {
            Sqlite::Statement add(m_db, "INSERT OR IGNORE INTO feeds (address) VALUES (?1)");
            add.bind(1, address).run();
            Sqlite::Statement s(m_db, "UPDATE feeds SET last_attempt = ?2, last_error = ?3, "
                                      "failing_since = coalesce(failing_since, ?2) "
                                      "WHERE address = ?1");
            s.bind(1, address).bind(2, now).bind(3, reason).run();
            return 0;
        });
    } catch (const Sqlite::Error& error) {
        throw inWords(error, QStringLiteral("cannot note the failure of %1").arg(address));
    }
}

ItemStore::FeedStatus ItemStore::status(const QString& address) const
{
    try {
        return reading([&] {
            FeedStatus status;
            Sqlite::Statement s(m_db, "SELECT last_success, failing_since, last_error FROM feeds "
                                      "WHERE address = ?1");
            s.bind(1, address);
            if (s.step()) {
                status.lastSuccess = s.integer(0);
                status.failingSince = s.integer(1);
                status.lastError = s.text(2);
            }
            return status;
        });
    } catch (const Sqlite::Error& error) {
        throw inWords(error, QStringLiteral("cannot read the item store"));
    }
}

void ItemStore::limitPages(int pages)
{
    m_db.textOf(QByteArray("PRAGMA max_page_count = " + QByteArray::number(pages)).constData());
}

void ItemStore::recordRefresh(const QString& address, const Refresh& refresh, qint64 now)
{
    try {
        writing([&] {
            Sqlite::Statement add(m_db, "INSERT OR IGNORE INTO feeds (address) VALUES (?1)");
            add.bind(1, address).run();
            Sqlite::Statement s(
                m_db, refresh.kind == Refresh::Kind::Merged
                          ? "UPDATE feeds SET etag = ?2, last_modified = ?3, refresh_notes = ?4, "
                            "next_due = ?5 WHERE address = ?1"
                      : refresh.kind == Refresh::Kind::NotModified
                          ? "UPDATE feeds SET refresh_notes = ?4, next_due = ?5, last_attempt = "
                            "?6, last_success = ?6, last_error = NULL, failing_since = NULL "
                            "WHERE address = ?1"
                          : "UPDATE feeds SET refresh_notes = ?4, next_due = ?5, last_attempt = "
                            "?6, last_error = ?7, failing_since = coalesce(failing_since, ?6) "
                            "WHERE address = ?1");
            s.bind(1, address).bind(4, refresh.notes);
            if (refresh.kind == Refresh::Kind::Merged) {
                // NULL, not an empty text, for a validator the server did not send.
                if (refresh.etag.isEmpty())
                    s.bindNull(2);
                else
                    s.bind(2, QString::fromLatin1(refresh.etag));
                if (refresh.lastModified.isEmpty())
                    s.bindNull(3);
                else
                    s.bind(3, QString::fromLatin1(refresh.lastModified));
            } else {
                s.bind(6, now);
            }
            if (refresh.nextDue > 0)
                s.bind(5, refresh.nextDue);
            else
                s.bindNull(5);
            if (refresh.kind == Refresh::Kind::Failed)
                s.bind(7, refresh.error);
            s.run();
            return 0;
        });
    } catch (const Sqlite::Error& error) {
        throw inWords(error, QStringLiteral("cannot note the refresh of %1").arg(address));
    }
}

ItemStore::RefreshState ItemStore::refreshState(const QString& address) const
{
    try {
        return reading([&] {
            RefreshState state;
            Sqlite::Statement s(m_db, "SELECT etag, last_modified, refresh_notes, next_due "
                                      "FROM feeds WHERE address = ?1");
            s.bind(1, address);
            if (s.step()) {
                state.etag = s.text(0).toLatin1();
                state.lastModified = s.text(1).toLatin1();
                state.notes = s.text(2);
                state.nextDue = s.integer(3);
            }
            return state;
        });
    } catch (const Sqlite::Error& error) {
        throw inWords(error, QStringLiteral("cannot read the item store"));
    }
}

void ItemStore::moveFeed(const QString& from, const QString& to)
{
    try {
        writing([&] {
            Sqlite::Statement s(m_db, "UPDATE OR IGNORE feeds SET address = ?2 WHERE address = ?1");
            s.bind(1, from).bind(2, to).run();
            return 0;
        });
    } catch (const Sqlite::Error& error) {
        throw inWords(error, QStringLiteral("cannot move the items of %1").arg(from));
    }
}

bool ItemStore::wholeArticle(const QString& address) const
{
    try {
        return reading([&] {
            Sqlite::Statement s(m_db, "SELECT whole_article FROM feeds WHERE address = ?1");
            s.bind(1, address);
            return s.step() && s.integer(0) != 0;
        });
    } catch (const Sqlite::Error& error) {
        throw inWords(error, QStringLiteral("cannot read the item store"));
    }
}

void ItemStore::setWholeArticle(const QString& address, bool on)
{
    try {
        writing([&] {
            Sqlite::Statement add(m_db, "INSERT OR IGNORE INTO feeds (address) VALUES (?1)");
            add.bind(1, address).run();
            Sqlite::Statement s(m_db, "UPDATE feeds SET whole_article = ?2 WHERE address = ?1");
            s.bind(1, address).bind(2, on ? 1 : 0).run();
            return 0;
        });
    } catch (const Sqlite::Error& error) {
        throw inWords(error, QStringLiteral("cannot keep the switch of %1").arg(address));
    }
}

QStringList ItemStore::wholeArticleFeeds() const
{
    try {
        return reading([&] {
            QStringList out;
            Sqlite::Statement s(m_db,
                                "SELECT address FROM feeds WHERE whole_article != 0 ORDER BY id");
            while (s.step())
                out.append(s.text(0));
            return out;
        });
    } catch (const Sqlite::Error& error) {
        throw inWords(error, QStringLiteral("cannot read the item store"));
    }
}

std::optional<Article> ItemStore::article(const QString& address, const QString& key) const
{
    try {
        return reading([&]() -> std::optional<Article> {
            Sqlite::Statement s(m_db,
                                "SELECT a.title, a.byline, a.content, a.address FROM articles a "
                                "JOIN items i ON i.id = a.item JOIN feeds f ON f.id = i.feed "
                                "WHERE f.address = ?1 AND i.key = ?2");
            s.bind(1, address).bind(2, keyHash(key));
            if (!s.step())
                return std::nullopt;
            return Article{s.text(0), s.text(1), s.text(2), s.text(3)};
        });
    } catch (const Sqlite::Error& error) {
        throw inWords(error, QStringLiteral("cannot read an article of %1").arg(address));
    }
}

bool ItemStore::keepArticle(const QString& address, const QString& key, const Article& article,
                            qint64 now)
{
    try {
        return writing([&] {
            Sqlite::Statement item(m_db, "SELECT i.id FROM items i JOIN feeds f ON f.id = i.feed "
                                         "WHERE f.address = ?1 AND i.key = ?2");
            item.bind(1, address).bind(2, keyHash(key));
            if (!item.step())
                return false;
            const qint64 id = item.integer(0);
            Sqlite::Statement keep(m_db, "INSERT OR REPLACE INTO articles (item, address, title, "
                                         "byline, fetched, content) VALUES (?1, ?2, ?3, ?4, ?5, "
                                         "?6)");
            keep.bind(1, id).bind(2, article.address).bind(3, article.title);
            keep.bind(4, article.byline).bind(5, now).bind(6, article.content).run();
            return true;
        });
    } catch (const Sqlite::Error& error) {
        throw inWords(error, QStringLiteral("cannot keep an article of %1").arg(address));
    }
}

QStringList ItemStore::withoutArticle(const QString& address, const QStringList& keys) const
{
    try {
        return reading([&] {
            QStringList out;
            const qint64 feed = feedId(address);
            if (feed == 0)
                return out;
            Sqlite::Statement s(m_db, "SELECT a.item IS NULL FROM items i LEFT JOIN articles a "
                                      "ON a.item = i.id WHERE i.feed = ?1 AND i.key = ?2");
            for (const QString& key : keys) {
                s.bind(1, feed).bind(2, keyHash(key));
                if (s.step() && s.integer(0) != 0)
                    out.append(key);
                s.reset();
            }
            return out;
        });
    } catch (const Sqlite::Error& error) {
        throw inWords(error, QStringLiteral("cannot read the articles of %1").arg(address));
    }
}
