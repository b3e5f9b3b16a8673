/*
 * Tests LocationCode's three helpers. read turns a settings file's first line into a location,
 * write stores one as a single CRLF line, and acceptedText decides whether the entry box's text
 * becomes a location at Enter. Before each test function, init provides a fresh temporary folder,
 * and m_barIni names a Bar.ini inside it that tests create, replace with a folder, or leave
 * missing.
 */
#include "weather/LocationCode.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Replaces any earlier content; the test fails if the file can't be opened or only part of the
// bytes is written.
void putFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestLocationCode : public QObject {
    Q_OBJECT

private slots:
    void init();
    void read_data();
    void read();
    void readMissingOrUnreadable();
    void writeRoundTrip_data();
    void writeRoundTrip();
    void writeFailure();
    void enterAccepts_data();
    void enterAccepts();

private:
    // Held by unique_ptr so that init can replace it, which deletes the previous folder and
    // everything in it.
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_barIni;
};

void TestLocationCode::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    m_barIni = m_root->filePath("Bar.ini");
}

void TestLocationCode::read_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("code");

    // Empty input, and any number whose value is zero, fall back to the default 10001.
    QTest::newRow("empty file") << QByteArray() << "10001";
    QTest::newRow("empty line") << QByteArray("\r\n") << "10001";
    QTest::newRow("zero") << QByteArray("0\r\n") << "10001";
    QTest::newRow("double zero") << QByteArray("00\r\n") << "10001";
    QTest::newRow("zero between spaces") << QByteArray(" 0 \r\n") << "10001";
    QTest::newRow("leading zero kept") << QByteArray("02115\r\n") << "02115";
    // A four-digit number keeps its form; ZipTable::lookup restores the leading zero later, as its
    // "leading zero lost" row shows.
    QTest::newRow("number between spaces") << QByteArray(" 2115 \r\n") << "2115";
    QTest::newRow("default as old number") << QByteArray(" 10001 \r\n") << "10001";
    QTest::newRow("no line end") << QByteArray("10001") << "10001";
    // Text is kept, trimmed at both ends, so place names survive.
    QTest::newRow("text") << QByteArray("  Sample Town \r\n") << "Sample Town";
    QTest::newRow("digits and letters") << QByteArray("12a\r\n") << "12a";
    // Only the first line counts: an empty first line gives the default even when a later line
    // holds a code.
    QTest::newRow("several lines") << QByteArray("02115\r\n90210\r\n") << "02115";
    QTest::newRow("empty first line") << QByteArray("\r\n02115\r\n") << "10001";
    QTest::newRow("LF only") << QByteArray("02115\n90210\n") << "02115";
    // A lone CR ends the line, so "021\r15" yields "021".
    QTest::newRow("lone CR ends the line") << QByteArray("021\r15\r\n") << "021";
    // These bytes decode as UTF-8, giving u-umlaut.
    QTest::newRow("local 8-bit text") << QByteArray("Z\xc3\xbcrich\r\n") << "Z\u00fcrich";
}

void TestLocationCode::read()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, code);
    putFile(m_barIni, content);
    QCOMPARE(LocationCode::read(m_barIni), code);
}

void TestLocationCode::readMissingOrUnreadable()
{
    // A missing file gives the default; so does a folder standing where the file should be.
    QCOMPARE(LocationCode::read(m_barIni), "10001");
    QVERIFY(QDir(m_root->path()).mkdir("Bar.ini"));
    QCOMPARE(LocationCode::read(m_barIni), "10001");
}

void TestLocationCode::writeRoundTrip_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("readBack");

    QTest::newRow("leading zero") << "02115" << QByteArray("02115\r\n") << "02115";
    QTest::newRow("default") << "10001" << QByteArray("10001\r\n") << "10001";
    // An empty code is written as a bare CRLF, which reads back as the default.
    QTest::newRow("empty after two icon clicks") << "" << QByteArray("\r\n") << "10001";
    QTest::newRow("text") << "Z\u00fcrich" << QByteArray("Z\xc3\xbcrich\r\n") << "Z\u00fcrich";
}

void TestLocationCode::writeRoundTrip()
{
    QFETCH(QString, code);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, readBack);

    // A longer earlier file must not leave a tail behind.
    putFile(m_barIni, "123456789\r\n987654321\r\n");
    // write reports success with true.
    QVERIFY(LocationCode::write(m_barIni, code));
    // An exact byte comparison, so neither of the old nine-digit lines may remain.
    QCOMPARE(readFile(m_barIni), bytes);
    QCOMPARE(LocationCode::read(m_barIni), readBack);
}

void TestLocationCode::writeFailure()
{
    // A folder where the file should be: the write cannot replace it and must say so.
    QVERIFY(QDir(m_root->path()).mkdir("Bar.ini"));
    // The write fails, and the folder in its place is left untouched.
    QVERIFY(!LocationCode::write(m_barIni, "02115"));
    QVERIFY(QFileInfo(m_barIni).isDir());

    // No folder to write into at all.
    QVERIFY(!LocationCode::write(m_root->filePath("missing/Bar.ini"), "02115"));

    // Nothing may be left behind next to the settings file either.
    QCOMPARE(QDir(m_root->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{"Bar.ini"});
}

void TestLocationCode::enterAccepts_data()
{
    // box: the entry box's text at Enter; accepted: the location it becomes, "(none)" when Enter
    // does nothing.
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("accepted");

    // The limit is 80 characters counted after trimming: 80 passes, 81 is refused, and 80 with a
    // space on each side passes.
    const QString eighty(80, u'x');
    QTest::newRow("zip code") << "10001"
                              << "10001";
    QTest::newRow("leading zeros kept") << "02115"
                                        << "02115";
    QTest::newRow("letters and digits") << "12a3"
                                        << "12a3";
    QTest::newRow("place name") << "Berlin"
                                << "Berlin";
    QTest::newRow("name and state") << "Springfield, IL"
                                    << "Springfield, IL";
    QTest::newRow("postal code with a space") << "SW1A 1AA"
                                              << "SW1A 1AA";
    // Non-ASCII letters pass unchanged.
    QTest::newRow("not ASCII") << "São Paulo"
                               << "São Paulo";
    QTest::newRow("white space around") << "  Berlin \t"
                                        << "Berlin";
    QTest::newRow("80 characters") << eighty << eighty;
    QTest::newRow("80 characters once trimmed") << " " + eighty + " " << eighty;
    QTest::newRow("empty") << ""
                           << "(none)";
    QTest::newRow("only spaces") << "   "
                                 << "(none)";
    QTest::newRow("81 characters") << eighty + u'x' << "(none)";
}

void TestLocationCode::enterAccepts()
{
    QFETCH(QString, box);
    // value_or maps a refusal to "(none)", so refusals can sit in the same table as accepted text.
    QTEST(LocationCode::acceptedText(box).value_or(QStringLiteral("(none)")), "accepted");
}

QTEST_GUILESS_MAIN(TestLocationCode)
#include "tst_locationcode.moc"
