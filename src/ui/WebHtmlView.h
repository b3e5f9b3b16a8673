#pragma once

#include "ui/HtmlView.h"

#include <QPointer>

#include <optional>
#include <QWebEngineView>
#include <utility>

class AddressOpener;

// The on-screen view. Pages run no script and load no plugin, and a page cannot read other
// local files; a link the user clicks opens in the user's browser (http, https and mailto only),
// never inside the view. Pictures and style sheets from http and https load unless
// remoteContent is off.
class WebHtmlView : public QWebEngineView, public HtmlView {
    Q_OBJECT
public:
    WebHtmlView(AddressOpener& opener, bool remoteContent = true, QWidget* parent = nullptr);

    void navigate(const QString& address) override;
    void showRewritten(const QString& address, const QByteArray& page) override;
    void setTextSize(int level) override;
    int textSize() const override { return m_level; }
    QString address() const override { return m_address; }
    QWidget* widget() override { return this; }

Q_SIGNALS:
    // A page is on screen: a load ended or a rewritten page was put in place.
    void pageShown();

protected:
    bool event(QEvent* event) override;

private:
    void keepPlaceInTabOrder();
    bool showsLoaded(const QString& address) const;

    QString m_address;
    // Counts what the view was asked to show, so that a late answer from the page can tell
    // whether it still belongs to the newest request.
    quint64 m_request = 0;
    bool m_loading = false;
    bool m_loadedWell = false;
    int m_level = MediumTextSize;
    // The controls before and after the view in the tab order, kept while a widget the engine
    // adds settles in.
    std::optional<std::pair<QPointer<QWidget>, QPointer<QWidget>>> m_tabNeighbours;
};

// The page behind WebHtmlView, public for tests of its navigation rules.
class ReaderPage : public QWebEnginePage {
    Q_OBJECT
public:
    ReaderPage(AddressOpener& opener, bool remoteContent, QObject* parent = nullptr);

    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

protected:
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    AddressOpener& m_opener;
};
