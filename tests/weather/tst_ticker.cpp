#include "weather/Ticker.h"

#include <QTest>

class TestTicker : public QObject {
    Q_OBJECT

private slots:
    void tick_data();
    void tick();
};

void TestTicker::tick_data()
{
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("next");

    QTest::newRow("moves left") << 2460 << 3000 << 2455;
    QTest::newRow("from the right edge") << 4155 << 3000 << 4150;
    QTest::newRow("partly out of the strip") << -2994 << 3000 << -2999;
    QTest::newRow("reaches minus its width and wraps in the same tick") << -2995 << 3000 << 4155;
    QTest::newRow("already beyond") << -3100 << 3000 << 4155;
}

void TestTicker::tick()
{
    QFETCH(int, left);
    QFETCH(int, width);
    QFETCH(int, next);
    QCOMPARE(Ticker::nextLeft(left, width), next);
}

QTEST_GUILESS_MAIN(TestTicker)
#include "tst_ticker.moc"
