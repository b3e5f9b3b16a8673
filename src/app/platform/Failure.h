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
