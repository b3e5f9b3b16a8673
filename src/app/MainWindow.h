#pragma once

#include "app/AppContext.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>

class AboutWindowHolder;
class ArticleQueue;
class ArticleReader;
class BackgroundRefresh;
class ClickableLabel;
class FeedLibraryView;
class FeedReader;
class FeedReaderView;
class ItemStore;
class WeatherModel;
class WeatherPanelView;
class WeatherSource;
class WebSearch;
class WholeArticleView;
class HtmlView;
class Notifier;
class QAbstractButton;
class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSplitter;
class QTimer;
class QToolBar;
struct RefreshOutcome;
struct SavedFeed;

// The main window: the layout of every control, start-up when it is created and shutdown when
// it closes. The parts of the reader each drive their own controls.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    // Every control, by the name the rest of the program and the tests know it by.
    struct Controls {
        QToolBar* toolbar = nullptr;
        QLineEdit* addressBox = nullptr;
        QPushButton* loadButton = nullptr;
        QLabel* savedFeedsCaption = nullptr;
        QLabel* headlinesCaption = nullptr;
        QListWidget* savedFeedList = nullptr;
        QListWidget* headlineList = nullptr;
        HtmlView* itemView = nullptr;
        // Holds the headline list above the item view; the user moves the line between them.
        QSplitter* headlinesAndItem = nullptr;
        QGroupBox* weatherPanel = nullptr;
        QGroupBox* searchPanel = nullptr;
        QLabel* cityLabel = nullptr;
        QLabel* temperatureLabel = nullptr;
        QLabel* conditionsLabel = nullptr;
        QWidget* tickerViewport = nullptr;
        ClickableLabel* weatherIcon = nullptr;
        QLineEdit* zipBox = nullptr;
        QLabel* forecastTicker = nullptr;
        QLabel* searchCaption = nullptr;
        QLineEdit* searchBox = nullptr;
        QPushButton* searchButton = nullptr;
        // Never on screen.
        QListWidget* weatherEntries = nullptr;
        HtmlView* weatherPageView = nullptr;
        QTimer* tickerTimer = nullptr;
        QTimer* weatherRefreshTimer = nullptr;
    };

    static constexpr QStringView FirstCaption = u"Tarnel RSS";
    // The window's size when it first opens, and the smallest it can be made.
    static constexpr QSize FirstSize{553, 449};

    // Creating the window runs start-up; it is shown afterwards by the caller. Start-up loads
    // startAddress when one is given, else the first saved feed.
    explicit MainWindow(AppContext context, const QString& startAddress = {});
    ~MainWindow() override;

    const Controls& controls() const { return ui; }
    FeedReaderView& reader() { return *m_reader; }
    FeedLibraryView& library() { return *m_library; }
    AboutWindowHolder& about() { return *m_about; }
    WeatherModel& weather() { return *m_weather; }
    WeatherPanelView& weatherView() { return *m_weatherView; }
    BackgroundRefresh& backgroundRefresh() { return *m_refresh; }
    WholeArticleView& wholeArticle() { return *m_wholeArticle; }
    // What fetches the articles of new items after a refresh; none without a store to keep
    // them in.
    ArticleQueue* articleQueue() { return m_articleQueue; }
    QAction* toolbarAction(const QString& key) const;
    // The window's keys, by name: "reload" (F5), "addressBar" (Ctrl+L), "cancelLoad" (Escape,
    // while a feed loads) and "quit" (Ctrl+Q).
    QAction* keyAction(const QString& name) const;
    // Loads an address from outside the window (the command line, another start) and shows its
    // first headline, as selecting a saved feed does.
    void openAddress(const QString& address);

protected:
    void closeEvent(QCloseEvent* event) override;
    // A drop onto the window: an .opml file is imported, a feed file or link is loaded.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void createControls();
    void createToolbar();
    void createKeys();
    void nameControlsForScreenReaders();
    // Places the controls for the window's size: at the first size, where they were drawn;
    // larger, the lists and the item view take the room and the panels stay at the bottom.
    void placeControls();
    // The size, place and split the window had when it last closed, from the settings file.
    void restoreWindowState();
    void saveWindowState();
    void setupTabOrder();
    void startUp(const QString& startAddress);
    void onToolbarButton(const QString& key);
    void openSavedFeed(const QString& address);
    void openItemStore();
    // The title names the feed shown.
    void showFeedInTitle();
    void showInTitle(const QString& name);
    void takeDropsOn(QWidget* widget);
    bool takeDrop(QEvent* event);
    void shutDown();
    QList<SavedFeed> savedFeeds() const;
    void startRefreshing();
    // F5: the feed shown is refreshed: a saved one into the store, and listed again from there.
    void refreshShownFeed();
    void onFeedRefreshed(const RefreshOutcome& outcome);
    // The articles of new items of a feed whose switch is on are fetched in the background.
    void fetchArticlesOfNewItems(const QString& address, const QStringList& keys);
    void askNextMove();
    // A click on a notice: the window comes up and shows the feed.
    void showNotifiedFeed(const QString& address);
    // Made when the first article is read: the off-screen web engine costs nothing before.
    ArticleReader& articleReader();

    AppContext m_context;
    Controls ui;
    // The items of the saved feeds; none when no store can be had (the feeds are then read as
    // ever, and nothing is kept).
    std::unique_ptr<ItemStore> m_store;
    // The saved name of the feed shown; empty for an address loaded from elsewhere.
    QString m_shownName;
    FeedReader* m_feed = nullptr;
    FeedReaderView* m_reader = nullptr;
    FeedLibraryView* m_library = nullptr;
    WebSearch* m_search = nullptr;
    std::unique_ptr<AboutWindowHolder> m_about;
    std::unique_ptr<WeatherSource> m_weatherSource;
    WeatherModel* m_weather = nullptr;
    WeatherPanelView* m_weatherView = nullptr;
    std::unique_ptr<Notifier> m_ownNotifier;
    BackgroundRefresh* m_refresh = nullptr;
    ArticleReader* m_articleReader = nullptr;
    WholeArticleView* m_wholeArticle = nullptr;
    ArticleQueue* m_articleQueue = nullptr;
    // The keys the listing of the feed shown held before its fetch was merged: what is new in
    // the merge gets its article in the background, as after a refresh.
    QSet<QString> m_listedKeys;
    // Feeds moved for good whose new address the user is still to be asked about, oldest
    // first, and those asked about in this run (asked once).
    QList<QPair<QString, QString>> m_moves;
    QSet<QString> m_movesAsked;
    bool m_askingMove = false;
    bool m_shutDown = false;
    // While start-up runs: its feed keeps the welcome page on screen until it has been read.
    bool m_startingUp = false;
    // What the settings file held for the window when it opened, so that closing writes the
    // file only when something changed.
    QString m_windowStateRead;
};
