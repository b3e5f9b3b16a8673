// What feeds and servers hint about how often to ask: the feed's own elements, Cache-Control
// and Retry-After.

#include "core/XmlDocument.h"
#include "reader/FeedDocument.h"
#include "refresh/HttpHints.h"
#include "reader/FeedHints.h"

#include <QtTest>

using namespace std::chrono_literals;

// Checks the three sources of refresh hints. FeedHints::fromDocument reads a parsed XmlDocument
// into an interval, skip hours and skip days. The same XML also goes through FeedDocument::read,
// whose hints() must equal that result, so the two readers cannot drift apart. HttpHints::maxAge
// turns a Cache-Control value into an optional number of seconds. HttpHints::retryAfter turns a
// Retry-After value into an optional absolute time, measured from a given now. Each _data slot
// adds one row per case, and the slot of the same name fetches the row's columns and compares
// them.
class TestRefreshHints : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fromDocument_data();
    void fromDocument();
    void maxAge_data();
    void maxAge();
    void retryAfter_data();
    void retryAfter();
};

void TestRefreshHints::fromDocument_data()
{
    QTest::addColumn<QByteArray>("xml");
    // Zero means the feed gives no interval. The lists hold hours 0 to 23 and days with Monday as
    // 1 and Sunday as 7, sorted and without duplicates, as the skip rows show.
    QTest::addColumn<qint64>("interval"); // seconds
    QTest::addColumn<QList<int>>("skipHours");
    QTest::addColumn<QList<int>>("skipDays");

    // Declares the sy prefix on the root element; the unprefixed updatePeriod row shows that only
    // the namespaced elements count.
    const QByteArray sy = R"( xmlns:sy="http://purl.org/rss/1.0/modules/syndication/")";
    // Wraps channel content in an RSS 2.0 document with one item, so rows differ only in their
    // channel hints.
    const auto rss = [&](const QByteArray& channel) {
        return "<rss version=\"2.0\"" + sy + "><channel><title>T</title>" + channel
               + "<item><title>a</title></item></channel></rss>";
    };
    QTest::newRow("nothing") << rss("") << qint64(0) << QList<int>{} << QList<int>{};
    QTest::newRow("ttl in minutes") << rss("<ttl>90</ttl>") << qint64(90 * 60) << QList<int>{}
                                    << QList<int>{};
    QTest::newRow("ttl not a number") << rss("<ttl>soon</ttl>") << qint64(0) << QList<int>{}
                                      << QList<int>{};
    QTest::newRow("ttl negative") << rss("<ttl>-5</ttl>") << qint64(0) << QList<int>{}
                                  << QList<int>{};
    // The period divided by the frequency: 3600 s / 2 = 1800 s.
    QTest::newRow("sy hourly twice")
        << rss("<sy:updatePeriod>hourly</sy:updatePeriod><sy:updateFrequency>2</sy:updateFrequency>")
        << qint64(30 * 60) << QList<int>{} << QList<int>{};
    // With no period a day is assumed: 86400 s / 4 = 21600 s.
    QTest::newRow("sy frequency alone is per day")
        << rss("<sy:updateFrequency>4</sy:updateFrequency>") << qint64(6 * 3600) << QList<int>{}
        << QList<int>{};
    // The period is trimmed and matched case-insensitively, and a frequency of 0 counts as 1,
    // giving 7 × 86400 s.
    QTest::newRow("sy weekly, frequency zero ignored")
        << rss("<sy:updatePeriod> Weekly </sy:updatePeriod><sy:updateFrequency>0</sy:updateFrequency>")
        << qint64(7 * 24 * 3600) << QList<int>{} << QList<int>{};
    // The ttl of 180 min, which is 10800 s, beats the sy hour of 3600 s.
    QTest::newRow("the longer of ttl and sy")
        << rss("<ttl>180</ttl><sy:updatePeriod>hourly</sy:updatePeriod>") << qint64(180 * 60)
        << QList<int>{} << QList<int>{};
    QTest::newRow("sy element without its namespace is not sy")
        << rss("<updatePeriod>weekly</updatePeriod>") << qint64(0) << QList<int>{}
        << QList<int>{};
    // 23 stays and 24 becomes 0. The non-number and 25 are dropped, and the second 7 is a
    // duplicate, so the sorted result is 0, 7, 23.
    QTest::newRow("skip hours, 24 is midnight, junk dropped")
        << rss("<skipHours><hour>23</hour><hour>24</hour><hour>7</hour><hour>x</hour>"
               "<hour>25</hour><hour>7</hour></skipHours>")
        << qint64(0) << QList<int>{0, 7, 23} << QList<int>{};
    // Day names match case-insensitively: Saturday is 6 and Sunday 7, and an unknown name is
    // dropped.
    QTest::newRow("skip days")
        << rss("<skipDays><day>Sunday</day><day>saturday</day><day>Caturday</day></skipDays>")
        << qint64(0) << QList<int>{} << QList<int>{6, 7};
    // Daily with frequency 3 gives 86400 s / 3 = 28800 s, the same in an RSS 1.0 channel.
    QTest::newRow("RSS 1.0 channel")
        << QByteArray(R"(<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#")"
                      R"( xmlns="http://purl.org/rss/1.0/")" + sy
                      + R"(><channel rdf:about="x"><title>T</title>)"
                        "<sy:updatePeriod>daily</sy:updatePeriod>"
                        "<sy:updateFrequency>3</sy:updateFrequency></channel></rdf:RDF>")
        << qint64(8 * 3600) << QList<int>{} << QList<int>{};
    // Hourly with no frequency gives one read per hour, in an Atom feed as in RSS.
    QTest::newRow("Atom feed with sy")
        << QByteArray(R"(<feed xmlns="http://www.w3.org/2005/Atom")" + sy
                      + "><title>T</title><sy:updatePeriod>hourly</sy:updatePeriod></feed>")
        << qint64(3600) << QList<int>{} << QList<int>{};
    // The reader takes the hints as the parse goes; these show where that could go astray.
    QTest::newRow("after the items")
        << QByteArray("<rss><channel><title>T</title><item><title>a</title></item>"
                      "<item><title>b</title></item><ttl>60</ttl><skipDays><day>Monday</day>"
                      "</skipDays></channel></rss>")
        << qint64(3600) << QList<int>{} << QList<int>{1};
    // Only the first channel counts; a ttl in a second channel is not read.
    QTest::newRow("only the first channel's")
        << QByteArray("<rss><channel><title>A</title></channel><channel><ttl>60</ttl>"
                      "<item><title>a</title></item></channel></rss>")
        << qint64(0) << QList<int>{} << QList<int>{};
    // The ttl arrives through an internal entity's expansion, and both readers must see it.
    QTest::newRow("in an entity")
        << QByteArray("<!DOCTYPE rss [<!ENTITY hints \"<ttl>60</ttl>\">]>"
                      "<rss><channel><title>T</title>&hints;<item><title>a</title></item>"
                      "</channel></rss>")
        << qint64(3600) << QList<int>{} << QList<int>{};
}

void TestRefreshHints::fromDocument()
{
    QFETCH(QByteArray, xml);
    QFETCH(qint64, interval);
    QFETCH(QList<int>, skipHours);
    QFETCH(QList<int>, skipDays);
    // The XML must parse; on failure the message shown is the parser's error.
    const Result<XmlDocument> document = XmlDocument::parse(xml);
    QVERIFY2(document.ok(), qPrintable(document.error()));
    const FeedHints hints = FeedHints::fromDocument(*document);
    QCOMPARE(hints.interval.count(), interval);
    QCOMPARE(hints.skipHours, skipHours);
    QCOMPARE(hints.skipDays, skipDays);
    // The reader's own reading, which meets them as the parse goes, finds the same.
    const Result<FeedDocument> feed = FeedDocument::read(xml, QStringLiteral("http://x/"));
    QVERIFY2(feed.ok(), qPrintable(feed.error()));
    QCOMPARE(feed->hints(), hints);
}

void TestRefreshHints::maxAge_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<qint64>("seconds"); // -1: none
    QTest::newRow("max-age") << "max-age=600" << qint64(600);
    // Directive names match case-insensitively, and spaces around commas and the equals sign are
    // ignored.
    QTest::newRow("among others, spaces") << "public,  MAX-AGE = 300 , must-revalidate"
                                          << qint64(300);
    QTest::newRow("quoted") << "max-age=\"120\"" << qint64(120);
    QTest::newRow("zero") << "max-age=0" << qint64(0);
    // no-cache or no-store anywhere in the value gives no age, whether it comes before or after
    // max-age.
    QTest::newRow("no-cache wins") << "max-age=600, no-cache" << qint64(-1);
    QTest::newRow("no-store wins") << "no-store, max-age=600" << qint64(-1);
    // Only max-age is read, so s-maxage alone gives none.
    QTest::newRow("s-maxage is for caches") << "s-maxage=600" << qint64(-1);
    QTest::newRow("not a number") << "max-age=soon" << qint64(-1);
    QTest::newRow("empty") << "" << qint64(-1);
}

void TestRefreshHints::maxAge()
{
    QFETCH(QString, header);
    QFETCH(qint64, seconds);
    const std::optional<std::chrono::seconds> age = HttpHints::maxAge(header);
    // A missing age becomes -1 to match the column's sentinel.
    QCOMPARE(age ? age->count() : -1, seconds);
}

void TestRefreshHints::retryAfter_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QDateTime>("expected"); // invalid: none
    // Must equal the now in retryAfter(), since the expected times are built from it.
    const QDateTime now(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
    const QDateTime nov6(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC);
    QTest::newRow("seconds") << "120" << now.addSecs(120);
    QTest::newRow("seconds with spaces") << " 3600 " << now.addSecs(3600);
    QTest::newRow("zero") << "0" << now;
    // The three HTTP date forms all give the same instant. A date in the past is returned as is,
    // not moved up to now.
    QTest::newRow("IMF-fixdate") << "Sun, 06 Nov 1994 08:49:37 GMT" << nov6;
    QTest::newRow("RFC 850") << "Sunday, 06-Nov-94 08:49:37 GMT" << nov6;
    QTest::newRow("asctime") << "Sun Nov  6 08:49:37 1994" << nov6;
    QTest::newRow("future date")
        << "Fri, 01 Mar 2024 12:30:00 GMT" << QDateTime(QDate(2024, 3, 1), QTime(12, 30), Qt::UTC);
    // A negative delay, a day that does not exist and a date without its time all give no result.
    QTest::newRow("negative") << "-5" << QDateTime();
    QTest::newRow("words") << "in a while" << QDateTime();
    QTest::newRow("no such day") << "Thu, 31 Feb 1994 08:49:37 GMT" << QDateTime();
    QTest::newRow("no time") << "Sun, 06 Nov 1994 GMT" << QDateTime();
    QTest::newRow("empty") << "" << QDateTime();
}

void TestRefreshHints::retryAfter()
{
    QFETCH(QString, header);
    QFETCH(QDateTime, expected);
    const QDateTime now(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
    const std::optional<QDateTime> until = HttpHints::retryAfter(header, now);
    // No result becomes an invalid QDateTime, matching the rows' sentinel.
    QCOMPARE(until.value_or(QDateTime()), expected);
}

QTEST_GUILESS_MAIN(TestRefreshHints)
#include "tst_refreshhints.moc"
