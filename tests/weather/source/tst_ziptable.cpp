/*
 * Checks ZipTable::lookup against known places and malformed input, then reads the bundled
 * tab-separated resource to prove the table keeps the shape the lookup relies on. The two
 * data-driven pairs feed rows into lookupFindsPlaces and lookupRejects. The last test cross-checks
 * each resource line against both ZipTable::size and lookup.
 */
#include "weather/source/ZipTable.h"

#include <QFile>
#include <QTest>

#include <cmath>

class TestZipTable : public QObject {
    Q_OBJECT
private slots:
    void lookupFindsPlaces_data();
    void lookupFindsPlaces();
    void lookupRejects_data();
    void lookupRejects();
    void everyLineOfTheShippedTableIsWellFormedSortedAndFound();
};

void TestZipTable::lookupFindsPlaces_data()
{
    // The code column is the raw input; zip is the stored five-digit form that lookup must hand
    // back, which can differ from it.
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("zip");
    QTest::addColumn<QString>("city");
    QTest::addColumn<QString>("state");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");

    QTest::newRow("default code") << "10001"
                                  << "10001"
                                  << "New York"
                                  << "NY" << 40.7484 << -73.9967;
    // The first and last rows probe both ends of the sorted table.
    QTest::newRow("first line") << "00501"
                                << "00501"
                                << "Holtsville"
                                << "NY" << 40.8154 << -73.0451;
    QTest::newRow("last line") << "99950"
                               << "99950"
                               << "Ketchikan"
                               << "AK" << 55.3422 << -131.6478;
    QTest::newRow("two words") << "90210"
                               << "90210"
                               << "Beverly Hills"
                               << "CA" << 34.0901 << -118.4065;
    // The settings file turns 02115 into the number 2115.
    QTest::newRow("leading zero lost") << "2115"
                                       << "02115"
                                       << "Boston"
                                       << "MA" << 42.3427 << -71.0922;
    // Spaces around the code are trimmed before the search.
    QTest::newRow("spaces around") << " 10001 "
                                   << "10001"
                                   << "New York"
                                   << "NY" << 40.7484 << -73.9967;
    // The city comes back as stored, ampersand included, with no escaping.
    QTest::newRow("ampersand in city") << "97259"
                                       << "97259"
                                       << "At&t"
                                       << "OR" << 45.52 << -122.67;
}

void TestZipTable::lookupFindsPlaces()
{
    QFETCH(QString, code);
    const std::optional<ZipPlace> place = ZipTable::lookup(code);
    // QVERIFY ends the row before place is dereferenced when nothing was found.
    QVERIFY(place);
    QTEST(place->zip, "zip");
    QTEST(place->city, "city");
    QTEST(place->state, "state");
    // QTEST compares doubles fuzzily, so the table's four-decimal values match these literals.
    QTEST(place->latitude, "latitude");
    QTEST(place->longitude, "longitude");
}

void TestZipTable::lookupRejects_data()
{
    QTest::addColumn<QString>("code");
    QTest::newRow("empty") << "";
    // Each of these four breaks the five-digit form: wrong length, a letter, a sign, a space
    // inside.
    QTest::newRow("six digits") << "100011";
    QTest::newRow("letter") << "1000a";
    QTest::newRow("sign") << "+10001";
    QTest::newRow("inner space") << "100 01";
    // These have the right form but match no line; 00001 and 99999 lie below the first code and
    // above the last.
    QTest::newRow("not a code") << "00000";
    QTest::newRow("before the first line") << "00001";
    QTest::newRow("after the last line") << "99999";
    // Military mail codes whose only coordinates are the 0,0 placeholder.
    QTest::newRow("placeholder coordinates") << "34001";
}

void TestZipTable::lookupRejects()
{
    QFETCH(QString, code);
    // A rejected code must give an empty optional, not a place with blank fields.
    QCOMPARE(ZipTable::lookup(code), std::nullopt);
}

// The binary search is only right on a sorted table of five-field lines; a hand edit or a
// broken rebuild would make codes silently vanish.
void TestZipTable::everyLineOfTheShippedTableIsWellFormedSortedAndFound()
{
    QFile file(QStringLiteral(":/weathersource/zipcodes.tsv"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Chopping the final newline keeps split from adding an empty last element, which would fail
    // the five-field check.
    QVERIFY(bytes.endsWith('\n'));
    const QList<QByteArray> lines = bytes.chopped(1).split('\n');
    // The count guards against a truncated resource; the message prints the actual line count.
    QVERIFY2(lines.size() > 42000, QByteArray::number(lines.size()).constData());
    // The loaded table must hold exactly one entry per resource line.
    QCOMPARE(ZipTable::size(), lines.size());

    QByteArray previous;
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.split('\t');
        QVERIFY2(fields.size() == 5, line.constData());
        const QByteArray& zip = fields[0];
        // Byte order of five-digit strings equals numeric order, and the strict > also rejects
        // duplicates; previous starts empty, so the first line always passes.
        QVERIFY2(zip.size() == 5 && zip > previous, line.constData());
        QVERIFY2(!fields[1].isEmpty() && fields[2].size() == 2, line.constData());
        bool latOk = false;
        bool lonOk = false;
        const double lat = fields[3].toDouble(&latOk);
        const double lon = fields[4].toDouble(&lonOk);
        QVERIFY2(latOk && lonOk && std::abs(lat) <= 90 && std::abs(lon) <= 180, line.constData());
        // Every line must be found again with the same UTF-8 city. Because lookupRejects expects
        // 34001 to be refused, this loop also shows that no placeholder line may sit in the
        // shipped table.
        const std::optional<ZipPlace> place = ZipTable::lookup(QString::fromLatin1(zip));
        QVERIFY2(place && place->city == QString::fromUtf8(fields[1]), line.constData());
        previous = zip;
    }
}

QTEST_GUILESS_MAIN(TestZipTable)
#include "tst_ziptable.moc"
