#include "ui/WebHtmlView.h"

#include "ui/AddressOpener.h"

#include <QEvent>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <utility>

namespace {

// "about:blank", or the page file at a path.
QUrl urlOf(const QString& address)
{
    return address == QLatin1StringView("about:blank")
               ? QUrl(address)
               : QUrl::fromLocalFile(QFileInfo(address).absoluteFilePath());
}

void openOutside(AddressOpener& opener, const QUrl& url)
{
    opener.openLink(nullptr, url.toString(QUrl::FullyEncoded));
}

// Takes the first navigation of a page that asked for a new window (a link with target _blank)
// and hands it to the user's browser instead.
class ExternalLinkPage : public QWebEnginePage {
public:
    ExternalLinkPage(AddressOpener& opener, QObject* parent)
        : QWebEnginePage(parent)
        , m_opener(opener)
    {
    }

    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override
    {
        openOutside(m_opener, url);
        deleteLater();
        return false;
    }

private:
    AddressOpener& m_opener;
};

} // namespace

ReaderPage::ReaderPage(AddressOpener& opener, bool remoteContent, QObject* parent)
    : QWebEnginePage(parent)
    , m_opener(opener)
{
    QWebEngineSettings* s = settings();
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    // The item page is a local file; the pictures and styles of a feed's items are on the web.
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, remoteContent);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
}

bool ReaderPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (type == NavigationTypeLinkClicked) {
        openOutside(m_opener, url);
        return false;
    }
    if (!isMainFrame)
        return true;
    // The main frame goes only where the program sends it; a page cannot move it elsewhere
    // (a refresh tag, a form) on its own.
    return type == NavigationTypeTyped || type == NavigationTypeReload;
}

QWebEnginePage* ReaderPage::createWindow(WebWindowType)
{
    return new ExternalLinkPage(m_opener, this);
}

WebHtmlView::WebHtmlView(AddressOpener& opener, bool remoteContent, QWidget* parent)
    : QWebEngineView(parent)
{
    setPage(new ReaderPage(opener, remoteContent, this));
    setContextMenuPolicy(Qt::NoContextMenu);
    // The zoom is re-applied after each load, since the engine may keep a zoom per origin.
    connect(this, &QWebEngineView::loadStarted, this, [this] { m_loading = true; });
    connect(this, &QWebEngineView::loadFinished, this, [this](bool ok) {
        m_loading = false;
        m_loadedWell = ok;
        setZoomFactor(zoomFactorForLevel(m_level));
        Q_EMIT pageShown();
    });
}

void WebHtmlView::navigate(const QString& address)
{
    ++m_request;
    m_address = address;
    setUrl(urlOf(address));
}

bool WebHtmlView::showsLoaded(const QString& address) const
{
    return !m_loading && m_loadedWell && address == m_address && url() == urlOf(address);
}

void WebHtmlView::showRewritten(const QString& address, const QByteArray& bytes)
{
    if (!showsLoaded(address)) {
        navigate(address);
        return;
    }
    // Loading the file again would start a new document and lay it out from nothing; the new
    // one takes the old one's place instead. The page is parsed by DOMParser, which never runs
    // what it parses, in the reader's own script world, which the page cannot reach (the page
    // runs no script anyway). The document keeps its address, settings and zoom.
    const quint64 request = ++m_request;
    const QString html = QString::fromLocal8Bit(bytes);
    const QString script =
        QStringLiteral("(function (html) {"
                       " try {"
                       "  const parsed = new DOMParser().parseFromString(html, 'text/html');"
                       "  document.replaceChild(document.adoptNode(parsed.documentElement),"
                       "  document.documentElement);"
                       "  window.scrollTo(0, 0);"
                       "  return true;"
                       " } catch (e) { return false; }"
                       "})(") +
        QString::fromUtf8(QJsonDocument(QJsonArray{html}).toJson(QJsonDocument::Compact))
            .chopped(1)
            .mid(1) +
        QStringLiteral(")");
    page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                          [this, request, address](const QVariant& done) {
                              // No answer at all: the page went, with the view.
                              if (!done.isValid() || request != m_request)
                                  return; // something newer was asked for meanwhile
                              if (done.toBool())
                                  Q_EMIT pageShown();
                              else
                                  navigate(address);
                          });
}

bool WebHtmlView::event(QEvent* event)
{
    // The engine adds the widget that takes the page's focus once a page shows; it becomes the
    // view's focus proxy only afterwards.
    if (event->type() == QEvent::ChildAdded && !m_tabNeighbours) {
        // Where the view stands now, before the new widget moves it.
        QWidget* before = previousInFocusChain();
        QWidget* after = nextInFocusChain();
        while (after != this && isAncestorOf(after))
            after = after->nextInFocusChain();
        m_tabNeighbours = {before, after};
        QMetaObject::invokeMethod(this, &WebHtmlView::keepPlaceInTabOrder, Qt::QueuedConnection);
    }
    return QWebEngineView::event(event);
}

void WebHtmlView::keepPlaceInTabOrder()
{
    const auto neighbours = std::exchange(m_tabNeighbours, std::nullopt);
    QWidget* proxy = focusProxy();
    if (!neighbours || !proxy)
        return;
    // The proxy and the view went to the end of the window's tab order; they belong where the
    // view stood, between the controls before and after it.
    const auto [before, after] = *neighbours;
    if (before && before != this && before != window())
        QWidget::setTabOrder(before, proxy);
    if (after && after != this && after != window())
        QWidget::setTabOrder(proxy, after);
}

void WebHtmlView::setTextSize(int level)
{
    setZoomFactor(zoomFactorForLevel(level));
    m_level = level;
}
