#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class ArticleJob;
class ArticleReader;
class ItemStore;

// Fetches the whole articles of a feed's new items into the item store, in the background of
// the window: a few at a time, so that the window, the item view and the refresh of other
// feeds never wait for them, and at most a bounded number for one refresh, so that a feed that
// brings hundreds of items at once does not keep the network busy for an hour.
//
// An article that cannot be read is not kept and is not asked for again in this run: reading
// it once more when the item is shown (or W is pressed) is the user's choice.
class ArticleQueue : public QObject {
    Q_OBJECT
public:
    static constexpr int AtOnce = 2;
    static constexpr int MostPerRefresh = 50;

    // `reader` gives the article reader, made when the first article is fetched; the store
    // must outlive this object.
    ArticleQueue(std::function<ArticleReader&()> reader, ItemStore& store,
                 QObject* parent = nullptr);
    ~ArticleQueue() override;

    // The items of `keys` (new in one refresh of the feed at address, in the feed's order) get
    // their articles, the first MostPerRefresh of them that have none yet.
    void fetchNewItems(const QString& address, const QStringList& keys);
    // Calls off every fetch under way and forgets those waiting; nothing starts any more.
    void stop();

    int running() const { return int(m_running.size()); }
    int waiting() const { return int(m_waiting.size()); }

Q_SIGNALS:
    // The article of that item is in the store now.
    void articleKept(const QString& address, const QString& key);
    // Nothing runs and nothing waits.
    void idle();

private:
    struct Wanted {
        QString address;
        QString key;
    };
    void pump();
    void finished(ArticleJob* job);

    std::function<ArticleReader&()> m_reader;
    ItemStore& m_store;
    QList<Wanted> m_waiting;
    QHash<ArticleJob*, Wanted> m_running;
    // address + '\n' + key of the items asked for in this run: each is fetched once.
    QSet<QString> m_asked;
    bool m_stopped = false;
};
