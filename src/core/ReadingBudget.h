#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <ctime>

// What one reading of a document may spend, shared by every pass over it (a strict parse, the
// repair, a second parse, a web page's parse): CPU time of the reading thread, and the caller's
// word that the result is no longer wanted. Every pass checks it often; once it is spent, it stays
// spent, and why() says why in one line.
class ReadingBudget {
public:
    explicit ReadingBudget(std::chrono::milliseconds cpuTime = std::chrono::milliseconds(3000),
                           const std::atomic_bool* cancelled = nullptr)
        : m_deadline(threadCpuNanoseconds() +
                     std::chrono::duration_cast<std::chrono::nanoseconds>(cpuTime).count())
        , m_cancelled(cancelled)
    {
    }

    // False once the reading is to stop: out of time, or called off.
    bool check()
    {
        if (!m_why.isEmpty())
            return false;
        if (m_cancelled && m_cancelled->load(std::memory_order_relaxed))
            m_why = QStringLiteral("the reading was called off");
        else if (clockMoved() && threadCpuNanoseconds() >= m_deadline)
            m_why = QStringLiteral("the document takes too long to read");
        return m_why.isEmpty();
    }
    bool spent() const { return !m_why.isEmpty(); }
    // Spends the budget for a reason of the caller's own (a limit of what is read): every
    // pass stops at its next check and gives this reason.
    void refuse(const QString& why)
    {
        if (m_why.isEmpty())
            m_why = why;
    }
    // Why the reading stopped; empty while it may go on.
    const QString& why() const { return m_why; }

private:
    // Whether the coarse clock moved since the last look (it moves every few milliseconds and
    // costs no system call): the thread's CPU time, which does cost one, is read no oftener.
    bool clockMoved()
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
        const qint64 at = qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
        if (at == m_lastLook)
            return false;
        m_lastLook = at;
        return true;
    }

    static qint64 threadCpuNanoseconds()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }

    qint64 m_deadline;
    qint64 m_lastLook = -1;
    const std::atomic_bool* m_cancelled;
    QString m_why;
};
