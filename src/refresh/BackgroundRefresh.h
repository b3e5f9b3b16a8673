#pragma once

#include "core/DataRoot.h"
#include "refresh/Notifier.h"
#include "refresh/RefreshEngine.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QThread>

// A saved feed as the refresh knows it: its name for people, its address for the store.
struct SavedFeed {
    QString name;
    QString address;
};

// The window's refreshing: a RefreshEngine on a thread of its own, so that fetches, reading
// and merging never hold up the window, and the news of each round told through a Notifier.
// Everything here is called and heard on the window's thread; results cross over by queued
// signals, and none arrives after this object is gone.
class BackgroundRefresh : public QObject {
    Q_OBJECT
public:
    // `notifier` may be null (no notices); it must outlive this object.
    BackgroundRefresh(const DataRoot& root, RefreshScheduler::Settings settings,
                      Notifier* notifier, QObject* parent = nullptr);
    // Stops the thread: a fetch under way is called off, a merge under way ends first.
    ~BackgroundRefresh() override;

    bool backgroundEnabled() const { return m_settings.interval.count() > 0; }

    // Starts the thread with the saved feeds, each refreshed once now when `refreshAll`.
    void start(const QList<SavedFeed>& feeds, bool refreshAll);
    bool isStarted() const { return m_thread.isRunning(); }
    // Ends the thread: a fetch under way is called off, a merge under way ends first. Nothing
    // more is heard.
    void stop();
    // The saved feeds have changed: new ones are refreshed now, gone ones dropped.
    void setFeeds(const QList<SavedFeed>& feeds);
    void refreshNow(const QString& address);
    void refreshAllNow();
    void moveFeed(const QString& from, const QString& to);

    // The saved name of an address (the first, when several names share it).
    QString nameOf(const QString& address) const;

Q_SIGNALS:
    void feedRefreshed(const RefreshOutcome& outcome);
    // Every fetch that was due has ended; `news` holds the feeds that brought new items.
    void roundFinished(const QList<FeedNews>& news);

private:
    void heard(const RefreshOutcome& outcome);
    void roundOver();
    static QStringList addressesOf(const QList<SavedFeed>& feeds);

    RefreshScheduler::Settings m_settings;
    QPointer<Notifier> m_notifier;
    QThread m_thread;
    RefreshEngine* m_engine = nullptr; // gone with the thread's end
    bool m_stopped = false;
    QHash<QString, QString> m_names;
    QList<FeedNews> m_news;
};
