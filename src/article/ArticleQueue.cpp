/*
 * Keeps a waiting list and a table of running jobs. fetchNewItems queues items that have no
 * article yet, and pump starts jobs until AtOnce run. Each finished job stores its article and
 * pumps again. Store failures are logged and skipped rather than passed on, and after stop nothing
 * starts.
 */
#include "article/ArticleQueue.h"

#include "article/ArticleReader.h"
#include "core/Failure.h"
#include "reader/ItemPages.h"
#include "store/ItemStore.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcArticle)

ArticleQueue::ArticleQueue(std::function<ArticleReader&()> reader, ItemStore& store,
                           QObject* parent)
    : QObject(parent)
    , m_reader(std::move(reader))
    , m_store(store)
{
}

ArticleQueue::~ArticleQueue()
{
    stop();
}

void ArticleQueue::fetchNewItems(const QString& address, const QStringList& keys)
{
    if (m_stopped || keys.isEmpty())
        return;
    QStringList missing;
    // If the store fails, missing stays empty and nothing is queued.
    skipOnFailure(lcArticle(), [&] { missing = m_store.withoutArticle(address, keys); });
    int taken = 0;
    for (const QString& key : std::as_const(missing)) {
        // taken also counts keys asked for earlier: with 60 missing keys whose first 10 were asked
        // before, the first 50 are looked at and only 40 are queued.
        if (taken == MostPerRefresh)
            break;
        ++taken;
        const QString id = address + u'\n' + key;
        if (m_asked.contains(id))
            continue;
        m_asked.insert(id);
        m_waiting.append({address, key});
    }
    pump();
}

void ArticleQueue::stop()
{
    m_stopped = true;
    m_waiting.clear();
    // Deleting a job calls it off: it says nothing more.
    const QList<ArticleJob*> jobs = m_running.keys();
    m_running.clear();
    qDeleteAll(jobs);
}

void ArticleQueue::pump()
{
    while (!m_stopped && m_running.size() < AtOnce && !m_waiting.isEmpty()) {
        const Wanted next = m_waiting.takeFirst();
        std::optional<ItemRecord> item;
        skipOnFailure(lcArticle(), [&] { item = m_store.item(next.address, next.key); });
        // Let go since, or a feed forgotten since.
        if (!item)
            continue;
        ArticleJob* job = m_reader().start(ItemPages::pageFields(*item));
        m_running.insert(job, next);
        connect(job, &ArticleJob::finished, this, [this, job] { finished(job); });
    }
    // This is also reached when nothing new was queued, so idle can be emitted more than once.
    if (m_running.isEmpty() && m_waiting.isEmpty())
        Q_EMIT idle();
}

void ArticleQueue::finished(ArticleJob* job)
{
    const Wanted done = m_running.take(job);
    // deleteLater, not delete: this runs inside the job's own finished signal.
    job->deleteLater();
    // A failed article is neither kept nor queued again, because its id stays in m_asked.
    if (const Result<Article>& article = job->result()) {
        bool kept = false;
        skipOnFailure(lcArticle(),
                      [&] { kept = m_store.keepArticle(done.address, done.key, *article); });
        if (kept)
            Q_EMIT articleKept(done.address, done.key);
    }
    pump();
}
