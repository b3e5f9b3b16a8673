#pragma once

#include "article/Article.h"
#include "core/Failure.h"
#include "core/ItemFields.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>

class ArticleJob;
class ArticleWebPage;
class DocumentLoader;
class FetchJob;
class QWebEngineProfile;
class QWebEngineUrlRequestInterceptor;

// Reads the whole article of a feed item from the item's web page.
//
// The page is fetched as feeds are (the same limits, reasons and proxy), then read in an
// off-screen web page of the reader's own: the page's scripts never run, nothing it names is
// fetched (no pictures, style sheets or frames: finding the article needs none of them), it
// cannot move itself elsewhere and cannot read local files. Readability looks for the article
// on a copy of the document, from a script world that the page cannot reach, and what it finds
// is cleaned once more (core/HtmlCleaner) before anyone shows it.
//
// Needs a QGuiApplication (or QApplication) and Qt WebEngine.
class ArticleReader : public QObject {
    Q_OBJECT
public:
    struct Limits {
        // For Readability on the loaded page, after the fetch.
        std::chrono::milliseconds reading{20000};
    };

    explicit ArticleReader(DocumentLoader& loader, QObject* parent = nullptr);
    ArticleReader(DocumentLoader& loader, Limits limits, QObject* parent = nullptr);
    ~ArticleReader() override;

    // Starts reading the article of `item` (from item.link) and returns at once; the job says
    // when it is done. Jobs belong to the reader, which deletes those left when it goes; delete
    // a job once its result is taken. Deleting one earlier calls its reading off: a job called
    // off sends nothing and touches nothing.
    ArticleJob* start(const ItemFields& item);

private:
    friend class ArticleJob;

    // A page whose reading ended as it should, kept for the next job: a page that is used again
    // keeps its renderer, and loads the next document sooner than a new one.
    ArticleWebPage* takeIdlePage();
    // False when enough pages wait already: the caller lets it go.
    bool keepIdlePage(ArticleWebPage* page);

    DocumentLoader& m_loader;
    Limits m_limits;
    QList<ArticleWebPage*> m_idlePages;
    std::unique_ptr<QWebEngineUrlRequestInterceptor> m_interceptor;
    QWebEngineProfile* m_profile = nullptr;
    QString m_script;
};

// The reading of one item's article. finished() comes once, from the event loop, never from
// within ArticleReader::start().
class ArticleJob : public QObject {
    Q_OBJECT
public:
    ~ArticleJob() override;

    const ItemFields& item() const { return m_item; }
    bool isFinished() const { return m_finished; }
    // The article, or why it could not be read.
    const Result<Article>& result() const { return m_result; }
    // The page the item view shows once the job has finished: the article, or the feed's own
    // text and the reason.
    QByteArray page() const;

Q_SIGNALS:
    void finished();

private:
    friend class ArticleReader;
    ArticleJob(ArticleReader& reader, const ItemFields& item);

    void begin();
    void fetched();
    void loaded(bool ok);
    void read(const QVariant& answer);
    void fail(const QString& why);
    void finishWith(Result<Article> result, bool pageIdle = false);

    ArticleReader& m_reader;
    ItemFields m_item;
    QPointer<FetchJob> m_fetch;
    ArticleWebPage* m_page = nullptr;
    QUrl m_address;
    QTimer m_deadline;
    bool m_finished = false;
    Result<Article> m_result = failed(QStringLiteral("the reading has not finished"));
};
