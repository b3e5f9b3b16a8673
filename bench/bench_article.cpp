// The time from asking for an item's whole article to its page being ready, for a 200 KB news
// page served on loopback, beside the time a bare QWebEnginePage takes to load the same page
// in the same run; and the time from W to the article shown in a real item view, beside a bare
// QWebEngineView loading the same page. Prints the medians and their ratios.
//
// build/bench/bench_article [runs]

#include "article/ArticleReader.h"
#include "core/DocumentLoader.h"
#include "reader/FeedReader.h"
#include "reader/view/WholeArticleView.h"
#include "support/LoopbackHttpServer.h"
#include "ui/AddressOpener.h"
#include "ui/WebHtmlView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

// A news page as sites serve them: navigation, an inline script bundle, the article with its
// pictures, comments and a sidebar; about 200 KB.
QByteArray newsPage()
{
    // The head comes first and holds an inline script of 1800 lines, each about 67 bytes, so
    // roughly 120 KB of the page is script that the article reader has to get past before it
    // reaches any body text.
    QByteArray page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Harbour reopens"
                      "</title><link rel=\"stylesheet\" href=\"/static/site.css\"><script>";
    for (int i = 0; i < 1800; ++i)
        page += "window.__state" + QByteArray::number(i) + " = {id: " + QByteArray::number(i) +
                ", flags: [1, 2, 3], name: \"module\"};\n";
    page += "</script></head><body><header class=\"site-header\"><nav class=\"menu\">";
    for (int i = 0; i < 200; ++i)
        page += "<a href=\"/section/" + QByteArray::number(i) + "/\">Section " +
                QByteArray::number(i) + "</a> ";
    page += "</nav></header><main><article><h1>Harbour reopens after the storm</h1>"
            "<p class=\"byline\">By Mara Lindqvist</p>";
    // There are 100 paragraphs, and each tenth one (i = 0, 10, …, 90) is followed by a figure,
    // which makes 10 images; their sources are relative, so they resolve against the page's /news/
    // address.
    for (int i = 0; i < 100; ++i) {
        page += "<p>The harbour of Eastwick opened again on Monday morning, three days after the "
                "storm tore loose two of its floating piers and left the fishing fleet waiting "
                "in the bay. Workers cleared the debris from the main channel, and the first "
                "boats came in with the tide shortly after six. <a href=\"/news/" +
                QByteArray::number(i) + ".html\">More on this</a>.</p>";
        if (i % 10 == 0)
            page += "<figure><img src=\"pics/" + QByteArray::number(i) +
                    ".jpg\" alt=\"A picture\"><figcaption>Boats at the quay.</figcaption>"
                    "</figure>";
    }
    page += "</article><section class=\"comments\">";
    // The 300 comments and the 100 sidebar links sit outside the article element, so they are text
    // the reader has to leave out.
    for (int i = 0; i < 300; ++i)
        page += "<div class=\"comment\"><p>Comment " + QByteArray::number(i) +
                ": about time they fixed that quay, my uncle's boat was out all weekend.</p>"
                "</div>";
    page += "</section></main><aside class=\"sidebar\"><h2>Most read</h2><ul>";
    for (int i = 0; i < 100; ++i)
        page += "<li><a href=\"/news/most/" + QByteArray::number(i) +
                "\">Lighthouse keeper retires after forty years</a></li>";
    page += "</ul></aside><footer class=\"footer\">The Coastal Gazette</footer></body></html>";
    return page;
}

// The vector is taken by value, so sorting leaves the caller's order alone; with an even count the
// upper middle value is returned, e.g. 4 values give index 2, and the default 15 runs give index
// 7.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    // As the reader does: the web engine's sandbox refuses to start as root.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // This must be set before the QApplication is constructed, as Qt WebEngine requires.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // A missing number or a zero gives toInt 0, which is clamped to 1 run; with no argument there
    // are 15 runs.
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 15;

    LoopbackHttpServer server;
    LoopbackHttpServer::Answer answer;
    answer.body = newsPage();
    answer.contentType = "text/html; charset=utf-8";
    // This is the only path the server is given an answer for, so the article job and the bare
    // loads all fetch the same bytes.
    server.answer(QStringLiteral("/news/story.html"), answer);
    const QString address = server.url(QStringLiteral("/news/story.html"));
    const ItemFields item{QStringLiteral("Harbour reopens"), address, QString(), QString()};

    DocumentLoader loader;
    ArticleReader reader(loader);
    // A profile constructed without a storage name is off-the-record, so the bare loads keep
    // nothing on disk between runs.
    QWebEngineProfile bareProfile;

    const auto readArticle = [&] {
        QElapsedTimer clock;
        clock.start();
        // The clock already runs, so the job's setup counts; the spy is attached only after
        // start(), so the timing relies on finished being delivered later through the event loop.
        ArticleJob* job = reader.start(item);
        QSignalSpy finished(job, &ArticleJob::finished);
        // A timeout or a failed result stops the whole benchmark, printing the job's error.
        if (!finished.wait(60000) || !job->result())
            qFatal("no article: %s", qPrintable(job->result().error()));
        // Taking the page happens before the clock is read, so getting it is part of the measured
        // time.
        const QByteArray page = job->page();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        // The caller owns the job and deletes it only after the time is taken.
        delete job;
        return ms;
    };
    const auto loadBarePage = [&] {
        // Each call makes a fresh page on the shared profile, and the page is destroyed when the
        // lambda returns.
        QWebEnginePage page(&bareProfile);
        QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
        QElapsedTimer clock;
        clock.start();
        page.load(QUrl(address));
        if (!loaded.wait(60000))
            qFatal("the bare page did not load");
        return double(clock.nsecsElapsed()) / 1e6;
    };

    // Both start their renderers once before anything is timed.
    readArticle();
    loadBarePage();
    std::vector<double> article;
    std::vector<double> bare;
    // The two kinds of run alternate, so a slow spell of the machine falls on both series alike.
    for (int i = 0; i < runs; ++i) {
        article.push_back(readArticle());
        bare.push_back(loadBarePage());
    }
    const double a = median(article);
    const double b = median(bare);
    std::printf("page: %lld bytes, %d runs each\n", qint64(answer.body.size()), runs);
    std::printf("whole article ready (fetch, Readability, cleaning, page): median %.1f ms\n", a);
    std::printf("bare QWebEnginePage load of the same page:                median %.1f ms\n", b);
    std::printf("ratio: %.2f (aim: at most 1.5)\n", a / b);

    // The same in the window's parts: an item of a feed shown in a real item view, then W.
    QTemporaryDir dir;
    const DataRoot root(dir.path());
    // The data root has to be usable, otherwise the item view and the whole-article view have
    // nowhere to work.
    if (!root.ensureRoot())
        qFatal("no data root");
    QDir(dir.path()).mkpath(QStringLiteral("HTML"));
    const QString feedFile = dir.filePath(QStringLiteral("feed.xml"));
    {
        QFile feed(feedFile);
        if (!feed.open(QIODevice::WriteOnly))
            qFatal("cannot write the feed");
        // The feed has one item whose link is the loopback page, so pressing W on item 0 fetches
        // the same 200 KB news page.
        feed.write("<rss version=\"2.0\"><channel><title>Gazette</title><item><title>Harbour "
                   "reopens</title><link>" +
                   address.toUtf8() +
                   "</link><description>Short.</description></item></channel></rss>");
    }
    FeedReader feed(root, loader);
    feed.loadFeed(feedFile);
    // Like readArticle, this relies on loaded arriving through the event loop after loadFeed has
    // returned.
    QSignalSpy listed(&feed, &FeedReader::loaded);
    if (!listed.wait(20000))
        qFatal("the feed was not read");
    DesktopAddressOpener opener;
    QWidget window;
    window.resize(800, 600);
    QListWidget headlines(&window);
    auto* view = new WebHtmlView(opener, true, &window);
    view->setGeometry(0, 100, 800, 500);
    // Each page the feed reader produces is navigated to in the item view, so both the feed text
    // and the article reach the screen this way.
    QObject::connect(&feed, &FeedReader::pageChanged, view, &WebHtmlView::navigate);
    window.show();
    // Item 0 is shown before WholeArticleView is constructed.
    feed.showItem(0);
    WholeArticleView whole({&headlines, view}, root, feed,
                           [&]() -> ArticleReader& { return reader; });
    QWebEngineView bareView;
    // With no HTTP cache, and with the query string added at each load, every bare load goes to
    // the server again.
    bareView.page()->profile()->setHttpCacheType(QWebEngineProfile::NoCache);
    bareView.resize(800, 500);
    bareView.show();

    std::vector<double> readTimes; // from W to the article's page written
    const auto pressW = [&] {
        // Each press first goes back to the feed text and waits for it to be shown, so the toggle
        // always goes from feed text to article; if pageShown never comes, the press carries on
        // after 20 s.
        whole.showFeedText();
        QSignalSpy back(view, &WebHtmlView::pageShown);
        back.wait(20000);
        QSignalSpy shown(&whole, &WholeArticleView::articleShown);
        QElapsedTimer clock;
        clock.start();
        // The clock runs from the trigger: readTimes gets the time to articleShown, and the
        // returned time runs on until the view has shown the page.
        whole.toggleAction()->trigger();
        if (!shown.wait(60000))
            qFatal("the article was not shown");
        readTimes.push_back(double(clock.nsecsElapsed()) / 1e6);
        // The view shows the article once it has loaded its page or put it in place of the
        // one shown.
        QSignalSpy drawn(view, &WebHtmlView::pageShown);
        if (!drawn.wait(20000))
            qFatal("the item view did not load the article");
        return double(clock.nsecsElapsed()) / 1e6;
    };
    const auto loadBareView = [&] {
        QSignalSpy loaded(&bareView, &QWebEngineView::loadFinished);
        QElapsedTimer clock;
        clock.start();
        bareView.load(
            QUrl(address + QStringLiteral("?") + QString::number(clock.msecsSinceReference())));
        if (!loaded.wait(60000))
            qFatal("the bare view did not load");
        return double(clock.nsecsElapsed()) / 1e6;
    };
    // These warm-up calls start both renderers; readTimes is then cleared so the warm-up press
    // stays out of its median.
    pressW();
    loadBareView();
    readTimes.clear();
    std::vector<double> shownTimes;
    std::vector<double> bareViewTimes;
    for (int i = 0; i < runs; ++i) {
        shownTimes.push_back(pressW());
        bareViewTimes.push_back(loadBareView());
    }
    const double w = median(shownTimes);
    const double v = median(bareViewTimes);
    // After the clear, readTimes holds one entry for each timed press, as many as shownTimes.
    std::printf("W to the article's page written for the item view:        median %.1f ms\n",
                median(readTimes));
    std::printf("W to the article shown in the item view:                 median %.1f ms\n", w);
    std::printf("bare QWebEngineView load of the same page:                median %.1f ms\n", v);
    // A ratio above 1.5 means the W path missed its aim against the bare view.
    std::printf("ratio: %.2f (aim: at most 1.5)\n", w / v);
    return 0;
}
