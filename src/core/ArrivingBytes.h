#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

class QThreadPool;
class ReadingBudget;

// The body of a fetch as it arrives, handed from the thread that fetches to one that reads it
// meanwhile, so that the reading is nearly done when the last byte comes. The reader takes the
// bytes once, in order; what it has taken is let go of here (the fetch keeps the whole body
// itself and hands it over at the end). Bytes that arrive while the reader is far behind are not
// kept twice: past 32 MiB waiting to be read, the reader goes on from the whole body once it is
// there.
//
// Only a body that ended whole ends the reading well: until end() comes, the reader waits for
// more, and after fail() or a body that started over, every wait gives up, so that nothing is
// read of a body that was cut short or refused. A wait also gives up once the reader's budget
// is spent (out of time, or called off).
class ArrivingBytes {
public:
    ArrivingBytes() = default;
    ArrivingBytes(const ArrivingBytes&) = delete;
    ArrivingBytes& operator=(const ArrivingBytes&) = delete;

    // The fetching side.
    void append(QByteArrayView bytes);
    // The body starts again from its first byte (another answer): what came before counts for
    // nothing, and the reader is to read the whole body once it is there.
    void startOver();
    // The body is whole: these are all its bytes.
    void end(QByteArray whole);
    // The body will not be whole (the fetch failed or was called off).
    void fail();

    // The reading side. Up to `length` more bytes into `buffer`, waiting for them: 0 once the
    // whole body has been read, -1 when it will not be whole or the budget is spent.
    int read(char* buffer, int length, ReadingBudget& budget);
    // The first `size` bytes, or the whole body when it is shorter, waiting for them; nothing when
    // the body will not be whole or the budget is spent. Only before the first read().
    std::optional<QByteArray> head(qsizetype size, ReadingBudget& budget);
    // The whole body once it is there; nothing when it will not be whole or the budget is spent.
    std::optional<QByteArray> whole(ReadingBudget& budget);
    // Whether the body started over (see startOver()).
    bool startedOver() const;
    // The reader runs on a thread of `pool`: while it waits for bytes, it gives its place in the
    // pool up for other work, and takes one again (above the pool's most, if need be) when it
    // goes on.
    void waitOutsidePool(QThreadPool* pool) { m_pool = pool; }

private:
    enum class State { Arriving, Whole, Failed };

    // Waits for a change while `waiting` holds; false when the budget ran out meanwhile.
    template <typename Waiting>
    bool waitWhile(std::unique_lock<std::mutex>& lock, ReadingBudget& budget, Waiting waiting);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    State m_state = State::Arriving;
    bool m_startedOver = false;
    bool m_behind = false;           // bytes came that were not kept: the rest comes with end()
    std::deque<QByteArray> m_chunks; // arrived, not yet read
    qsizetype m_frontRead = 0;       // what has been read of the first chunk
    qsizetype m_arrived = 0;
    qsizetype m_waiting = 0; // arrived, kept, not yet read
    qsizetype m_read = 0;
    QByteArray m_whole;
    QThreadPool* m_pool = nullptr;
};
