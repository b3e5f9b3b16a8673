// Work on a pool thread, watched from the thread that started it.

#include "core/Background.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QSignalSpy>
#include <QtTest>

class TestBackground : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void finishesOnceWhenTheResultIsTaken();
};

void TestBackground::finishesOnceWhenTheResultIsTaken()
{
    // A result taken out of its future must not make the future look unfinished to the worker:
    // a second "finished" would reach a watcher whose owner has moved on.
    for (int round = 0; round < 50; ++round) {
        QFutureWatcher<int> watcher;
        QSignalSpy finished(&watcher, &QFutureWatcherBase::finished);
        watcher.setFuture(runInBackground([] { return 42; }));
        QVERIFY(finished.wait(10000));
        QCOMPARE(watcher.future().takeResult(), 42);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(finished.count(), 1);
    }
}

QTEST_GUILESS_MAIN(TestBackground)
#include "tst_background.moc"
