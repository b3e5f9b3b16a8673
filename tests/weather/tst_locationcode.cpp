#include "weather/LocationCode.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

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
    void typing_data();
    void typing();

private:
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

    QTest::newRow("empty file") << QByteArray() << "10001";
    QTest::newRow("empty line") << QByteArray("\r\n") << "10001";
    QTest::newRow("zero") << QByteArray("0\r\n") << "10001";
    QTest::newRow("double zero") << QByteArray("00\r\n") << "10001";
    QTest::newRow("zero between spaces") << QByteArray(" 0 \r\n") << "10001";
    QTest::newRow("leading zero kept") << QByteArray("02115\r\n") << "02115";
    QTest::newRow("number between spaces") << QByteArray(" 2115 \r\n") << "2115";
    QTest::newRow("default as old number") << QByteArray(" 10001 \r\n") << "10001";
    QTest::newRow("no line end") << QByteArray("10001") << "10001";
    QTest::newRow("text") << QByteArray("  Sample Town \r\n") << "Sample Town";
    QTest::newRow("digits and letters") << QByteArray("12a\r\n") << "12a";
    QTest::newRow("several lines") << QByteArray("02115\r\n90210\r\n") << "02115";
    QTest::newRow("empty first line") << QByteArray("\r\n02115\r\n") << "10001";
    QTest::newRow("LF only") << QByteArray("02115\n90210\n") << "02115";
    QTest::newRow("lone CR ends the line") << QByteArray("021\r15\r\n") << "021";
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
    QVERIFY(LocationCode::write(m_barIni, code));
    QCOMPARE(readFile(m_barIni), bytes);
    QCOMPARE(LocationCode::read(m_barIni), readBack);
}

void TestLocationCode::writeFailure()
{
    // A folder where the file should be: the write cannot replace it and must say so.
    QVERIFY(QDir(m_root->path()).mkdir("Bar.ini"));
    QVERIFY(!LocationCode::write(m_barIni, "02115"));
    QVERIFY(QFileInfo(m_barIni).isDir());

    // No folder to write into at all.
    QVERIFY(!LocationCode::write(m_root->filePath("missing/Bar.ini"), "02115"));

    // Nothing may be left behind next to the settings file either.
    QCOMPARE(QDir(m_root->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{"Bar.ini"});
}

void TestLocationCode::typing_data()
{
    // keys: what the user types, "\r" being Enter; box: the box's text afterwards; accepted: the
    // code that the last Enter accepted, empty when none was.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("accepted");

    QTest::newRow("a letter empties the box at the next key") << "12a3"
                                                              << "3"
                                                              << "";
    QTest::newRow("enter on a zip code") << "10001\r"
                                         << "10001"
                                         << "10001";
    QTest::newRow("enter keeps leading zeros") << "02115\r"
                                               << "02115"
                                               << "02115";
    QTest::newRow("any run of digits is accepted") << "12\r"
                                                   << "12"
                                                   << "12";
    QTest::newRow("enter in an empty box") << "\r"
                                           << ""
                                           << "";
    QTest::newRow("enter on text") << "ab\r"
                                   << ""
                                   << "";
    QTest::newRow("enter after a space") << "12 \r"
                                         << ""
                                         << "";
    QTest::newRow("digits of another script") << "\u0661\u0662\r"
                                              << ""
                                              << "";
}

void TestLocationCode::typing()
{
    QFETCH(QString, keys);
    QFETCH(QString, box);
    QFETCH(QString, accepted);

    // Plays the keys into a box the way the entry box handles them.
    QString text;
    QString lastAccepted;
    for (const QChar key : keys) {
        const bool enter = key.unicode() == LocationCode::EnterKey;
        switch (LocationCode::keyAction(text, key.unicode())) {
        case LocationCode::KeyAction::Accept:
            lastAccepted = text;
            break;
        case LocationCode::KeyAction::EmptyThenType:
            text.clear();
            [[fallthrough]];
        case LocationCode::KeyAction::Type:
            if (!enter)
                text += key;
            break;
        }
    }
    QCOMPARE(text, box);
    QCOMPARE(lastAccepted, accepted);
}

QTEST_GUILESS_MAIN(TestLocationCode)
#include "tst_locationcode.moc"
