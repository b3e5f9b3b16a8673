#pragma once

#include "reader/FeedHints.h"
#include "refresh/HttpHints.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <random>

// Decides when each saved feed is refreshed, and how many fetches run at once.
//
// A feed is due after its wait: the user's interval, made longer (never shorter) by the feed's
// own hints and the server's Cache-Control max-age, each hint capped at a day; a little random
// spread keeps feeds that were read together from falling due together again. A feed never
// falls due in an hour or on a day its skipHours or skipDays exclude. A failed refresh doubles
// the wait, from the interval up to a day, and keeps trying; a success resets it. A 429 or 503
// with Retry-After holds back every feed of that server until then.
//
// Nothing here reads the system clock or starts a timer: the time comes from the clock it is
// given, so the owner decides when to ask takeDue() again (nextWakeUp()), and tests drive time
// by hand. Not thread-safe; one thread owns it.
class RefreshScheduler {
public:
    using Clock = std::function<QDateTime()>;

    struct Settings {
        // The wait after a success when the feed hints nothing longer; zero turns background
        // refreshing off (only refreshNow() and refreshAllNow() start a fetch then).
        std::chrono::minutes interval{60};
        int maxRunning = 6;
        int maxPerServer = 2;
        // Up to this share of a wait is added at random.
        double spread = 0.1;
    };

    // What a feed's schedule is made of, to keep it between runs.
    struct FeedState {
        // Invalid: due as soon as background refreshing may run (and never while it is off).
        QDateTime nextDue;
        int failures = 0;  // failed refreshes in a row
        FeedHints hints;
        std::chrono::seconds maxAge{0};
    };

    // The state of a feed in a few words, for the store ("interval=3600 failures=2 ..."), and
    // back; the next due time is kept apart, and words not understood are passed over.
    static QString notesOf(const FeedState& state);
    static FeedState fromNotes(const QString& notes);

    static constexpr std::chrono::hours Cap{24};
    static constexpr std::chrono::minutes MinimumInterval{5};

    // The interval of the [refresh] interval= setting: minutes, zero for off, and at least
    // MinimumInterval otherwise; the default for anything that is no number.
    static std::chrono::minutes intervalFromSetting(const QString& text);

    explicit RefreshScheduler(Settings settings, Clock clock = systemClock,
                              std::optional<quint32> seed = std::nullopt);

    static QDateTime systemClock() { return QDateTime::currentDateTimeUtc(); }

    const Settings& settings() const { return m_settings; }
    bool backgroundEnabled() const { return m_settings.interval.count() > 0; }

    // A feed to schedule, due now unless its state says otherwise. Adding one that is there
    // already keeps its schedule.
    void addFeed(const QString& address, const FeedState& state);
    void addFeed(const QString& address) { addFeed(address, FeedState()); }
    void removeFeed(const QString& address);
    // Keeps only these feeds, adding the new ones due now.
    void setFeeds(const QStringList& addresses);
    bool contains(const QString& address) const;
    QStringList feeds() const;

    // Due now, whatever its schedule (the user asked); a server's Retry-After still holds.
    void refreshNow(const QString& address);
    void refreshAllNow();

    // The feeds to fetch now, earliest due first, within the limits; each is running until
    // succeeded() or failed() is called for it.
    QStringList takeDue();
    // The feeds asked for now whose server holds them back (Retry-After): they are no longer
    // asked for, and fall due by their schedule once the pause is over.
    QStringList takeHeldAsked();
    // When takeDue() may next have something: the earliest moment a feed that waits falls due
    // or its server's Retry-After ends. Nothing when no feed waits.
    std::optional<QDateTime> nextWakeUp() const;

    // The outcome of a fetch started by takeDue(). `document` holds the hints of a feed that
    // was read (200); without it (304), the hints of the last reading stay. `maxAge` is the
    // answer's Cache-Control max-age, if any.
    void succeeded(const QString& address, const std::optional<FeedHints>& document = {},
                   std::optional<std::chrono::seconds> maxAge = {});
    // `status` is the HTTP status when the server answered, 0 otherwise; `retryAfter` the
    // answer's Retry-After header as sent.
    void failed(const QString& address, int status = 0, QStringView retryAfter = {});

    bool isRunning(const QString& address) const;
    int runningCount() const { return m_running; }
    std::optional<FeedState> state(const QString& address) const;
    // When the feed is next refreshed, Retry-After included; invalid when background refreshing
    // is off and nobody asked.
    QDateTime nextRefresh(const QString& address) const;
    // When the server of this address may next be asked; invalid when it is not held back.
    QDateTime serverHeldUntil(const QString& address) const;

    // The server an address belongs to, for the per-server limit: scheme, host and port.
    // Local files have none (empty text) and no limit.
    static QString serverOf(const QString& address);

private:
    struct Feed {
        FeedState state;
        QString server;
        bool running = false;
        bool asked = false;   // the user asked for it: due now, whatever the schedule
        bool removed = false; // removed while its fetch ran; goes when the fetch ends
    };

    std::chrono::seconds baseWait(const Feed& feed) const;
    QDateTime schedule(const Feed& feed, std::chrono::seconds wait) const;
    QDateTime outsideSkipped(QDateTime when, const FeedHints& hints) const;
    QDateTime readyAt(const Feed& feed) const;
    // Gives the slot of a fetch back; false when the feed was removed meanwhile (it is gone).
    bool finish(const QString& address);

    Settings m_settings;
    Clock m_clock;
    mutable std::mt19937 m_random;
    QHash<QString, Feed> m_feeds;
    QHash<QString, int> m_runningPerServer;
    QHash<QString, QDateTime> m_heldUntil;
    int m_running = 0;
};
