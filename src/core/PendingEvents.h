#pragma once

#include <QCoreApplication>

// Handles every event already queued (input, painting, timer ticks), each handler to its end,
// then goes on.
inline void letPendingEventsRun()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}
