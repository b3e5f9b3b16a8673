/*
 * Runs a RefreshEngine on a thread of its own and relays between it and the window's thread. The
 * constructor moves the engine to that thread, and each later call reaches it through
 * QMetaObject::invokeMethod, which runs a lambda on the engine's thread; these calls go out only
 * while the thread runs. Outcomes come back by queued signals to heard(), which gathers news for
 * feeds it has names for, and the engine's idle signal ends a round in roundOver(). m_names maps
 * each address to the first name given for it and lives on this side, so news is named without
 * asking the engine. After stop(), start() does nothing.
 */
#include "refresh/BackgroundRefresh.h"

#include "core/Logging.h"

BackgroundRefresh::BackgroundRefresh(const DataRoot& root, RefreshScheduler::Settings settings,
                                     Notifier* notifier, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_notifier(notifier)
    , m_engine(new RefreshEngine(root, settings))
{
    // Registered so that a queued connection can also carry roundFinished's list.
    qRegisterMetaType<QList<FeedNews>>();
    m_thread.setObjectName(QStringLiteral("refresh"));
    // The engine is built without a parent, which moveToThread needs; deleteLater on the thread's
    // end then deletes it on that thread.
    m_engine->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_engine, &QObject::deleteLater);
    // Queued: the engine speaks from its thread; what it says is heard here, in order.
    connect(m_engine, &RefreshEngine::feedRefreshed, this, &BackgroundRefresh::heard,
            Qt::QueuedConnection);
    connect(m_engine, &RefreshEngine::idle, this, &BackgroundRefresh::roundOver,
            Qt::QueuedConnection);
}

BackgroundRefresh::~BackgroundRefresh()
{
    stop();
    // After a stop() that ended a running thread, m_engine is null and this does nothing.
    delete m_engine; // still here when the thread never ran
}

void BackgroundRefresh::stop()
{
    if (!m_engine)
        return;
    // Cut first, so that signals the engine sends from here on no longer reach this object.
    disconnect(m_engine, nullptr, this, nullptr);
    if (m_thread.isRunning()) {
        m_thread.quit();
        m_thread.wait(); // the engine goes with the thread's end
        // Nulled so that the destructor does not delete the engine a second time.
        m_engine = nullptr;
    }
    m_stopped = true;
}

QStringList BackgroundRefresh::addressesOf(const QList<SavedFeed>& feeds)
{
    QStringList addresses;
    for (const SavedFeed& feed : feeds) {
        // Drops empty addresses and repeats and keeps the first-seen order: ["a", "b", "a", ""]
        // gives ["a", "b"].
        if (!feed.address.isEmpty() && !addresses.contains(feed.address))
            addresses.append(feed.address);
    }
    return addresses;
}

void BackgroundRefresh::start(const QList<SavedFeed>& feeds, bool refreshAll)
{
    if (m_stopped || !m_engine)
        return;
    // Once the thread runs, start only passes the feeds on, as setFeeds does, and `refreshAll` is
    // ignored.
    if (m_thread.isRunning())
        return setFeeds(feeds);
    m_names.clear();
    for (const SavedFeed& feed : feeds) {
        // The first name given for an address wins, which is the name nameOf returns.
        if (!m_names.contains(feed.address))
            m_names.insert(feed.address, feed.name);
    }
    // Started before the calls below are posted, so the engine's thread has an event loop to run
    // them.
    m_thread.start(QThread::LowPriority);
    const QStringList addresses = addressesOf(feeds);
    // refreshOnce makes every feed due at once; setFeeds only adopts the list and leaves the
    // scheduling to the engine.
    if (refreshAll)
        QMetaObject::invokeMethod(m_engine, [engine = m_engine, addresses] {
            engine->refreshOnce(addresses);
        });
    else
        QMetaObject::invokeMethod(m_engine, [engine = m_engine, addresses] {
            engine->setFeeds(addresses);
        });
}

void BackgroundRefresh::setFeeds(const QList<SavedFeed>& feeds)
{
    // Names are kept even before the thread runs, so nameOf answers from the start.
    m_names.clear();
    for (const SavedFeed& feed : feeds) {
        if (!m_names.contains(feed.address))
            m_names.insert(feed.address, feed.name);
    }
    if (!m_thread.isRunning())
        return;
    QMetaObject::invokeMethod(m_engine, [engine = m_engine, addresses = addressesOf(feeds)] {
        engine->setFeeds(addresses);
    });
}

void BackgroundRefresh::refreshNow(const QString& address)
{
    if (m_thread.isRunning())
        QMetaObject::invokeMethod(m_engine, [engine = m_engine, address] {
            engine->refreshNow(address);
        });
}

void BackgroundRefresh::refreshAllNow()
{
    if (m_thread.isRunning())
        QMetaObject::invokeMethod(m_engine, [engine = m_engine] { engine->refreshAllNow(); });
}

void BackgroundRefresh::moveFeed(const QString& from, const QString& to)
{
    // The name follows the address; when `from` has no name, nothing is added under `to`.
    if (const QString name = m_names.take(from); !name.isEmpty())
        m_names.insert(to, name);
    if (m_thread.isRunning())
        QMetaObject::invokeMethod(m_engine, [engine = m_engine, from, to] {
            engine->moveFeed(from, to);
        });
}

QString BackgroundRefresh::nameOf(const QString& address) const
{
    return m_names.value(address);
}

// Example: a Read outcome with added 3 for a named feed that has been read before becomes one
// FeedNews entry. Every outcome is passed on below, news or not.
void BackgroundRefresh::heard(const RefreshOutcome& outcome)
{
    // A feed's first reading is the store filling, not news.
    if (outcome.kind == RefreshOutcome::Kind::Read && outcome.added > 0 && !outcome.firstRead
        && m_names.contains(outcome.address)) {
        m_news.append(FeedNews{m_names.value(outcome.address), outcome.address, outcome.added,
                               outcome.addedHeadlines});
    }
    Q_EMIT feedRefreshed(outcome);
}

void BackgroundRefresh::roundOver()
{
    // Emptied here whether or not a notice goes out, so each round starts with no news; m_notifier
    // is a QPointer and is null once the notifier is gone.
    const QList<FeedNews> news = std::exchange(m_news, {});
    if (m_notifier) {
        if (const std::optional<Notifier::Notice> notice = Notifier::compose(news))
            m_notifier->show(*notice);
    }
    Q_EMIT roundFinished(news);
}
