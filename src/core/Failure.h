#pragma once

#include <QLoggingCategory>
#include <QString>

#include <optional>
#include <stdexcept>
#include <utility>

// How failures travel, one way per layer:
//
// - core (documents, fetches, files) returns them. An operation that can fail returns a
//   Result: its value, or one line saying why not, for people and for the log. Nothing in core
//   throws.
// - The subsystems (reader, library, weather, web) and the main window work in steps. A step
//   that cannot go on throws OperationFailed. Where a failing step is skipped and the next one
//   runs (start-up, the toolbar, a refresh, a selection), skipOnFailure catches it and logs why;
//   everywhere else it ends the operation and passes to the caller. orThrow() turns a failed
//   core Result into that exception where the layers meet.
//
// Logging is off by default; QT_LOGGING_RULES="tarnel.*.info=true" shows every skipped step and
// failed fetch (see core/Logging.h for the categories).

// The reason of a failed Result: `return failed(QStringLiteral("..."));`
struct FailureReason {
    QString why;
};

inline FailureReason failed(QString why)
{
    return FailureReason{std::move(why)};
}

template <typename T> class [[nodiscard]] Result {
public:
    Result(T value)
        : m_value(std::move(value))
    {
    }
    Result(FailureReason reason)
        : m_error(std::move(reason.why))
    {
    }

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return *m_value; }
    T& value() & { return *m_value; }
    T&& value() && { return std::move(*m_value); }
    const T& operator*() const& { return *m_value; }
    const T* operator->() const { return &*m_value; }
    // Why it failed; empty when it did not.
    const QString& error() const { return m_error; }

private:
    std::optional<T> m_value;
    QString m_error;
};

template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(FailureReason reason)
        : m_ok(false)
        , m_error(std::move(reason.why))
    {
    }

    bool ok() const { return m_ok; }
    explicit operator bool() const { return ok(); }
    const QString& error() const { return m_error; }

private:
    bool m_ok = true;
    QString m_error;
};

// Thrown by a step that cannot go on (see the top of this file).
class OperationFailed : public std::runtime_error {
public:
    explicit OperationFailed(const QString& why)
        : std::runtime_error(why.toStdString())
    {
    }
    QString why() const { return QString::fromStdString(what()); }
};

// The value of a Result, or OperationFailed with its reason.
template <typename T> T orThrow(Result<T> result)
{
    if (!result)
        throw OperationFailed(result.error());
    return std::move(result).value();
}

inline void orThrow(const Result<void>& result)
{
    if (!result)
        throw OperationFailed(result.error());
}

// Runs one step of a sequence whose failing steps are skipped: a failure ends that step, is
// logged under category, and the caller goes on with the next.
template <typename Step> void skipOnFailure(const QLoggingCategory& category, Step&& step)
{
    try {
        step();
    } catch (const OperationFailed& failure) {
        qCInfo(category, "skipped: %s", qPrintable(failure.why()));
    }
}
