#include "WebHtmlView.h"

#include "AddressOpener.h"

#include <QFileInfo>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace {

void openOutside(AddressOpener& opener, const QUrl& url)
{
    const QString address = url.toString(QUrl::FullyEncoded);
    if (AddressOpener::isOpenable(address))
        opener.open(nullptr, AddressOpener::handedOn(address));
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

ReaderPage::ReaderPage(AddressOpener& opener, QObject* parent)
    : QWebEnginePage(parent)
    , m_opener(opener)
{
    QWebEngineSettings* s = settings();
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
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

WebHtmlView::WebHtmlView(AddressOpener& opener, QWidget* parent)
    : QWebEngineView(parent)
{
    setPage(new ReaderPage(opener, this));
    setContextMenuPolicy(Qt::NoContextMenu);
    // The zoom is re-applied after each load, since the engine may keep a zoom per origin.
    connect(this, &QWebEngineView::loadFinished, this,
            [this] { setZoomFactor(zoomFactorForLevel(m_level)); });
}

void WebHtmlView::Navigate(const QString& address)
{
    m_address = address;
    const QUrl url = address == QLatin1StringView("about:blank")
                         ? QUrl(address)
                         : QUrl::fromLocalFile(QFileInfo(address).absoluteFilePath());
    setUrl(url);
}

void WebHtmlView::setTextSizeLevel(int level)
{
    setZoomFactor(zoomFactorForLevel(level));
    m_level = level;
}
