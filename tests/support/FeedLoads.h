#pragma once

#include "reader/FeedReader.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

// Waits until the reader has no load under way, and what the end of a load sets off from the
// event loop (the save question) has had its turn; false when one still runs after the time.
inline bool waitUntilLoaded(const FeedReader& reader, int timeoutMs = 20000)
{
    if (!QTest::qWaitFor([&] { return !reader.isLoading(); }, timeoutMs))
        return false;
    QCoreApplication::sendPostedEvents();
    return true;
}

// The loads of a reader that end, from the spy's making on.
class EndedLoads {
public:
    explicit EndedLoads(FeedReader& reader)
        : m_spy(&reader, &FeedReader::loaded)
    {
    }
    QList<quint64> numbers() const
    {
        QList<quint64> out;
        for (const QList<QVariant>& signal : m_spy)
            out.append(signal.first().value<quint64>());
        return out;
    }

private:
    QSignalSpy m_spy;
};

// Loads address and waits for the load to end; says whether it ended with its headlines listed,
// neither overtaken nor cancelled.
inline bool loadAndWait(FeedReader& reader, const QString& address)
{
    EndedLoads ended(reader);
    const quint64 load = reader.loadFeed(address);
    return waitUntilLoaded(reader) && ended.numbers().contains(load);
}
