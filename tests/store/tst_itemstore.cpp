// The item store: how copies of a feed merge, what the user marks, and what becomes of the
// file when a process dies, the disk fills up, the file is damaged or a newer version wrote it.

#include "library/FeedLibrary.h"
#include "store/ItemStore.h"
#include "store/Sqlite.h"
#include "store/StoreSchema.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

#include <sys/mount.h>
#include <unistd.h>

namespace {

// Milliseconds in an hour. mergeRules moves its clock on by one hour before each merge, and
// record() dates a token's item back by whole days of DayMs.
constexpr qint64 HourMs = 60LL * 60 * 1000;
constexpr qint64 DayMs = 24 * HourMs;
// store_merger merges under this same string, so readersAndAWriterOnOneStore and
// everyMergeIsWholeOrAbsentAfterAKill read the helper's items through it; changing one without the
// other breaks those tests.
const QString Address = QStringLiteral("http://example.org/feed.xml");

// An item of a test copy: "a" is key a, "a'" the same item with a changed title, "a@3" one
// published three days before `now`.
ItemRecord record(const QString& token, qint64 now)
{
    // Capture 1 is the key (word characters only), capture 2 an optional apostrophe and capture 3
    // an optional day count after "@". For example, "c'@3" gives key c, a changed title, and a
    // date three days back; "n3'" gives key n3 with a changed title and no date.
    static const QRegularExpression shape(QStringLiteral(R"(^(\w+)('?)(?:@(\d+))?$)"));
    const QRegularExpressionMatch m = shape.match(token);
    // Q_ASSERT is compiled out when QT_NO_DEBUG is set, so in such a build a token of another
    // shape goes on with empty captures instead of stopping here.
    Q_ASSERT(m.hasMatch());
    ItemRecord r;
    r.key = m.captured(1);
    // Title and headline both get " v2" for a primed token, and listing() turns that suffix back
    // into "'". Two copies of one key differing only by the apostrophe therefore differ in their
    // title.
    r.title = r.headline = r.key + (m.captured(2).isEmpty() ? QString() : QStringLiteral(" v2"));
    r.link = QStringLiteral("http://example.org/") + r.key;
    // Each key gets its own description text, for example "<p>About b</p>", which
    // marksAndCountsSurviveAReopen reads back.
    r.description = (QStringLiteral("<p>About ") + r.key + QStringLiteral("</p>")).toUtf8();
    r.base = Address;
    // Undated tokens keep this literal text and leave publishedTime unset. "without dates, the
    // time first seen counts" depends on this.
    r.published = QStringLiteral("No Information");
    if (!m.captured(3).isEmpty()) {
        // For token "a@3" with now = N, publishedTime is N - 3 * 86400000. published then holds
        // that same moment as RFC 2822 text in UTC.
        r.publishedTime = now - m.captured(3).toLongLong() * DayMs;
        r.published =
            QDateTime::fromMSecsSinceEpoch(*r.publishedTime, Qt::UTC).toString(Qt::RFC2822Date);
    }
    // The hash is taken last, from the record as filled in. Tests that change a field afterwards
    // (big[2], big[0]) compute it again the same way.
    r.contentHash = r.computeContentHash();
    return r;
}

// The listing as the test rows write it: each key, "'" when its title changed, "*" when read.
QStringList listing(const QList<ItemRecord>& items)
{
    // Example: an item keyed a with title "a v2" that is marked read is written "a'*"; an unread,
    // unchanged b is written "b". The order of the items is kept.
    QStringList out;
    for (const ItemRecord& r : items)
        out.append(r.key +
                   (r.title.endsWith(QLatin1StringView(" v2")) ? QStringLiteral("'") : QString()) +
                   (r.read ? QStringLiteral("*") : QString()));
    return out;
}

// Splits on single spaces and skips empty parts, so "a b" and " a  b " both give records a then b.
// Every record is dated from the same now, so "@" day counts in one copy are relative to one
// moment.
QList<ItemRecord> copyOf(const QString& tokens, qint64 now)
{
    QList<ItemRecord> records;
    for (const QString& token : tokens.split(u' ', Qt::SkipEmptyParts))
        records.append(record(token, now));
    return records;
}

// Addresses of every feed still saved in the library, in library order.
// namesShareTheItemsOfTheirAddress passes them to forgetUnlessSaved after a delete.
QStringList savedAddresses(const FeedLibrary& library)
{
    QStringList addresses;
    for (const FeedStore::Entry& feed : library.feeds())
        addresses.append(library.readAddress(feed));
    return addresses;
}

// Opens its own read-write connection to the file. It returns SQLite's integrity_check text, which
// the tests compare with "ok".
QString integrityOf(const QString& path)
{
    Sqlite::Connection db = Sqlite::Connection::open(path, Sqlite::Connection::Access::ReadWrite);
    return db.textOf("PRAGMA integrity_check");
}

// A small file system of its own, for a disk that really fills up; removed afterwards.
class SmallDisk {
public:
    // Mounting needs root: for any other user the constructor returns early, m_mounted stays
    // false, and aFullDiskFailsTheMergeAndKeepsWhatItHad skips. The tmpfs is mounted over the
    // temporary directory, with a size limit of the given kilobytes.
    explicit SmallDisk(int kilobytes)
    {
        if (::geteuid() != 0)
            return;
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
        const QByteArray where = QFile::encodeName(m_dir.path());
        // mount() returns 0 on success; any failure leaves m_mounted false and the test skips
        // instead of failing.
        m_mounted = ::mount("tmpfs", where.constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDisk()
    {
        // MNT_DETACH unmounts lazily, even if something still holds the mount. This body runs
        // before m_dir is destroyed, so the tmpfs is gone before QTemporaryDir removes the
        // directory.
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }

private:
    // Declared before m_mounted and built before the constructor body runs, so m_dir.path() is
    // already valid when mount() is called.
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

} // namespace

// Each private slot is a test. A slot ending in _data fills the rows for the slot of the same name
// without the suffix, and QtTest runs that slot once per row.
class TestItemStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mergeRules_data();
    void mergeRules();
    void namesShareTheItemsOfTheirAddress_data();
    void namesShareTheItemsOfTheirAddress();
    void keysMeetHoweverTheyAreWritten_data();
    void keysMeetHoweverTheyAreWritten();
    void articlesGoWithTheirItems();
    void marksAndCountsSurviveAReopen();
    void failuresAreNotedUntilASuccess();
    void migratesAnOlderStore_data();
    void migratesAnOlderStore();
    void opensANewerStoreReadOnly();
    void setsADamagedStoreAside_data();
    void setsADamagedStoreAside();
    void aFullStoreFailsTheMergeAndKeepsWhatItHad();
    void aLargeFirstCopyLeavesTheIndexesAsTheyWere();
    void aFullDiskFailsTheMergeAndKeepsWhatItHad();
    void everyMergeIsWholeOrAbsentAfterAKill();
    void readersAndAWriterOnOneStore();
};

// A row is a list of steps, the expected listing after them, and the expected unread count for
// Address.
void TestItemStore::mergeRules_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("unread");
    // "merge TOKENS" merges a copy of the feed, an hour after the step before; "read K" and
    // "unread K" mark one item; "keep N D" sets keep-items and keep-days.
    QTest::newRow("new keys come unread, in the copy's order")
        << QStringList{"merge b a c"} << QStringList{"b", "a", "c"} << 3;
    // a is marked read, then a' brings a changed title for key a. The item shows as "a'*", so the
    // mark survives the update, and only b counts as unread.
    QTest::newRow("a changed item is updated and keeps its read state")
        << QStringList{"merge a b", "read a", "merge a' b"} << QStringList{"a'*", "b"} << 1;
    QTest::newRow("the same copy again changes nothing")
        << QStringList{"merge a b", "read b", "merge a b"} << QStringList{"a", "b*"} << 1;
    // The second copy lists only d. a, b and c stay after it, ordered newest first by date: c (3
    // days) before b (4) before a (5).
    QTest::newRow("items gone from the copy stay, after it, newest first")
        << QStringList{"merge a@5 b@4 c@3", "merge d@1"} << QStringList{"d", "c", "b", "a"} << 4;
    // c and a take the second copy's order. b, absent from that copy, follows them.
    QTest::newRow("the latest copy's order counts")
        << QStringList{"merge a b c", "merge c a"} << QStringList{"c", "a", "b"} << 3;
    // Each merge happens an hour after the one before, so d was first seen last and leads, then c,
    // b and a.
    QTest::newRow("without dates, the time first seen counts")
        << QStringList{"merge a", "merge b", "merge c", "merge d"}
        << QStringList{"d", "c", "b", "a"} << 4;
    // With keep 2 0, the expected e, d, c is e from the latest copy plus d and c, the two newest
    // of the rest. a and b are let go.
    QTest::newRow("the newest N stay when they keep more")
        << QStringList{"keep 2 0", "merge a@10 b@9 c@8 d@7", "merge e@1"}
        << QStringList{"e", "d", "c"} << 3;
    // b was dated nine days before the first merge, so it is nine days and an hour old at the
    // second merge. Only c and d fall within nine days. That keeps more than the single item of
    // keep 1, giving e, d, c.
    QTest::newRow("the last D days stay when they keep more")
        << QStringList{"keep 1 9", "merge a@10 b@9 c@8 d@7", "merge e@1"}
        << QStringList{"e", "d", "c"} << 3;
    // Both items are far older than any keep-days. Both stay because the latest copy lists them.
    QTest::newRow("every item of the latest copy stays, however old")
        << QStringList{"keep 0 0", "merge a@400 b@300", "merge a@400 b@300"}
        << QStringList{"a", "b"} << 2;
    // merge c lets a and b go under keep 0 0. When the next copy lists a again, a returns marked
    // read, so only c counts as unread.
    QTest::newRow("an item let go comes back read when an old copy lists it again")
        << QStringList{"keep 0 0", "merge a b", "merge c", "merge a c"} << QStringList{"a*", "c"}
        << 1;
    // After a is marked unread, merging the same copy again leaves the mark as set, and the unread
    // count is 2.
    QTest::newRow("... and can be marked unread again")
        << QStringList{"keep 0 0", "merge a", "merge c", "merge a c", "unread a", "merge a c"}
        << QStringList{"a", "c"} << 2;
}

// Runs a row's steps against a fresh store. The clock starts at the current time, and each merge
// gets its own "now", passed both to copyOf and to merge. settings start at StoreSettings defaults
// until a keep step sets them.
void TestItemStore::mergeRules()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);
    QFETCH(int, unread);
    TestRoot root;
    ItemStore store(root.root());
    StoreSettings settings;
    qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const QString& step : steps) {
        // The verb is the first word. rest is everything after it: a token list for merge, one key
        // for read and unread, and "N D" for keep.
        const QString verb = step.section(u' ', 0, 0);
        const QString rest = step.section(u' ', 1);
        if (verb == QLatin1StringView("merge")) {
            now += HourMs;
            // copyOf receives the same now as merge, so an "@" day count is measured from the
            // moment of this merge.
            store.merge(Address, QStringLiteral("Feed"), copyOf(rest, now), settings, now);
        } else if (verb == QLatin1StringView("read") || verb == QLatin1StringView("unread")) {
            // The key is wrapped in a one-element list; setRead takes a list of keys.
            store.setRead(Address, {rest}, verb == QLatin1StringView("read"));
        } else if (verb == QLatin1StringView("keep")) {
            // keep N D: N goes to keepItems and D to keepDays, applied by every later merge.
            settings.keepItems = rest.section(u' ', 0, 0).toInt();
            settings.keepDays = rest.section(u' ', 1, 1).toInt();
        }
    }
    // The listing must be the same with full content and with Content::Headlines, and the
    // single-feed unread count must match that feed's entry in unreadCounts().
    QCOMPARE(listing(store.items(Address)), expected);
    QCOMPARE(store.unreadCount(Address), unread);
    QCOMPARE(store.unreadCounts().value(Address), unread);
    QCOMPARE(listing(store.items(Address, ItemStore::Content::Headlines)), expected);
}

void TestItemStore::keysMeetHoweverTheyAreWritten_data()
{
    // A row holds one key, put on an item in place of its own key.
    QTest::addColumn<QString>("key");
    QTest::newRow("ASCII") << QStringLiteral("http://example.org/a");
    QTest::newRow("not ASCII after four units")
        << QStringLiteral("http://example.org/caf\u00e9/\u00fc\U0001F600");
    // 0xD800 is a high surrogate with no low surrogate after it, so this QString is not valid
    // UTF-16.
    QTest::newRow("a lone surrogate")
        << QStringLiteral("key") + QChar(0xD800) + QStringLiteral("x");
}

void TestItemStore::keysMeetHoweverTheyAreWritten()
{
    // A key merged with a whole copy and the same key looked up on its own (a mark, the item
    // shown) must meet, whatever characters it holds.
    QFETCH(QString, key);
    TestRoot root;
    ItemStore store(root.root());
    // A record from token a, dated at time 0; only its key is replaced.
    ItemRecord item = copyOf(QStringLiteral("a"), 0).first();
    item.key = key;
    // Merged with the default settings and time of merge. setRead and item() below must then find
    // the key written here.
    store.merge(Address, QStringLiteral("Feed"), {item});
    store.setRead(Address, {key}, true);
    const QList<ItemRecord> listed = store.items(Address);
    QCOMPARE(listed.size(), 1);
    QVERIFY(listed.first().read);
    // item() yields something that tests true only when the key is found.
    QVERIFY(store.item(Address, key));
}

void TestItemStore::namesShareTheItemsOfTheirAddress_data()
{
    // A row holds the library steps and whether the store still has the feed's items afterwards.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("kept");
    // "save NAME", "rename FROM TO", "delete NAME": saved feeds of the one address; a delete
    // then forgets the items unless another name still has the address.
    QTest::newRow("a rename keeps the items") << QStringList{"save One", "rename One Two"} << true;
    QTest::newRow("two names, one deleted: the items stay")
        << QStringList{"save One", "save Two", "delete One"} << true;
    QTest::newRow("two names, both deleted: the items go")
        << QStringList{"save One", "save Two", "delete One", "delete Two"} << false;
    QTest::newRow("renamed, then deleted: the items go")
        << QStringList{"save One", "rename One Two", "delete Two"} << false;
}

void TestItemStore::namesShareTheItemsOfTheirAddress()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, kept);
    TestRoot root;
    FeedLibrary library(root.root());
    // The library folder is created before any feed is saved into it.
    library.ensureFolder();
    ItemStore store(root.root());
    store.merge(Address, QStringLiteral("Feed"), copyOf(QStringLiteral("a b"), 0));
    store.setRead(Address, {QStringLiteral("a")}, true);
    // The user's switch and a kept article go the same way as the items.
    store.setWholeArticle(Address, true);
    QVERIFY(store.keepArticle(Address, QStringLiteral("a"), {"A", "", "<p>Whole a</p>", Address}));
    for (const QString& step : steps) {
        const QStringList words = step.split(u' ');
        if (words[0] == QLatin1StringView("save")) {
            library.saveFeed(words[1], Address);
        } else if (words[0] == QLatin1StringView("rename")) {
            library.renameFeed(FeedStore::Entry::named(words[1]), words[2]);
        } else {
            // The address is read before deleteFeed removes the entry. savedAddresses is taken
            // after the delete, so it lists only the names still saved.
            const FeedStore::Entry feed = FeedStore::Entry::named(words[1]);
            const QString address = library.readAddress(feed);
            library.deleteFeed(feed);
            store.forgetUnlessSaved(address, savedAddresses(library));
        }
    }
    // kept decides all four checks: the feed, its items with a's read mark, the switch, and a's
    // article.
    QCOMPARE(store.hasFeed(Address), kept);
    QCOMPARE(listing(store.items(Address)), kept ? QStringList({"a*", "b"}) : QStringList());
    QCOMPARE(store.wholeArticle(Address), kept);
    QCOMPARE(store.article(Address, QStringLiteral("a")).has_value(), kept);
}

void TestItemStore::articlesGoWithTheirItems()
{
    TestRoot root;
    const QString other = QStringLiteral("https://example.net/other.rss");
    // The article to keep, as four strings; the same value is compared after the reopen.
    const Article article{"Whole a", "By someone", "<p>The whole of a</p>",
                          "http://example.org/a?page=all"};
    {
        ItemStore store(root.root());
        // Time 0 and default settings. addedKeys lists the new keys in the copy's order.
        const ItemStore::MergeSummary first =
            store.merge(Address, QStringLiteral("Feed"), copyOf(QStringLiteral("a b c"), 0), {}, 0);
        QCOMPARE(first.addedKeys, (QStringList{"a", "b", "c"}));
        QVERIFY(store.keepArticle(Address, QStringLiteral("a"), article));
        QVERIFY(store.keepArticle(Address, QStringLiteral("b"), article));
        // Not an item of that feed: nothing is kept.
        QVERIFY(!store.keepArticle(other, QStringLiteral("a"), article));
        QVERIFY(!store.keepArticle(Address, QStringLiteral("zzz"), article));
        // The switch is set for an address with no items. After the reopen, wholeArticleFeeds()
        // still lists it.
        store.setWholeArticle(other, true);
        QVERIFY(!store.hasFeed(QStringLiteral("https://example.net/never")));
    }
    // The first store was destroyed at the closing brace, so everything below is read back from
    // the file.
    ItemStore store(root.root());
    QCOMPARE(store.article(Address, QStringLiteral("a")), article);
    QVERIFY(!store.article(Address, QStringLiteral("c")));
    // Only keys that are items of the feed and lack an article come back, in the order given. a
    // and b have articles and zzz is no item, leaving c.
    QCOMPARE(store.withoutArticle(Address, {"c", "a", "zzz", "b"}), QStringList{"c"});
    QCOMPARE(store.wholeArticleFeeds(), QStringList{other});
    QVERIFY(!store.wholeArticle(Address));

    // A changed item keeps its article; one that is let go takes it along, and comes back
    // without it. The newer copy's new keys are told.
    const ItemStore::MergeSummary second =
        store.merge(Address, QStringLiteral("Feed"), copyOf(QStringLiteral("a' d"), 0),
                    StoreSettings{0, 0}, 10 * DayMs);
    QCOMPARE(second.addedKeys, QStringList{"d"});
    QCOMPARE(second.letGo, 2);
    QCOMPARE(store.article(Address, QStringLiteral("a")), article);
    QVERIFY(!store.article(Address, QStringLiteral("b")));
    Sqlite::Connection db =
        Sqlite::Connection::open(root.root().itemStoreFile(), Sqlite::Connection::Access::ReadOnly);
    // Counts rows directly in the file: only a's article is left.
    QCOMPARE(db.integerOf("SELECT count(*) FROM articles"), 1);
    // b returns as an item, but its article does not come back with it.
    store.merge(Address, QStringLiteral("Feed"), copyOf(QStringLiteral("a b d"), 0),
                StoreSettings{0, 0}, 10 * DayMs);
    QVERIFY(!store.article(Address, QStringLiteral("b")));
    // The same read-only connection, queried again, finds no article left once the feed is
    // forgotten.
    store.forgetFeed(Address);
    QCOMPARE(db.integerOf("SELECT count(*) FROM articles"), 0);
}

void TestItemStore::marksAndCountsSurviveAReopen()
{
    TestRoot root;
    const QString other = QStringLiteral("https://example.net/other.rss");
    {
        ItemStore store(root.root(), ItemStore::Check::Whole);
        store.merge(Address, QStringLiteral("Harbour News"), copyOf(QStringLiteral("a b c"), 0));
        store.merge(other, QStringLiteral("Other"), copyOf(QStringLiteral("x y"), 0));
        store.setRead(Address, {QStringLiteral("a"), QStringLiteral("c")}, true);
        // markAllRead returns how many items it marked: x and y.
        QCOMPARE(store.markAllRead(other), 2);
    }
    ItemStore store(root.root(), ItemStore::Check::Whole);
    QVERIFY(store.setAsidePath().isEmpty());
    QCOMPARE(listing(store.items(Address)), (QStringList{"a*", "b", "c*"}));
    // A feed with nothing unread still has an entry, with 0.
    QCOMPARE(store.unreadCounts(), (QHash<QString, int>{{Address, 1}, {other, 0}}));
    QCOMPARE(store.title(Address), QStringLiteral("Harbour News"));
    QCOMPARE(store.item(Address, QStringLiteral("b"))->description,
             QStringLiteral("<p>About b</p>"));
    QVERIFY(!store.item(Address, QStringLiteral("nothing")));
    // With no address, every feed is marked read. Only b was still unread, so the result is 1.
    QCOMPARE(store.markAllRead(), 1);
    QCOMPARE(store.unreadCount(Address), 0);
    // The addresses come back in the order of their first merge above.
    QCOMPARE(store.addresses(), (QStringList{Address, other}));
}

void TestItemStore::failuresAreNotedUntilASuccess()
{
    TestRoot root;
    ItemStore store(root.root());
    // Explicit times. failingSince keeps the first failure (1000), while lastError takes the
    // latest message.
    store.recordFailure(Address, QStringLiteral("the server answered 404 Not Found"), 1000);
    store.recordFailure(Address, QStringLiteral("the connection was refused"), 2000);
    ItemStore::FeedStatus status = store.status(Address);
    QCOMPARE(status.failingSince, 1000);
    QCOMPARE(status.lastError, QStringLiteral("the connection was refused"));
    QCOMPARE(status.lastSuccess, 0);
    // Failures alone create no items.
    QVERIFY(store.items(Address).isEmpty());
    // A successful merge at 3000 clears failingSince and lastError and sets lastSuccess.
    store.merge(Address, QStringLiteral("Feed"), copyOf(QStringLiteral("a"), 0), {}, 3000);
    status = store.status(Address);
    QCOMPARE(status.failingSince, 0);
    QCOMPARE(status.lastError, QString());
    QCOMPARE(status.lastSuccess, 3000);
}

void TestItemStore::migratesAnOlderStore_data()
{
    QTest::addColumn<int>("version");
    // One row for each version from 1 up to, but not including, StoreSchema::CurrentVersion.
    for (int version = 1; version < StoreSchema::CurrentVersion; ++version)
        QTest::addRow("version %d", version) << version;
}

void TestItemStore::migratesAnOlderStore()
{
    // A store of an older version, with a feed, an item and a mark, comes up to the current
    // version with all three, its steps run in order.
    QFETCH(int, version);
    TestRoot root;
    {
        Sqlite::Connection db = Sqlite::Connection::open(root.root().itemStoreFile(),
                                                         Sqlite::Connection::Access::ReadWrite);
        // Runs the migration steps from 0 up to version only, so the file has that version's
        // schema for the inserts below.
        StoreSchema::migrate(db, 0, version);
        // Keyed by its link, as the store keys an item without a guid.
        const QByteArray key = QByteArray::number(qFromBigEndian<qint64>(
            QCryptographicHash::hash("http://example.org/old", QCryptographicHash::Sha1)
                .constData()));
        db.exec(QByteArray("INSERT INTO feeds (id, address, title) VALUES "
                           "(1, 'http://example.org/feed.xml', 'Old');"
                           "INSERT INTO items (id, feed, key, hash, read, seen, title, link, "
                           "description, date) VALUES (4294967297, 1, " +
                           key + ", 0, 1, 0, 'Old item', 'http://example.org/old', 'd', 'x');")
                    .constData());
        // user_version confirms the file was left at the older version.
        QCOMPARE(db.integerOf("PRAGMA user_version"), version);
    }
    // Opening the store runs the remaining steps. Afterwards the store must be writable and still
    // hold the feed, the item and its read mark.
    ItemStore store(root.root(), ItemStore::Check::Whole);
    QVERIFY(!store.isReadOnly());
    QCOMPARE(store.items(Address).size(), 1);
    QVERIFY(store.items(Address).first().read);
    // A write after migration, read back through status().
    store.recordFailure(Address, QStringLiteral("why"));
    QCOMPARE(store.status(Address).lastError, QStringLiteral("why"));
    Sqlite::Connection db =
        Sqlite::Connection::open(root.root().itemStoreFile(), Sqlite::Connection::Access::ReadOnly);
    QCOMPARE(db.integerOf("PRAGMA user_version"), StoreSchema::CurrentVersion);
    // Each of the five named feeds columns must exist after migration; group_concat lists those
    // found.
    QCOMPARE(db.textOf("SELECT group_concat(name) FROM pragma_table_info('feeds') WHERE name "
                       "IN ('etag', 'last_modified', 'next_due', 'refresh_notes', "
                       "'whole_article')"),
             QStringLiteral("etag,last_modified,next_due,refresh_notes,whole_article"));
    // The old item takes an article, and the old feed its switch, off by default.
    QVERIFY(!store.wholeArticle(Address));
    store.setWholeArticle(Address, true);
    QVERIFY(store.wholeArticle(Address));
    // The item's key is its link, as inserted above, so keepArticle finds it by that string.
    QVERIFY(store.keepArticle(Address, QStringLiteral("http://example.org/old"),
                              {"Old", "", "<p>Old, whole</p>", "http://example.org/old"}));
    QCOMPARE(store.article(Address, QStringLiteral("http://example.org/old"))->content,
             QStringLiteral("<p>Old, whole</p>"));
}

void TestItemStore::opensANewerStoreReadOnly()
{
    TestRoot root;
    {
        ItemStore store(root.root());
        store.merge(Address, QStringLiteral("Feed"), copyOf(QStringLiteral("a"), 0));
        Sqlite::Connection db = Sqlite::Connection::open(root.root().itemStoreFile(),
                                                         Sqlite::Connection::Access::ReadWrite);
        // Raises the file's version above what the store expects, while the store above is still
        // open.
        db.exec("PRAGMA user_version = 99");
    }
    ItemStore store(root.root(), ItemStore::Check::Whole);
    // The items remain readable. Every change throws OperationFailed, whose why() is the same text
    // as readOnlyReason().
    QVERIFY(store.isReadOnly());
    QVERIFY(store.readOnlyReason().contains(QLatin1StringView("newer version")));
    QCOMPARE(listing(store.items(Address)), QStringList{"a"});
    try {
        store.setRead(Address, {QStringLiteral("a")}, true);
        QFAIL("a newer store was changed");
    } catch (const OperationFailed& failure) {
        QCOMPARE(failure.why(), store.readOnlyReason());
    }
    // Even an empty merge throws.
    QVERIFY_THROWS_EXCEPTION(OperationFailed, store.merge(Address, {}, {}));
    Sqlite::Connection db =
        Sqlite::Connection::open(root.root().itemStoreFile(), Sqlite::Connection::Access::ReadOnly);
    // The store left the newer version number in place.
    QCOMPARE(db.integerOf("PRAGMA user_version"), 99);
}

void TestItemStore::setsADamagedStoreAside_data()
{
    QTest::addColumn<QString>("damage");
    // Three kinds of damage: a file that is not a database, a database cut to half its size, and
    // overwritten bytes in the middle.
    QTest::newRow("no database at all") << "text";
    QTest::newRow("a database cut short") << "cut";
    QTest::newRow("pages overwritten") << "overwritten";
}

void TestItemStore::setsADamagedStoreAside()
{
    QFETCH(QString, damage);
    TestRoot root;
    // The feed folder is written and its state saved before the damage, to show that setting the
    // store aside leaves the library alone.
    root.writeFeedFolder({"Harbour News=http://example.org/feed.xml\r\n"});
    const QStringList feedsBefore = root.feedFolderState();
    const QString path = root.root().itemStoreFile();
    if (damage == QLatin1StringView("text")) {
        // Written by name into the root, which relies on "items.sqlite" being the file that
        // itemStoreFile() names.
        root.write(QStringLiteral("items.sqlite"), "These are not the items you are looking for.");
    } else {
        {
            ItemStore store(root.root());
            QList<ItemRecord> many;
            // 300 items give the file enough pages that cutting or overwriting lands inside data.
            for (int i = 0; i < 300; ++i)
                many.append(record(QStringLiteral("k%1").arg(i), 0));
            store.merge(Address, QStringLiteral("Feed"), many);
            Sqlite::Connection db =
                Sqlite::Connection::open(path, Sqlite::Connection::Access::ReadWrite);
            // A TRUNCATE checkpoint copies the write-ahead log into the main file and empties the
            // log, so the damage below hits the data itself.
            db.textOf("PRAGMA wal_checkpoint(TRUNCATE)");
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        if (damage == QLatin1StringView("cut")) {
            QVERIFY(file.resize(file.size() / 2));
        } else {
            // Offsets counted in 4096-byte blocks: three blocks of 0x5a bytes written from byte
            // 8192 on.
            file.seek(4096 * 2);
            file.write(QByteArray(4096 * 3, '\x5a'));
        }
    }
    // The damaged bytes are read before the store opens, so the set-aside copy can be compared
    // with them byte for byte.
    const QByteArray damaged = readFile(path);

    ItemStore store(root.root(), ItemStore::Check::Whole);
    QVERIFY(!store.setAsidePath().isEmpty());
    // The set-aside file sits beside the store, and its name starts with the store's path plus
    // ".damaged-".
    QVERIFY2(store.setAsidePath().startsWith(path + QStringLiteral(".damaged-")),
             qPrintable(store.setAsidePath()));
    QCOMPARE(readFile(store.setAsidePath()), damaged);
    QCOMPARE(root.feedFolderState(), feedsBefore);
    QVERIFY(store.items(Address).isEmpty());
    store.merge(Address, QStringLiteral("Feed"), copyOf(QStringLiteral("a"), 0));
    // After a merge, the new file at the same path passes SQLite's check.
    QCOMPARE(integrityOf(path), QStringLiteral("ok"));

    // Said once: the next opening finds a sound store.
    ItemStore again(root.root(), ItemStore::Check::Whole);
    QVERIFY(again.setAsidePath().isEmpty());
    QCOMPARE(listing(again.items(Address)), QStringList{"a"});
}

// A store with a and b, a marked read, is limited to two pages more than it has. It then gets a
// copy that changes a, adds c with 100000 bytes, and adds 200 more items.
void TestItemStore::aFullStoreFailsTheMergeAndKeepsWhatItHad()
{
    // SQLite's page limit fills the store as a full disk does, on any machine and for any
    // user: the merge fails with the words for a full disk and takes nothing of the copy.
    TestRoot root;
    ItemStore store(root.root());
    store.merge(Address, QStringLiteral("Feed"), copyOf(QStringLiteral("a b"), 0));
    store.setRead(Address, {QStringLiteral("a")}, true);
    const QStringList before = listing(store.items(Address));
    Sqlite::Connection probe =
        Sqlite::Connection::open(root.root().itemStoreFile(), Sqlite::Connection::Access::ReadOnly);
    // The limit counts pages, taken from a separate read-only connection.
    store.limitPages(int(probe.integerOf("PRAGMA page_count")) + 2);

    QList<ItemRecord> big = copyOf(QStringLiteral("a' b c"), 0);
    for (int i = 0; i < 200; ++i)
        big.append(record(QStringLiteral("n%1").arg(i), 0));
    // big[2] is c. Its hash is computed again after the description grows.
    big[2].description = QByteArray(100000, 'z');
    big[2].contentHash = big[2].computeContentHash();
    try {
        store.merge(Address, QStringLiteral("Feed"), big);
        QFAIL("the merge went through");
    } catch (const OperationFailed& failure) {
        // Only the end of the message is fixed: ": the disk is full".
        QVERIFY2(failure.why().endsWith(QLatin1StringView(": the disk is full")),
                 qPrintable(failure.why()));
    }
    // Nothing of the failed copy shows, not even a's new title.
    QCOMPARE(listing(store.items(Address)), before);
    QCOMPARE(integrityOf(root.root().itemStoreFile()), QStringLiteral("ok"));
    // Room again: the same copy goes in whole.
    store.limitPages(1 << 30);
    store.merge(Address, QStringLiteral("Feed"), big);
    // 203 items: a, b and c plus the 200 n items.
    QCOMPARE(store.items(Address).size(), 203);
}

void TestItemStore::aLargeFirstCopyLeavesTheIndexesAsTheyWere()
{
    // A first copy of many items is merged with the items' indexes set aside and made again:
    // whether the merge fails (a full store) or goes through, the indexes are those of the
    // store's schema, and what they find (by key, by unread mark) is right for every feed.
    TestRoot root;
    // other gets two items and one mark first, so the checks below show that the large merge
    // leaves another feed's index entries right.
    const QString path = root.root().itemStoreFile();
    const QString other = QStringLiteral("http://example.org/other.xml");
    ItemStore store(root.root());
    store.merge(other, QStringLiteral("Other"), copyOf(QStringLiteral("a b"), 0));
    store.setRead(other, {QStringLiteral("a")}, true);
    // Reads the name and SQL of each index on items, sorted by name and joined into one string.
    // Any change to an index's definition changes the text.
    const auto indexes = [&] {
        Sqlite::Connection db =
            Sqlite::Connection::open(path, Sqlite::Connection::Access::ReadOnly);
        return db.textOf("SELECT group_concat(name || ': ' || sql, ' | ') FROM (SELECT name, sql "
                         "FROM sqlite_master WHERE type = 'index' AND tbl_name = 'items' "
                         "ORDER BY name)");
    };
    const QString before = indexes();
    QVERIFY(before.contains(QLatin1StringView("items_by_key")));
    QVERIFY(before.contains(QLatin1StringView("items_unread")));

    QList<ItemRecord> large;
    // 1500 items with keys n0 to n1499, all undated.
    for (int i = 0; i < 1500; ++i)
        large.append(record(QStringLiteral("n%1").arg(i), 0));
    {
        Sqlite::Connection probe =
            Sqlite::Connection::open(path, Sqlite::Connection::Access::ReadOnly);
        store.limitPages(int(probe.integerOf("PRAGMA page_count")) + 2);
    }
    // The first large copy fails under the page limit. The indexes must match the text read
    // before, and no feed of Address exists.
    QVERIFY_THROWS_EXCEPTION(OperationFailed, store.merge(Address, QStringLiteral("Feed"), large));
    QCOMPARE(indexes(), before);
    QVERIFY(!store.hasFeed(Address));
    QCOMPARE(integrityOf(path), QStringLiteral("ok"));

    store.limitPages(1 << 30);
    const ItemStore::MergeSummary merged = store.merge(Address, QStringLiteral("Feed"), large);
    // With the limit lifted, all 1500 are added and the indexes are again as before.
    QCOMPARE(merged.added, 1500);
    QCOMPARE(indexes(), before);
    QCOMPARE(integrityOf(path), QStringLiteral("ok"));
    store.setRead(Address, {QStringLiteral("n700")}, true);
    // One mark on n700 leaves 1499 unread. other still has 1, so its items were not disturbed.
    QCOMPARE(store.unreadCounts(), (QHash<QString, int>{{Address, 1499}, {other, 1}}));
    QVERIFY(store.item(Address, QStringLiteral("n700"))->read);
    QCOMPARE(store.item(Address, QStringLiteral("n1499"))->link,
             QStringLiteral("http://example.org/n1499"));
    QCOMPARE(listing(store.items(other)), (QStringList{"a*", "b"}));
    const QList<ItemRecord> listed = store.items(Address, ItemStore::Content::Headlines);
    QCOMPARE(listed.size(), 1500);
    // The listing keeps the copy's order, from n0 to n1499.
    QCOMPARE(listed.first().key, QStringLiteral("n0"));
    QCOMPARE(listed.last().key, QStringLiteral("n1499"));
    // The next copy finds the items by their keys: nothing new, one changed.
    large[3] = record(QStringLiteral("n3'"), 0);
    const ItemStore::MergeSummary again = store.merge(Address, QStringLiteral("Feed"), large);
    QCOMPARE(again.added, 0);
    QCOMPARE(again.changed, 1);
}

void TestItemStore::aFullDiskFailsTheMergeAndKeepsWhatItHad()
{
    // The same on a small file system of its own, filled up to the last block.
    SmallDisk disk(512);
    if (!disk.mounted())
        QSKIP("mounting a small file system takes root and a system that allows it");
    const DataRoot root(disk.path() + QStringLiteral("/root"));
    ItemStore store(root);
    store.merge(Address, QStringLiteral("Feed"), copyOf(QStringLiteral("a b"), 0));
    store.setRead(Address, {QStringLiteral("b")}, true);
    const QStringList before = listing(store.items(Address));
    {
        QFile filler(disk.path() + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        // Writes 4096-byte blocks until a short write or a failed flush shows that the disk is
        // full.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    QList<ItemRecord> big = copyOf(QStringLiteral("c"), 0);
    // One new item with 300000 bytes of description, which cannot fit on the full disk.
    big[0].description = QByteArray(300000, 'z');
    big[0].contentHash = big[0].computeContentHash();
    QVERIFY_THROWS_EXCEPTION(OperationFailed, store.merge(Address, QStringLiteral("Feed"), big));
    QCOMPARE(listing(store.items(Address)), before);
    // The filler is removed, giving room again, before the integrity check and the second merge.
    QFile::remove(disk.path() + QStringLiteral("/filler"));
    QCOMPARE(integrityOf(root.itemStoreFile()), QStringLiteral("ok"));
    store.merge(Address, QStringLiteral("Feed"), big);
    // c, new in the latest copy, leads. a and b follow, with b's read mark kept.
    QCOMPARE(listing(store.items(Address)), (QStringList{"c", "b*", "a"}));
}

void TestItemStore::everyMergeIsWholeOrAbsentAfterAKill()
{
    // A process merging 100 copies is killed at three moments; each time the store passes
    // SQLite's integrity check and holds the copies it said were in, each with all its items,
    // and of the copy it was working on all items or none.
    for (int round = 0; round < 3; ++round) {
        TestRoot root;
        QProcess merger;
        // STORE_MERGER names the helper program. It gets the root directory and 100 copies, and
        // prints each copy's number once that copy is merged.
        merger.start(QStringLiteral(STORE_MERGER), {root.root().root(), QStringLiteral("100")});
        QVERIFY(merger.waitForStarted());
        // bounded(3, 60) picks 3 to 59, so the kill comes after at least three confirmed merges.
        const int killAfter = QRandomGenerator::global()->bounded(3, 60);
        QByteArray said;
        // Waits up to 200 ms at a time for output. The loop stops once enough lines have come or
        // the helper has ended.
        while (said.count('\n') < killAfter && merger.state() == QProcess::Running) {
            QSignalSpy output(&merger, &QProcess::readyReadStandardOutput);
            output.wait(200);
            said += merger.readAllStandardOutput();
        }
        // The helper must still be running, or the kill would not land in the middle of a merge.
        QCOMPARE(merger.state(), QProcess::Running);
        merger.kill(); // SIGKILL, in the middle of whatever it does
        QVERIFY(merger.waitForFinished());
        said += merger.readAllStandardOutput();
        // Every line counted is a copy the helper reported done, including lines read after the
        // kill.
        const int confirmed = int(said.count('\n'));

        QCOMPARE(integrityOf(root.root().itemStoreFile()), QStringLiteral("ok"));
        ItemStore store(root.root(), ItemStore::Check::Whole);
        QVERIFY(store.setAsidePath().isEmpty());
        QHash<int, int> itemsOfCopy;
        for (const ItemRecord& r : store.items(QStringLiteral("http://example.org/feed.xml")))
            ++itemsOfCopy[r.key.section(u'-', 0, 0).toInt()];
        const int copies = int(itemsOfCopy.size());
        // The store may hold one copy more than was confirmed: that copy went in, but its line was
        // not printed before the kill.
        QVERIFY2(
            copies >= confirmed && copies <= confirmed + 1,
            qPrintable(QStringLiteral("%1 copies in, %2 confirmed").arg(copies).arg(confirmed)));
        // Copies are numbered from 0. Checking each number below the count finds a missing copy as
        // well as a partial one.
        for (int copy = 0; copy < copies; ++copy)
            QCOMPARE(itemsOfCopy.value(copy), 10);
    }
}

void TestItemStore::readersAndAWriterOnOneStore()
{
    // A writer in another process and this one's reads and marks at the same moment: nobody
    // is told the store is locked, and the reads never see half a merge.
    TestRoot root;
    ItemStore store(root.root());
    store.merge(QStringLiteral("http://example.org/mine.xml"), QStringLiteral("Mine"),
                copyOf(QStringLiteral("m"), 0));
    QProcess merger;
    // 300 merges of ten items each, 3000 in all.
    merger.start(QStringLiteral(STORE_MERGER), {root.root().root(), QStringLiteral("300")});
    QVERIFY(merger.waitForStarted());
    int rounds = 0;
    while (merger.state() != QProcess::NotRunning) {
        // Ten items per copy, so a count that is not a multiple of ten would show a partly visible
        // merge.
        const qsizetype seen = store.items(Address, ItemStore::Content::Headlines).size();
        QCOMPARE(seen % 10, 0);
        // Alternately marks and unmarks m of another feed, so this process writes while the helper
        // writes.
        store.setRead(QStringLiteral("http://example.org/mine.xml"), {QStringLiteral("m")},
                      rounds % 2 == 0);
        store.unreadCounts();
        ++rounds;
        // A zero timeout never blocks; it lets QProcess update its state so the loop can end.
        merger.waitForFinished(0);
    }
    QCOMPARE(merger.exitStatus(), QProcess::NormalExit);
    QCOMPARE(merger.exitCode(), 0);
    // All 300 copies must be in once the helper exits normally with code 0.
    QCOMPARE(store.items(Address).size(), 3000);
    qInfo("%d rounds of reads and marks beside the merges", rounds);
}

QTEST_GUILESS_MAIN(TestItemStore)
#include "tst_itemstore.moc"
