/*
 * Tests Ticker's two pure functions. nextLeft moves the text left by a distance and sends it back
 * to the start once it has fully left the strip. distance turns elapsed milliseconds into the step
 * to move, keeping a remainder in the caller's carried variable between frames.
 */
#include "weather/Ticker.h"

#include <QTest>

class TestTicker : public QObject {
    Q_OBJECT

private slots:
    void move_data();
    void move();
    void speedFollowsTheClock();
};

void TestTicker::move_data()
{
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("distance");
    QTest::addColumn<int>("next");

    // Normally next is left minus distance; the wrap rows take 4155, the same start as "from the
    // right edge".
    QTest::newRow("moves left") << 2460 << 3000 << 5 << 2455;
    QTest::newRow("a frame's worth") << 2460 << 3000 << 17 << 2443;
    QTest::newRow("from the right edge") << 4155 << 3000 << 5 << 4150;
    QTest::newRow("partly out of the strip") << -2994 << 3000 << 5 << -2999;
    // -2995 - 5 = -3000, which reaches minus the width, so it wraps at once; -2994 - 5 = -2999
    // does not.
    QTest::newRow("reaches minus its width and wraps in the same frame")
        << -2995 << 3000 << 5 << 4155;
    QTest::newRow("already beyond") << -3100 << 3000 << 5 << 4155;
    QTest::newRow("no time, no move") << 100 << 3000 << 0 << 100;
}

void TestTicker::move()
{
    QFETCH(int, left);
    QFETCH(int, width);
    QFETCH(int, distance);
    QFETCH(int, next);
    QCOMPARE(Ticker::nextLeft(left, width, distance), next);
}

void TestTicker::speedFollowsTheClock()
{
    // A thousand twips a second, whatever the frames: fractions carry over, a stall is capped.
    int carried = 0;
    int moved = 0;
    for (int frame = 0; frame < 60; ++frame)
        moved += Ticker::distance(frame % 3 == 0 ? 16 : 17, carried); // 60 Hz, about
    // Whatever is left in carried counts in thousandths, so with 1000 ms elapsed the total must be
    // exactly 1000.
    QCOMPARE(moved + carried / 1000, 1000);
    carried = 0;
    QCOMPARE(Ticker::distance(5, carried), 5); // the old timer's step
    // A 5000 ms stall moves no more than LongestStepMs.
    QCOMPARE(Ticker::distance(5000, carried), Ticker::LongestStepMs);
    // Negative elapsed time moves nothing.
    QCOMPARE(Ticker::distance(-3, carried), 0);
}

QTEST_GUILESS_MAIN(TestTicker)
#include "tst_ticker.moc"
