#include "core/ArrivingBytes.h"

#include "core/ReadingBudget.h"

#include <QThreadPool>

#include <chrono>
#include <cstring>

namespace {

// The most bytes kept for a reader that is behind: beyond them the body would stand in memory
// nearly twice.
constexpr qsizetype MostWaiting = 32 * 1024 * 1024;

} // namespace

void ArrivingBytes::append(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    {
        const std::lock_guard lock(m_mutex);
        if (m_state != State::Arriving || m_startedOver)
            return;
        m_arrived += bytes.size();
        m_behind = m_behind || m_waiting + bytes.size() > MostWaiting;
        if (m_behind)
            return;
    }
    // The copy is made outside the lock, so that the reader waits for no copying; only this
    // thread adds chunks, so their order holds.
    QByteArray chunk = bytes.toByteArray();
    {
        const std::lock_guard lock(m_mutex);
        if (m_state != State::Arriving || m_startedOver)
            return;
        m_waiting += chunk.size();
        m_chunks.push_back(std::move(chunk));
    }
    m_changed.notify_one();
}

void ArrivingBytes::startOver()
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_state != State::Arriving || m_arrived == 0)
            return;
        m_startedOver = true;
        m_chunks.clear();
        m_waiting = 0;
    }
    m_changed.notify_one();
}

void ArrivingBytes::end(QByteArray whole)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_state != State::Arriving)
            return;
        // The bytes that came are the body's first ones; should they not be, the reader reads
        // the body anew.
        m_state = State::Whole;
        m_startedOver = m_startedOver || whole.size() != m_arrived;
        m_chunks.clear();
        m_waiting = 0;
        m_whole = std::move(whole);
    }
    m_changed.notify_one();
}

void ArrivingBytes::fail()
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_state != State::Arriving)
            return;
        m_state = State::Failed;
        m_chunks.clear();
        m_waiting = 0;
    }
    m_changed.notify_one();
}

template <typename Waiting>
bool ArrivingBytes::waitWhile(std::unique_lock<std::mutex>& lock, ReadingBudget& budget,
                              Waiting waiting)
{
    if (!waiting())
        return budget.check();
    if (m_pool) {
        lock.unlock();
        m_pool->releaseThread();
        lock.lock();
    }
    // The budget is looked at now and then: calling the reading off sets a flag, nothing that
    // wakes this thread.
    while (waiting() && budget.check())
        m_changed.wait_for(lock, std::chrono::milliseconds(20));
    if (m_pool) {
        lock.unlock();
        m_pool->reserveThread();
        lock.lock();
    }
    return budget.check();
}

int ArrivingBytes::read(char* buffer, int length, ReadingBudget& budget)
{
    std::unique_lock lock(m_mutex);
    if (!waitWhile(lock, budget, [this] {
            return m_state == State::Arriving && m_chunks.empty() && !m_startedOver;
        }))
        return -1;
    if (m_state == State::Failed || m_startedOver)
        return -1;
    if (m_state == State::Whole) {
        const qsizetype n = std::min<qsizetype>(length, m_whole.size() - m_read);
        std::memcpy(buffer, m_whole.constData() + m_read, size_t(n));
        m_read += n;
        return int(n);
    }
    qsizetype n = 0;
    while (n < length && !m_chunks.empty()) {
        const QByteArray& front = m_chunks.front();
        const qsizetype part = std::min<qsizetype>(length - n, front.size() - m_frontRead);
        std::memcpy(buffer + n, front.constData() + m_frontRead, size_t(part));
        n += part;
        m_frontRead += part;
        if (m_frontRead == front.size()) {
            m_chunks.pop_front();
            m_frontRead = 0;
        }
    }
    m_read += n;
    m_waiting -= n;
    return int(n);
}

std::optional<QByteArray> ArrivingBytes::head(qsizetype size, ReadingBudget& budget)
{
    // The room is made before the wait, so that what making it costs goes with the wait.
    QByteArray head;
    head.reserve(size);
    std::unique_lock lock(m_mutex);
    if (!waitWhile(lock, budget, [&] {
            return m_state == State::Arriving && m_arrived < size && !m_startedOver;
        }))
        return std::nullopt;
    if (m_state == State::Failed || m_startedOver || m_read > 0)
        return std::nullopt;
    if (m_state == State::Whole)
        return m_whole.first(std::min(size, m_whole.size()));
    for (const QByteArray& chunk : m_chunks) {
        if (head.size() >= size)
            break;
        head.append(chunk.first(std::min(chunk.size(), size - head.size())));
    }
    return head;
}

std::optional<QByteArray> ArrivingBytes::whole(ReadingBudget& budget)
{
    std::unique_lock lock(m_mutex);
    if (!waitWhile(lock, budget, [this] { return m_state == State::Arriving; }))
        return std::nullopt;
    if (m_state == State::Failed)
        return std::nullopt;
    m_chunks.clear();
    return m_whole;
}

bool ArrivingBytes::startedOver() const
{
    const std::lock_guard lock(m_mutex);
    return m_startedOver;
}
