#pragma once

#include <QFuture>
#include <QFutureInterface>
#include <QThreadPool>

#include <type_traits>

// Runs work on a thread of Qt's global pool and gives its result as a future, so that the
// calling thread (a window's) stays free. What work captures travels with it.
//
// The worker holds a QFutureInterface, not a QPromise: a QPromise that outlives its finish()
// on the worker cancels and finishes the future once more when it goes, if the caller has
// taken the result out meanwhile (taking it resets the state), and a watcher then hears
// "finished" a second time, long after its owner has moved on.
template <class Work> QFuture<std::invoke_result_t<Work>> runInBackground(Work work)
{
    using Value = std::invoke_result_t<Work>;
    QFutureInterface<Value> state;
    state.reportStarted();
    QFuture<Value> future = state.future();
    QThreadPool::globalInstance()->start([state, work = std::move(work)]() mutable {
        state.reportAndMoveResult(work());
        state.reportFinished();
    });
    return future;
}
