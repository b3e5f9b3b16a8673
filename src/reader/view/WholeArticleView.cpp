#include "reader/view/WholeArticleView.h"

#include "article/ArticlePage.h"
#include "article/ArticleReader.h"
#include "core/Failure.h"
#include "core/Logging.h"
#include "core/TextFiles.h"
#include "reader/FeedReader.h"
#include "reader/ItemPages.h"
#include "store/ItemStore.h"
#include "ui/HtmlView.h"

#include <QAction>
#include <QListWidget>

WholeArticleView::WholeArticleView(WholeArticleControls controls, const DataRoot& root,
                                   FeedReader& reader, std::function<ArticleReader&()> articles,
                                   QObject* parent)
    : QObject(parent)
    , m_ui(controls)
    , m_root(root)
    , m_reader(reader)
    , m_articles(std::move(articles))
{
    m_toggle = new QAction(QStringLiteral("Show whole article"), this);
    m_toggle->setObjectName(QStringLiteral("wholeArticle"));
    m_toggle->setShortcut(QKeySequence(Qt::Key_W));
    // On the headlines and the item: W typed into a text box stays a letter.
    m_toggle->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(m_toggle, &QAction::triggered, this, &WholeArticleView::toggle);
    m_ui.headlineList->addAction(m_toggle);
    m_ui.itemView->widget()->addAction(m_toggle);

    // Anything else the reader puts in the view, and any new listing, ends the article's turn:
    // a fetch under way is called off and its result never shows.
    connect(&m_reader, &FeedReader::pageChanged, this, [this] {
        cancel();
        m_whole = false;
    });
    connect(&m_reader, &FeedReader::headlinesChanged, this, [this] {
        cancel();
        m_whole = false;
    });
}

WholeArticleView::~WholeArticleView()
{
    cancel();
}

bool WholeArticleView::shownItemIsStored() const
{
    return m_store && m_reader.isStoredFeed() && !m_reader.currentItem().key.isEmpty();
}

void WholeArticleView::toggle()
{
    if (m_whole)
        showFeedText();
    else
        showWhole();
}

void WholeArticleView::itemShown()
{
    bool always = false;
    if (shownItemIsStored())
        skipOnFailure(lcReader(), [&] { always = m_store->wholeArticle(m_reader.askedAddress()); });
    if (always)
        showWhole();
}

void WholeArticleView::showWhole()
{
    const ItemRecord& shown = m_reader.currentItem();
    if (shown.key.isEmpty() && shown.link.isEmpty())
        return; // no item is shown
    cancel();
    const ItemFields item = ItemPages::pageFields(shown);
    const bool stored = shownItemIsStored();
    std::optional<Article> kept;
    if (stored)
        skipOnFailure(lcReader(),
                      [&] { kept = m_store->article(m_reader.askedAddress(), shown.key); });
    m_whole = true;
    if (kept) {
        writeAndShow(ArticlePage::articlePage(item, *kept));
        Q_EMIT articleShown();
        return;
    }
    writeAndShow(ArticlePage::fetchingPage(item));
    m_jobAddress = m_reader.askedAddress();
    m_jobKey = shown.key;
    m_jobStored = stored;
    m_job = m_articles().start(item);
    connect(m_job, &ArticleJob::finished, this, &WholeArticleView::fetched);
    // The reader deletes the jobs it still has when it goes.
    connect(m_job, &QObject::destroyed, this, [this, job = m_job] {
        if (m_job == job)
            m_job = nullptr;
    });
}

void WholeArticleView::showFeedText()
{
    cancel();
    m_whole = false;
    const ItemRecord& shown = m_reader.currentItem();
    if (shown.key.isEmpty() && shown.link.isEmpty())
        return;
    skipOnFailure(lcReader(), [&] {
        ItemPages::writeItemPage(m_root, shown);
        m_ui.itemView->navigate(m_root.itemPage());
    });
}

void WholeArticleView::cancel()
{
    // A job called off sends nothing.
    delete m_job;
    m_job = nullptr;
}

void WholeArticleView::fetched()
{
    ArticleJob* job = m_job;
    m_job = nullptr;
    if (!job)
        return;
    job->deleteLater();
    if (const Result<Article>& article = job->result(); article && m_jobStored) {
        // Kept for the next time, also when it cannot be shown now; a page that could not be
        // read is not, so that it can be tried again.
        skipOnFailure(lcReader(), [&] { m_store->keepArticle(m_jobAddress, m_jobKey, *article); });
    }
    writeAndShow(job->page());
    Q_EMIT articleShown();
}

void WholeArticleView::writeAndShow(const QByteArray& page)
{
    // The article is the page of the item shown: it goes where the item's page goes.
    skipOnFailure(lcReader(), [&] {
        orThrow(TextFiles::replaceFile(m_root.itemPage(), page));
        m_ui.itemView->showRewritten(m_root.itemPage(), page);
    });
}
