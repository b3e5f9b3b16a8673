#pragma once

#include <QString>

#include <stdexcept>

// Thrown by an operation that cannot go on. Callers that skip a failing step catch it there;
// everywhere else it ends the operation and passes to the caller.
class OperationFailed : public std::runtime_error {
public:
    explicit OperationFailed(const QString& why)
        : std::runtime_error(why.toStdString())
    {
    }
    QString why() const { return QString::fromStdString(what()); }
};

// Runs one step of a sequence whose failing steps are skipped: a failure ends that step, and
// the caller goes on with the next.
template <typename Step> void skipOnFailure(Step&& step)
{
    try {
        step();
    } catch (const OperationFailed&) {
    }
}
