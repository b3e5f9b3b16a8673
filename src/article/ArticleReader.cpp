#include "article/ArticleReader.h"

#include "article/ArticlePage.h"
#include "article/PageMarkup.h"
#include "core/DocumentLoader.h"
#include "core/HtmlCleaner.h"
#include "core/HtmlText.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

Q_LOGGING_CATEGORY(lcArticle, "tarnel.article", QtWarningMsg)

namespace {

// Nothing a page names is fetched while it is read: the document is all Readability needs, and
// a request would tell the site (or a tracker) that the item was opened.
class RefuseEveryRequest : public QWebEngineUrlRequestInterceptor {
public:
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        // The one request let through is the document itself, which the reader hands over as
        // a data: address; the page may go nowhere else (see ArticleWebPage).
        const bool document =
            info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame &&
            info.requestUrl().scheme() == QLatin1StringView("data");
        info.block(!document);
    }
};

// Runs Readability on a copy of the document, so that what it changes as it works never
// touches the page, and answers with what it found as JSON (or null).
const QString RunReadability = QStringLiteral(R"(
;(function () {
    var found = new Readability(document.cloneNode(true)).parse();
    if (!found)
        return null;
    return JSON.stringify({ title: found.title || "", byline: found.byline || "",
                            content: found.content || "", base: document.baseURI });
})();
)");

QString readabilityScript()
{
    QFile file(QStringLiteral(":/readability/Readability.js"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("Readability.js is missing from the program's resources");
    return QString::fromUtf8(file.readAll()) + RunReadability;
}

} // namespace

// The off-screen page an article is read in. Its scripts are off; it goes nowhere but where
// the reader sends it, opens no window and has no frames.
class ArticleWebPage : public QWebEnginePage {
public:
    ArticleWebPage(QWebEngineProfile* profile, QObject* parent)
        : QWebEnginePage(profile, parent)
    {
    }

    // The next job's document may be loaded; nothing else, as before.
    void allowOneLoad() { m_navigated = false; }

protected:
    bool acceptNavigationRequest(const QUrl&, NavigationType, bool isMainFrame) override
    {
        if (!isMainFrame || m_navigated)
            return false;
        m_navigated = true;
        return true;
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                  const QString&) override
    {
    }

private:
    bool m_navigated = false;
};

ArticleReader::ArticleReader(DocumentLoader& loader, QObject* parent)
    : ArticleReader(loader, Limits{}, parent)
{
}

ArticleReader::ArticleReader(DocumentLoader& loader, Limits limits, QObject* parent)
    : QObject(parent)
    , m_loader(loader)
    , m_limits(limits)
    , m_interceptor(std::make_unique<RefuseEveryRequest>())
    , m_script(readabilityScript())
{
    // Off the record: no cookies, cache or storage kept anywhere.
    m_profile = new QWebEngineProfile(this);
    m_profile->setUrlRequestInterceptor(m_interceptor.get());
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    QWebEngineSettings* s = m_profile->settings();
    // The page's own scripts; Readability runs in the application's world all the same.
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::AutoLoadImages, false);
    s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s->setAttribute(QWebEngineSettings::WebGLEnabled, false);
}

ArticleReader::~ArticleReader()
{
    // Pages go before the profile they were made in.
    qDeleteAll(findChildren<ArticleJob*>(Qt::FindDirectChildrenOnly));
    qDeleteAll(std::exchange(m_idlePages, {}));
    delete m_profile;
}

ArticleWebPage* ArticleReader::takeIdlePage()
{
    if (m_idlePages.isEmpty())
        return nullptr;
    ArticleWebPage* page = m_idlePages.takeLast();
    page->allowOneLoad();
    return page;
}

bool ArticleReader::keepIdlePage(ArticleWebPage* page)
{
    // Two jobs run at once at most in the window; more pages would only hold renderers.
    constexpr int MostIdle = 2;
    if (m_idlePages.size() >= MostIdle)
        return false;
    page->setParent(this);
    m_idlePages.append(page);
    return true;
}

ArticleJob* ArticleReader::start(const ItemFields& item)
{
    auto* job = new ArticleJob(*this, item);
    job->begin();
    return job;
}

ArticleJob::ArticleJob(ArticleReader& reader, const ItemFields& item)
    : QObject(&reader)
    , m_reader(reader)
    , m_item(item)
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("reading the page took longer than %1 s")
                 .arg(double(m_reader.m_limits.reading.count()) / 1000.0));
    });
}

ArticleJob::~ArticleJob()
{
    // A page that goes answers its scripts still under way, with nothing; this job no longer
    // listens.
    m_finished = true;
    delete m_page;
    delete m_fetch;
}

QByteArray ArticleJob::page() const
{
    return m_result ? ArticlePage::articlePage(m_item, *m_result)
                    : ArticlePage::unreadPage(m_item, m_result.error());
}

void ArticleJob::begin()
{
    // The item's link comes from the feed: only a web page is fetched, never a local file.
    const QUrl link(m_item.link.trimmed());
    const QString scheme = link.scheme().toLower();
    if (m_item.link.trimmed().isEmpty())
        return fail(QStringLiteral("the item links to no page"));
    if (!link.isValid() || link.host().isEmpty() ||
        (scheme != QLatin1StringView("http") && scheme != QLatin1StringView("https")))
        return fail(QStringLiteral("the item's link is no web address: %1").arg(m_item.link));
    m_fetch = m_reader.m_loader.start(link.toString(QUrl::FullyEncoded), this);
    connect(m_fetch, &FetchJob::finished, this, &ArticleJob::fetched);
}

void ArticleJob::fetched()
{
    FetchJob* fetch = m_fetch;
    m_fetch = nullptr;
    fetch->deleteLater();
    FetchResult body = fetch->takeResult();
    if (!body)
        return fail(body.error());
    m_address = fetch->address();
    const Result<PageMarkup::Loadable> loadable =
        PageMarkup::loadable(std::move(body).value(), fetch->contentType());
    if (!loadable)
        return fail(loadable.error());

    m_page = m_reader.takeIdlePage();
    if (m_page)
        m_page->setParent(this);
    else
        m_page = new ArticleWebPage(m_reader.m_profile, this);
    connect(m_page, &QWebEnginePage::loadFinished, this, &ArticleJob::loaded);
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [this] { fail(QStringLiteral("the page's reader stopped")); });
    m_deadline.start(m_reader.m_limits.reading);
    m_page->setContent(loadable->markup, loadable->mimeType, m_address);
}

void ArticleJob::loaded(bool ok)
{
    if (m_finished)
        return;
    // Only the document handed over counts; a load it starts on its own (a refresh tag) is
    // refused, and ends as a failed load of its own.
    disconnect(m_page, &QWebEnginePage::loadFinished, this, &ArticleJob::loaded);
    if (!ok)
        return fail(QStringLiteral("the page could not be read"));
    const QPointer<ArticleJob> self(this);
    m_page->runJavaScript(m_reader.m_script, QWebEngineScript::ApplicationWorld,
                          [self](const QVariant& answer) {
                              if (self)
                                  self->read(answer);
                          });
}

void ArticleJob::read(const QVariant& answer)
{
    if (m_finished)
        return;
    const QJsonObject found = QJsonDocument::fromJson(answer.toString().toUtf8()).object();
    if (found.isEmpty())
        return fail(QStringLiteral("Readability found no article in it"));
    // Readability makes the addresses it knows absolute against the document's base; the rest
    // go against the same base, or the page's address when the page set a base of another kind.
    QUrl base(found.value(QLatin1StringView("base")).toString());
    const QString baseScheme = base.scheme().toLower();
    if (baseScheme != QLatin1StringView("http") && baseScheme != QLatin1StringView("https"))
        base = m_address;
    Article article;
    article.title = found.value(QLatin1StringView("title")).toString();
    article.byline = found.value(QLatin1StringView("byline")).toString().simplified();
    article.content =
        HtmlCleaner::cleanFragment(found.value(QLatin1StringView("content")).toString(), base);
    article.address = m_address.toString();
    if (HtmlText::visibleText(article.content).isEmpty())
        return fail(QStringLiteral("Readability found no article text in it"));
    finishWith(std::move(article), true);
}

void ArticleJob::fail(const QString& why)
{
    qCInfo(lcArticle, "no article from %s: %s", qPrintable(m_item.link), qPrintable(why));
    finishWith(failed(why));
}

void ArticleJob::finishWith(Result<Article> result, bool pageIdle)
{
    if (m_finished)
        return;
    m_finished = true;
    m_deadline.stop();
    m_result = std::move(result);
    // The renderer is not needed any longer. A page's scripts still under way are answered,
    // with nothing, as it goes; this job takes no answer any more.
    if (m_page) {
        // A page whose document was read to the end may read the next one; any other (called
        // off, failed, stopped) goes.
        disconnect(m_page, nullptr, this, nullptr);
        if (!pageIdle || !m_reader.keepIdlePage(m_page))
            m_page->deleteLater();
        m_page = nullptr;
    }
    // Always from the event loop: a caller connects after start() returns, and may delete the
    // job in its slot.
    QMetaObject::invokeMethod(this, &ArticleJob::finished, Qt::QueuedConnection);
}
