// A body handed to its reading as it arrives: the reader gets the body's bytes in order, whole
// or not at all, and a reader far behind is not kept twice the body.

#include "core/ArrivingBytes.h"
#include "core/ReadingBudget.h"

#include <QtTest>

#include <atomic>
#include <thread>

namespace {

// Everything the reader gets, in reads of `size` bytes; nothing when a read fails.
std::optional<QByteArray> readAll(ArrivingBytes& arriving, ReadingBudget& budget, int size = 4000)
{
    QByteArray out;
    QByteArray buffer(size, '\0');
    for (;;) {
        const int n = arriving.read(buffer.data(), size, budget);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return out;
        out.append(buffer.constData(), n);
    }
}

QByteArray bodyOf(qsizetype size)
{
    QByteArray body(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        body[i] = char('a' + (i * 7 + i / 4093) % 26);
    return body;
}

} // namespace

class TestArrivingBytes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readerGetsTheBodyInOrder_data();
    void readerGetsTheBodyInOrder();
    void aBodyNotWholeGivesNothing_data();
    void aBodyNotWholeGivesNothing();
    void calledOffWhileWaiting();
};

void TestArrivingBytes::readerGetsTheBodyInOrder_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<qsizetype>("chunk");
    QTest::addColumn<bool>("readMeanwhile");
    QTest::newRow("small, read as it comes") << qsizetype(100000) << qsizetype(16384) << true;
    QTest::newRow("odd chunks, read at the end") << qsizetype(100000) << qsizetype(777) << false;
    // More than is kept for a reader that is behind: the rest comes from the whole body.
    QTest::newRow("a reader far behind")
        << qsizetype(40 * 1024 * 1024) << qsizetype(65536) << false;
}

void TestArrivingBytes::readerGetsTheBodyInOrder()
{
    QFETCH(qsizetype, size);
    QFETCH(qsizetype, chunk);
    QFETCH(bool, readMeanwhile);
    const QByteArray body = bodyOf(size);
    ArrivingBytes arriving;
    std::optional<QByteArray> read;
    std::thread reader;
    const auto startReading = [&] {
        reader = std::thread([&] {
            ReadingBudget budget(std::chrono::seconds(30));
            read = readAll(arriving, budget);
        });
    };
    if (readMeanwhile)
        startReading();
    for (qsizetype at = 0; at < size; at += chunk)
        arriving.append(QByteArrayView(body).sliced(at, std::min(chunk, size - at)));
    arriving.end(body);
    if (!readMeanwhile)
        startReading();
    reader.join();
    QVERIFY(read.has_value());
    QCOMPARE(read->size(), body.size());
    QVERIFY(*read == body);
    QVERIFY(!arriving.startedOver());
}

void TestArrivingBytes::aBodyNotWholeGivesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("failed") << "failed";
    QTest::newRow("started over after some bytes") << "started over";
    QTest::newRow("ended with other bytes than came") << "other end";
}

void TestArrivingBytes::aBodyNotWholeGivesNothing()
{
    QFETCH(QString, how);
    const QByteArray body = bodyOf(50000);
    ArrivingBytes arriving;
    std::optional<QByteArray> read;
    std::optional<QByteArray> whole;
    std::thread reader([&] {
        ReadingBudget budget(std::chrono::seconds(30));
        read = readAll(arriving, budget);
        whole = arriving.whole(budget);
    });
    arriving.append(QByteArrayView(body).first(20000));
    if (how == QLatin1StringView("failed")) {
        arriving.fail();
    } else if (how == QLatin1StringView("started over")) {
        arriving.startOver();
        arriving.append(body);
        arriving.end(body);
    } else {
        arriving.end(body);
    }
    reader.join();
    QVERIFY(!read.has_value());
    // A body that started over is whole all the same, to be read from its start.
    QCOMPARE(whole.has_value(), how != QLatin1StringView("failed"));
    QCOMPARE(arriving.startedOver(), how != QLatin1StringView("failed"));
}

void TestArrivingBytes::calledOffWhileWaiting()
{
    ArrivingBytes arriving;
    std::atomic_bool cancelled = false;
    int result = 1;
    std::thread reader([&] {
        ReadingBudget budget(std::chrono::seconds(30), &cancelled);
        char buffer[16];
        result = arriving.read(buffer, sizeof buffer, budget);
    });
    cancelled = true;
    reader.join(); // a wait that never ended would hang here
    QCOMPARE(result, -1);
}

QTEST_GUILESS_MAIN(TestArrivingBytes)
#include "tst_arrivingbytes.moc"
