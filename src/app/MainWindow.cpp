#include "app/MainWindow.h"

#include "article/ArticleQueue.h"
#include "article/ArticleReader.h"
#include "core/Failure.h"
#include "core/Logging.h"
#include "core/Maker.h"
#include "library/view/FeedLibraryView.h"
#include "reader/FeedReader.h"
#include "reader/ItemPages.h"
#include "reader/view/FeedReaderView.h"
#include "reader/view/WholeArticleView.h"
#include "refresh/BackgroundRefresh.h"
#include "refresh/desktop/DesktopNotifier.h"
#include "refresh/RefreshSettings.h"
#include "store/ItemStore.h"
#include "store/StoreSettings.h"
#include "ui/ClickableLabel.h"
#include "ui/DroppedAddress.h"
#include "ui/FramedListWidget.h"
#include "ui/HtmlView.h"
#include "ui/Layout.h"
#include "ui/MessageBoxes.h"
#include "ui/PlainSplitter.h"
#include "ui/ScrollingLabel.h"
#include "ui/WebHtmlView.h"
#include "weather/view/WeatherPanelView.h"
#include "weather/WeatherModel.h"
#include "weather/WeatherSettings.h"
#include "weather/WeatherSource.h"
#include "web/view/AboutWindow.h"
#include "web/view/WebSearch.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDropEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {

const QString VerdanaFamily = QStringLiteral("Verdana");
const QString SansSerifFamily = QStringLiteral("MS Sans Serif");

template <typename Label = QLabel>
Label* makeLabel(QWidget* parent, const QString& name, const QString& caption, QRect place,
                 bool sizesToText)
{
    auto* l = new Label(caption, parent);
    l->setObjectName(name);
    l->setGeometry(place);
    l->setFont(layoutFont(VerdanaFamily, 6.75, true));
    if (sizesToText)
        l->adjustSize();
    return l;
}

QListWidget* makeList(QWidget* parent, const QString& name, QRect place, quint32 backBgr,
                      quint32 textBgr)
{
    auto* list = new FramedListWidget(parent);
    list->setObjectName(name);
    list->setGeometry(place);
    list->setFont(layoutFont(SansSerifFamily, 8.25, true));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setUniformItemSizes(true);
    QPalette p = list->palette();
    p.setColor(QPalette::Base, colorFromBgr(backBgr));
    p.setColor(QPalette::Text, colorFromBgr(textBgr));
    list->setPalette(p);
    return list;
}

QGroupBox* makeFrame(QWidget* parent, const QString& name, QRect place)
{
    auto* frame = new QGroupBox(parent);
    frame->setObjectName(name);
    frame->setGeometry(place);
    frame->setFlat(false);
    return frame;
}

// How a control follows the window's size beyond the first: it grows with the window's width
// or height, or moves with its right or bottom edge.
enum Follow { Stays = 0, Wider = 1, Taller = 2, Right = 4, Down = 8 };

struct Anchored {
    QWidget* widget;
    QRect first; // at the first size
    int follow;
};

// The window's group in the settings file, and the text that stands for its state there.
const QString WindowGroup = QStringLiteral("window");

// Whether item pages may load pictures and style sheets from the web: [view] remote-content in
// the settings file, on unless set to false (for people who want no tracking pixels).
bool remoteContentSetting(const DataRoot& root)
{
    const QSettings settings(root.settingsFile(), QSettings::IniFormat);
    return settings.value(QStringLiteral("view/remote-content"), true).toBool();
}

// Whether the saved-feed list shows unread counts: [view] unread-counts, on unless false.
bool unreadCountsSetting(const DataRoot& root)
{
    const QSettings settings(root.settingsFile(), QSettings::IniFormat);
    return settings.value(QStringLiteral("view/unread-counts"), true).toBool();
}

} // namespace

MainWindow::MainWindow(AppContext context, const QString& startAddress)
    : m_context(std::move(context))
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(FirstCaption.toString());
    setWindowIcon(QIcon(QStringLiteral(":/icons/tarnel.svg")));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(layoutFont(VerdanaFamily, 8.25));
    // The controls were drawn for this size; the window grows from it, never below it.
    static_assert(FirstSize == QSize(8295 / TwipsPerPixel, 6735 / TwipsPerPixel));
    setMinimumSize(FirstSize);
    resize(FirstSize);

    createControls();
    createToolbar();
    setupTabOrder();
    nameControlsForScreenReaders();

    m_feed = new FeedReader(m_context.root, m_context.loader, this);
    m_reader = new FeedReaderView(
        {ui.addressBox, ui.loadButton, ui.headlineList, ui.itemView, &m_context.opener}, *m_feed,
        this);
    m_library =
        new FeedLibraryView({this, ui.savedFeedList}, m_context.root, m_context.messages, this);
    connect(m_reader, &FeedReaderView::saveQuestionDue, m_library, &FeedLibraryView::askSaveFeed);
    connect(m_reader, &FeedReaderView::addressBoxLoadStarted, m_library,
            &FeedLibraryView::showingAddress);
    connect(m_library, &FeedLibraryView::feedOpened, this, &MainWindow::openSavedFeed);
    m_wholeArticle = new WholeArticleView(
        {ui.headlineList, ui.itemView}, m_context.root, *m_feed,
        [this]() -> ArticleReader& { return articleReader(); }, this);
    m_reader->setWholeArticle(m_wholeArticle);
    openItemStore();
    // Only the feed listed changed: its entries are read again, not the whole list's (a
    // thousand saved feeds take a tenth of a second to read).
    connect(m_feed, &FeedReader::storeChanged, m_library,
            [this] { m_library->showFeedState(m_feed->askedAddress()); });
    connect(m_library, &FeedLibraryView::feedSaved, m_feed, &FeedReader::storeListedFeed);
    connect(m_feed, &FeedReader::loaded, this, &MainWindow::showFeedInTitle);
    m_search = new WebSearch(this, ui.searchBox, ui.searchButton, m_context.opener, this);
    m_about = std::make_unique<AboutWindowHolder>(m_context.opener);
    connect(ui.toolbar, &QToolBar::actionTriggered, this,
            [this](QAction* action) { onToolbarButton(action->data().toString()); });
    m_weatherSource = WeatherSettings::read(m_context.root).makeSource(m_context.loader);
    m_weather = new WeatherModel(m_context.root, *m_weatherSource, this);
    m_weatherView = new WeatherPanelView({ui.cityLabel, ui.temperatureLabel, ui.conditionsLabel,
                                          ui.tickerViewport, ui.forecastTicker, ui.weatherIcon,
                                          ui.zipBox, ui.weatherEntries, ui.weatherPageView,
                                          ui.tickerTimer, ui.weatherRefreshTimer},
                                         *m_weather, this);

    createKeys();

    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    restoreWindowState();

    const RefreshSettings refreshSettings = RefreshSettings::read(m_context.root);
    Notifier* notifier = m_context.notifier;
    if (!notifier && refreshSettings.notifyNewItems) {
        const QString id = QGuiApplication::desktopFileName();
        m_ownNotifier = std::make_unique<DesktopNotifier>(windowTitle(), id, id);
        notifier = m_ownNotifier.get();
    }
    RefreshScheduler::Settings schedule = refreshSettings.schedule();
    if (!m_context.refreshInBackground)
        schedule.interval = std::chrono::minutes(0); // only what the user asks for
    m_refresh = new BackgroundRefresh(m_context.root, schedule,
                                      refreshSettings.notifyNewItems ? notifier : nullptr, this);
    connect(m_refresh, &BackgroundRefresh::feedRefreshed, this, &MainWindow::onFeedRefreshed);
    if (notifier)
        connect(notifier, &Notifier::activated, this, &MainWindow::showNotifiedFeed);
    connect(m_library, &FeedLibraryView::feedsListed, this,
            [this] { m_refresh->setFeeds(savedFeeds()); });
    connect(m_library, &FeedLibraryView::refreshAllRequested, this, [this] {
        if (!m_refresh->isStarted())
            m_refresh->start(savedFeeds(), false);
        m_refresh->refreshAllNow();
    });
    addAction(m_library->refreshAllAction());

    if (const Result<void> root = m_context.root.ensureRoot(); !root)
        qCInfo(lcApp, "%s", qPrintable(root.error()));
    startUp(startAddress);
    // The saved feeds refresh once the window is on screen: the caller shows it right after.
    QTimer::singleShot(0, this, &MainWindow::startRefreshing);
    ui.savedFeedList->setFocus(Qt::OtherFocusReason);

    // Controls that take drops of their own (the text boxes, the item view) hand the window's
    // kinds of drop to the window.
    setAcceptDrops(true);
    for (QWidget* child : findChildren<QWidget*>())
        takeDropsOn(child);
}

MainWindow::~MainWindow()
{
    // Articles under way are called off before the reader they are read with goes.
    delete m_articleQueue;
    m_articleQueue = nullptr;
    delete m_wholeArticle;
    m_wholeArticle = nullptr;
    m_reader->setWholeArticle(nullptr);
    delete m_articleReader;
    m_articleReader = nullptr;
    // The refresh thread ends first: nothing it says arrives once the window is going.
    delete m_refresh;
    m_refresh = nullptr;
    // A weather fetch that still runs uses the weather source: the model calls it off and waits
    // for it before the source goes with this window.
    delete m_weatherView;
    delete m_weather;
}

void MainWindow::createControls()
{
    ui.addressBox = new QLineEdit(this);
    ui.addressBox->setObjectName(QStringLiteral("addressBox"));
    ui.addressBox->setGeometry(twipsRect(1680, 0, 6075, 315));
    ui.addressBox->setFont(layoutFont(SansSerifFamily, 8.25));

    ui.loadButton = new QPushButton(this);
    ui.loadButton->setObjectName(QStringLiteral("loadButton"));
    ui.loadButton->setGeometry(twipsRect(7800, 0, 375, 315));
    ui.loadButton->setIcon(QIcon(QStringLiteral(":/icons/command1-arrow.svg")));
    ui.loadButton->setIconSize(QSize(16, 16));

    ui.savedFeedsCaption =
        makeLabel(this, QStringLiteral("savedFeedsCaption"), QStringLiteral("Subscriptions:"),
                  twipsRect(60, 360, 1050, 180), true);
    setTextColor(ui.savedFeedsCaption, colorFromBgr(0x800000));
    ui.headlinesCaption =
        makeLabel(this, QStringLiteral("headlinesCaption"), QStringLiteral("Headlines:"),
                  twipsRect(1740, 360, 780, 180), true);
    setTextColor(ui.headlinesCaption, colorFromBgr(0x800000));

    ui.savedFeedList = makeList(this, QStringLiteral("savedFeedList"),
                                twipsRect(60, 540, 1635, 5160), 0x000000, 0xFFFFFF);
    // The headline list and the item view were drawn one above the other with a gap of five
    // pixels between them: the splitter's handle takes the gap.
    const QRect headlinesPlace = twipsRect(1740, 540, 6435, 1185);
    const QRect itemPlace = twipsRect(1740, 1800, 6435, 3885);
    ui.headlinesAndItem = new PlainSplitter(Qt::Vertical, this);
    ui.headlinesAndItem->setObjectName(QStringLiteral("headlinesAndItem"));
    ui.headlinesAndItem->setGeometry(headlinesPlace.united(itemPlace));
    ui.headlinesAndItem->setHandleWidth(itemPlace.top() - headlinesPlace.bottom() - 1);
    ui.headlinesAndItem->setChildrenCollapsible(false);

    ui.headlineList = makeList(ui.headlinesAndItem, QStringLiteral("headlineList"),
                               QRect(QPoint(), headlinesPlace.size()), 0xE0E0E0, 0x000000);
    ui.headlineList->setMinimumHeight(ui.headlineList->fontMetrics().height() * 2);

    if (m_context.makeNewsView)
        ui.itemView = m_context.makeNewsView(ui.headlinesAndItem);
    else
        ui.itemView = new WebHtmlView(m_context.opener, remoteContentSetting(m_context.root),
                                      ui.headlinesAndItem);
    QWidget* news = ui.itemView->widget();
    news->setObjectName(QStringLiteral("itemView"));
    news->setFocusPolicy(Qt::StrongFocus);
    news->setMinimumHeight(ui.headlineList->minimumHeight());
    ui.headlinesAndItem->addWidget(ui.headlineList);
    ui.headlinesAndItem->addWidget(news);
    ui.headlinesAndItem->setSizes({headlinesPlace.height(), itemPlace.height()});

    // The weather panel.
    ui.weatherPanel =
        makeFrame(this, QStringLiteral("weatherPanel"), twipsRect(60, 5700, 4335, 975));
    const QColor highlight = palette().color(QPalette::Highlight);
    ui.cityLabel = makeLabel(ui.weatherPanel, QStringLiteral("cityLabel"),
                             QStringLiteral("Weather"), twipsRect(60, 180, 1365, 195), false);
    setTextColor(ui.cityLabel, highlight);
    ui.temperatureLabel = makeLabel(ui.weatherPanel, QStringLiteral("temperatureLabel"), QString(),
                                    twipsRect(3120, 180, 480, 180), true);
    ui.temperatureLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ui.conditionsLabel = makeLabel(ui.weatherPanel, QStringLiteral("conditionsLabel"), QString(),
                                   twipsRect(60, 360, 2175, 195), false);

    ui.tickerViewport = new QWidget(ui.weatherPanel);
    ui.tickerViewport->setObjectName(QStringLiteral("tickerViewport"));
    ui.tickerViewport->setGeometry(twipsRect(60, 600, 4155, 315));
    ui.tickerViewport->setFocusPolicy(Qt::TabFocus);
    // The strip paints its own background, so the moving ticker repaints the strip and not the
    // panel and window behind it.
    ui.tickerViewport->setAutoFillBackground(true);
    ui.forecastTicker =
        makeLabel<ScrollingLabel>(ui.tickerViewport, QStringLiteral("forecastTicker"), QString(),
                                  twipsRect(2460, 60, 1080, 180), true);

    ui.weatherIcon = new ClickableLabel(ui.weatherPanel);
    ui.weatherIcon->setObjectName(QStringLiteral("weatherIcon"));
    ui.weatherIcon->setGeometry(twipsRect(3720, 120, 570, 480));
    ui.weatherIcon->setFrameShape(QFrame::Box);
    ui.weatherIcon->setLineWidth(1);
    ui.weatherIcon->setScaledContents(true);
    ui.weatherIcon->setPixmap(
        QIcon(QStringLiteral(":/icons/weather-none.svg")).pixmap(QSize(50, 40)));
    ui.weatherIcon->setToolTip(QStringLiteral("Click to change the place"));

    ui.zipBox = new QLineEdit(ui.weatherPanel);
    ui.zipBox->setObjectName(QStringLiteral("zipBox"));
    // Wide enough for a place name: it reaches left over the ticker strip, its right edge where
    // a box for ZIP codes alone would end.
    ui.zipBox->setGeometry(twipsRect(1275, 600, 3000, 315));
    ui.zipBox->setFont(layoutFont(SansSerifFamily, 8.25));
    ui.zipBox->setPlaceholderText(QStringLiteral("ZIP code or place"));
    setTextColor(ui.zipBox, colorFromBgr(0x000000));
    ui.zipBox->hide();
    ui.zipBox->raise();

    // The web search.
    ui.searchPanel =
        makeFrame(this, QStringLiteral("searchPanel"), twipsRect(4440, 5700, 3795, 975));
    ui.searchCaption =
        makeLabel(ui.searchPanel, QStringLiteral("searchCaption"), QStringLiteral("Google search:"),
                  twipsRect(60, 180, 1095, 180), true);
    setTextColor(ui.searchCaption, highlight);
    ui.searchBox = new QLineEdit(ui.searchPanel);
    ui.searchBox->setObjectName(QStringLiteral("searchBox"));
    ui.searchBox->setGeometry(twipsRect(60, 600, 2700, 315));
    ui.searchButton = new QPushButton(ui.searchPanel);
    ui.searchButton->setObjectName(QStringLiteral("searchButton"));
    ui.searchButton->setGeometry(twipsRect(2820, 600, 855, 285));
    ui.searchButton->setIcon(QIcon(QStringLiteral(":/icons/search-wordmark.svg")));
    ui.searchButton->setIconSize(QSize(39, 13));
    ui.searchButton->setToolTip(QStringLiteral("Click to search the web"));

    // Data holders and timers, never on screen.
    ui.weatherEntries = new QListWidget(this);
    ui.weatherEntries->setObjectName(QStringLiteral("weatherEntries"));
    ui.weatherEntries->setFocusPolicy(Qt::NoFocus);
    ui.weatherEntries->hide();
    auto* pageView = new AddressOnlyHtmlView(this);
    pageView->setObjectName(QStringLiteral("weatherPageView"));
    pageView->setFocusPolicy(Qt::NoFocus);
    pageView->hide();
    ui.weatherPageView = pageView;
    ui.tickerTimer = new QTimer(this);
    ui.tickerTimer->setObjectName(QStringLiteral("tickerTimer"));
    // One frame of the display at the most: moving the ticker more often shows nothing more.
    const QScreen* display = screen();
    const qreal refreshRate = display && display->refreshRate() > 0 ? display->refreshRate() : 60;
    ui.tickerTimer->setInterval(qMax(1, qRound(1000.0 / refreshRate)));
    ui.tickerTimer->start();
    ui.weatherRefreshTimer = new QTimer(this);
    ui.weatherRefreshTimer->setObjectName(QStringLiteral("weatherRefreshTimer"));
    ui.weatherRefreshTimer->setInterval(1);
    ui.weatherRefreshTimer->setSingleShot(true);
}

void MainWindow::createToolbar()
{
    ui.toolbar = new QToolBar(this);
    ui.toolbar->setObjectName(QStringLiteral("toolbar"));
    ui.toolbar->setGeometry(twipsRect(0, 0, 1485, 330));
    ui.toolbar->setMovable(false);
    ui.toolbar->setFloatable(false);
    ui.toolbar->setIconSize(QSize(16, 16));
    ui.toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ui.toolbar->setContentsMargins(0, 0, 0, 0);
    if (auto* layout = ui.toolbar->layout()) {
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }

    struct Button {
        QString key;
        QString tooltip;
        QString picture;
    };
    const Button buttons[] = {
        {QStringLiteral("Save"), QStringLiteral("Save feed"), QStringLiteral("toolbar-save")},
        {QStringLiteral("Rename Feed"), QStringLiteral("Rename"), QStringLiteral("toolbar-rename")},
        {QStringLiteral("Delete Feed"), QStringLiteral("Delete Feed"),
         QStringLiteral("toolbar-delete")},
        {QStringLiteral("Help and About"), QStringLiteral("Help and About"),
         QStringLiteral("toolbar-about")},
    };
    for (const Button& b : buttons) {
        QAction* action = ui.toolbar->addAction(
            QIcon(QStringLiteral(":/icons/%1.svg").arg(b.picture)), QString());
        action->setObjectName(b.key);
        action->setData(b.key);
        action->setToolTip(b.tooltip);
        if (auto* button = qobject_cast<QToolButton*>(ui.toolbar->widgetForAction(action))) {
            button->setFixedSize(twips(345), twips(330));
            button->setFocusPolicy(Qt::TabFocus);
        }
    }
}

QAction* MainWindow::toolbarAction(const QString& key) const
{
    for (QAction* a : ui.toolbar->actions())
        if (a->data().toString() == key)
            return a;
    return nullptr;
}

QAction* MainWindow::keyAction(const QString& name) const
{
    return findChild<QAction*>(name + QStringLiteral("Key"), Qt::FindDirectChildrenOnly);
}

void MainWindow::createKeys()
{
    const auto key = [this](const QString& name, const QKeySequence& keys, auto&& run) {
        auto* action = new QAction(this);
        action->setObjectName(name + QStringLiteral("Key"));
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, run);
        addAction(action);
        return action;
    };
    key(QStringLiteral("reload"), QKeySequence(Qt::Key_F5), [this] { refreshShownFeed(); });
    key(QStringLiteral("addressBar"), QKeySequence(Qt::CTRL | Qt::Key_L),
        [this] { m_reader->focusAddressBox(); });
    // Escape belongs to the load only while there is one: otherwise it stays with the controls.
    QAction* cancel = key(QStringLiteral("cancelLoad"), QKeySequence(Qt::Key_Escape),
                          [this] { m_reader->cancelLoad(); });
    cancel->setEnabled(false);
    connect(&m_reader->reader(), &FeedReader::loadingChanged, cancel, &QAction::setEnabled);
    key(QStringLiteral("quit"), QKeySequence(Qt::CTRL | Qt::Key_Q),
        [] { QApplication::closeAllWindows(); });
}

void MainWindow::nameControlsForScreenReaders()
{
    const auto name = [](QWidget* w, const QString& text, const QString& description = {}) {
        w->setAccessibleName(text);
        if (!description.isEmpty())
            w->setAccessibleDescription(description);
    };
    name(ui.toolbar, QStringLiteral("Feed commands"));
    const struct {
        QString key, name, description;
    } commands[] = {
        {QStringLiteral("Save"), QStringLiteral("Save feed"),
         QStringLiteral("Saves the feed in the address bar under a name of your choice")},
        {QStringLiteral("Rename Feed"), QStringLiteral("Rename feed"),
         QStringLiteral("Gives the selected saved feed another name")},
        {QStringLiteral("Delete Feed"), QStringLiteral("Delete feed"),
         QStringLiteral("Deletes the selected saved feed, after asking")},
        {QStringLiteral("Help and About"), QStringLiteral("Help and About"),
         QStringLiteral("Shows what the reader is for and who made it")},
    };
    for (const auto& command : commands)
        name(ui.toolbar->widgetForAction(toolbarAction(command.key)), command.name,
             command.description);
    name(ui.addressBox, QStringLiteral("Feed address"));
    name(ui.loadButton, QStringLiteral("Load"),
         QStringLiteral("Loads the feed at the address in the address bar"));
    name(ui.savedFeedList, QStringLiteral("Saved feeds"));
    name(ui.headlineList, QStringLiteral("Headlines"));
    name(ui.itemView->widget(), QStringLiteral("Item"));
    name(ui.weatherPanel, QStringLiteral("Weather"));
    name(ui.tickerViewport, QStringLiteral("Forecast"));
    name(ui.weatherIcon, QStringLiteral("Weather picture"),
         QStringLiteral("Opens the box for another ZIP code or place"));
    name(ui.zipBox, QStringLiteral("ZIP code or place"));
    name(ui.searchPanel, QStringLiteral("Web search"));
    name(ui.searchBox, QStringLiteral("Search the web for"));
    name(ui.searchButton, QStringLiteral("Search"),
         QStringLiteral("Searches the web for the text in the search box, in your browser"));
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeControls();
}

void MainWindow::placeControls()
{
    if (!ui.headlinesAndItem)
        return; // still being built
    static const QRect splitterPlace =
        twipsRect(1740, 540, 6435, 1185).united(twipsRect(1740, 1800, 6435, 3885));
    const Anchored controls[] = {
        {ui.addressBox, twipsRect(1680, 0, 6075, 315), Wider},
        {ui.loadButton, twipsRect(7800, 0, 375, 315), Right},
        {ui.savedFeedList, twipsRect(60, 540, 1635, 5160), Taller},
        {ui.headlinesAndItem, splitterPlace, Wider | Taller},
        {ui.weatherPanel, twipsRect(60, 5700, 4335, 975), Down},
        {ui.searchPanel, twipsRect(4440, 5700, 3795, 975), Right | Down},
    };
    const QSize grown = (size() - FirstSize).expandedTo(QSize(0, 0));
    for (const Anchored& a : controls) {
        QRect place = a.first;
        if (a.follow & Wider)
            place.setWidth(place.width() + grown.width());
        if (a.follow & Taller)
            place.setHeight(place.height() + grown.height());
        if (a.follow & Right)
            place.translate(grown.width(), 0);
        if (a.follow & Down)
            place.translate(0, grown.height());
        a.widget->setGeometry(place);
    }
}

namespace {

// The window's state as the settings file keeps it, in one line for comparing.
QString stateText(const QSize& size, const QPoint& position, bool maximized, int headlines)
{
    return QStringLiteral("%1x%2 %3,%4 %5 %6")
        .arg(size.width())
        .arg(size.height())
        .arg(position.x())
        .arg(position.y())
        .arg(maximized)
        .arg(headlines);
}

} // namespace

void MainWindow::restoreWindowState()
{
    QSettings settings(m_context.root.settingsFile(), QSettings::IniFormat);
    settings.beginGroup(WindowGroup);
    const QSize size = settings.value(QStringLiteral("size")).toSize();
    const QPoint position = settings.value(QStringLiteral("position")).toPoint();
    const bool hasPosition = settings.contains(QStringLiteral("position"));
    const bool maximized = settings.value(QStringLiteral("maximized"), false).toBool();
    const int headlines = settings.value(QStringLiteral("headlines"), 0).toInt();
    m_windowStateRead = stateText(size, position, maximized, headlines);

    const QScreen* display = screen();
    const QRect room = display ? display->availableGeometry() : QRect(QPoint(), FirstSize);
    if (size.isValid())
        resize(size.expandedTo(FirstSize).boundedTo(room.size().expandedTo(FirstSize)));
    // A place that is off every screen now (a display that has gone) is not taken: the window
    // opens centred instead.
    bool onScreen = false;
    for (const QScreen* each : QGuiApplication::screens())
        onScreen =
            onScreen ||
            each->availableGeometry().intersected(QRect(position, this->size())).width() >= 100;
    if (hasPosition && onScreen)
        move(position);
    else if (display)
        move(room.center() - rect().center());
    placeControls();
    if (headlines > 0) {
        const int split = ui.headlinesAndItem->height() - ui.headlinesAndItem->handleWidth();
        const int h = qBound(ui.headlineList->minimumHeight(), headlines,
                             split - ui.itemView->widget()->minimumHeight());
        ui.headlinesAndItem->setSizes({h, split - h});
    }
    if (maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::saveWindowState()
{
    const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    // The frame's corner, as move() takes it, for the window's normal place.
    const QPoint position = normal.topLeft() - (geometry().topLeft() - pos());
    // The split as it would be at the normal size: a window closed while maximised opens with
    // the same share for the headlines.
    const QList<int> split = ui.headlinesAndItem->sizes();
    const int room = ui.headlinesAndItem->height() - ui.headlinesAndItem->handleWidth();
    const int normalRoom = room - (height() - normal.height());
    const int headlines = split.isEmpty() || room <= 0 ? 0 : split.first() * normalRoom / room;
    const QString state = stateText(normal.size(), position, isMaximized(), headlines);
    if (state == m_windowStateRead)
        return;
    QSettings settings(m_context.root.settingsFile(), QSettings::IniFormat);
    settings.beginGroup(WindowGroup);
    settings.setValue(QStringLiteral("size"), normal.size());
    settings.setValue(QStringLiteral("position"), position);
    settings.setValue(QStringLiteral("maximized"), isMaximized());
    settings.setValue(QStringLiteral("headlines"), headlines);
    settings.endGroup();
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qCInfo(lcApp, "cannot write the window's state to %s",
               qPrintable(m_context.root.settingsFile()));
}

void MainWindow::setupTabOrder()
{
    QList<QWidget*> chain{ui.savedFeedList, ui.headlineList, ui.itemView->widget()};
    for (QAction* a : ui.toolbar->actions())
        chain.append(ui.toolbar->widgetForAction(a));
    chain << ui.tickerViewport << ui.searchButton << ui.searchBox << ui.zipBox << ui.addressBox
          << ui.loadButton;
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void MainWindow::startUp(const QString& startAddress)
{
    const auto step = [](auto&& run) { skipOnFailure(lcApp(), run); };
    step([&] { m_weather->readLocationCode(); });
    // Fetch the weather, select its first entry, show it: a refresh, each failing step skipped.
    m_weather->refreshWeather();
    step([&] { setWindowTitle(Maker::longCaption()); });
    // The saved-feed list always shows every file of its folder; there is no pattern to set.
    step([&] { ItemPages::ensurePageFolder(m_context.root); });
    step([&] { ItemPages::writeWelcomePage(m_context.root); });
    step([&] { ItemPages::writeItemPage(m_context.root, m_feed->currentItem()); });
    step([&] { m_library->ensureFeedFolder(); });
    step([&] { ui.itemView->navigate(m_context.root.welcomePage()); });
    step([&] { m_reader->applyStartupZoom(); });
    // The first saved feed (or the address given) loads while the window answers, the welcome
    // page on screen; its first headline is selected when it has been read.
    m_startingUp = true;
    if (!startAddress.isEmpty())
        openAddress(startAddress);
    else
        step([&] { m_library->selectFeed(0); });
    m_startingUp = false;
}

void MainWindow::openAddress(const QString& address)
{
    m_library->showingAddress(address);
    m_shownName.clear();
    // A newer load that starts while this one runs shows its own first headline, if any.
    m_reader->openFeed(address, m_startingUp ? FeedReaderView::PageWhileLoading::Kept
                                             : FeedReaderView::PageWhileLoading::Blank);
}

void MainWindow::openSavedFeed(const QString& address)
{
    m_shownName = m_library->selectedName();
    showInTitle(m_shownName);
    m_reader->openSavedFeed(address, m_startingUp ? FeedReaderView::PageWhileLoading::Kept
                                                  : FeedReaderView::PageWhileLoading::Blank);
}

void MainWindow::showFeedInTitle()
{
    // A saved feed is named by its saved name; any other by its own title, once it has been
    // read.
    showInTitle(m_feed->isStoredFeed() ? m_shownName : m_feed->feedTitle());
}

void MainWindow::showInTitle(const QString& name)
{
    setWindowTitle(name.isEmpty() ? Maker::longCaption()
                                  : name + QStringLiteral(" - ") + Maker::longCaption());
}

void MainWindow::openItemStore()
{
    QString word;
    try {
        m_store = std::make_unique<ItemStore>(m_context.root, ItemStore::Check::Whole);
        if (!m_store->setAsidePath().isEmpty())
            word = QStringLiteral("The store of your feeds' items could not be read. It was put "
                                  "aside as %1 and a new one was made; your saved feeds are as "
                                  "they were.")
                       .arg(QDir::toNativeSeparators(m_store->setAsidePath()));
        else if (m_store->isReadOnly())
            word = QStringLiteral("The store of your feeds' items was written by a newer version "
                                  "of Tarnel RSS. It is read, not changed: new items and what "
                                  "you read are not kept.");
    } catch (const OperationFailed& failure) {
        qCInfo(lcApp, "%s", qPrintable(failure.why()));
        m_store.reset();
    }
    m_feed->setItemStore(m_store.get(), StoreSettings::read(m_context.root));
    m_library->setItemStore(m_store.get(), unreadCountsSetting(m_context.root));
    m_wholeArticle->setItemStore(m_store.get());
    if (m_store && !m_store->isReadOnly())
        m_articleQueue = new ArticleQueue([this]() -> ArticleReader& { return articleReader(); },
                                          *m_store, this);
    // A saved feed opened in the window is fetched and merged by the reader, not by the
    // refresh: what its merge adds to the listing is new.
    connect(m_feed, &FeedReader::headlinesChanged, this, [this] {
        m_listedKeys.clear();
        for (const ItemRecord& item : m_feed->records())
            m_listedKeys.insert(item.key);
    });
    connect(m_feed, &FeedReader::itemsMerged, this, [this] {
        if (!m_feed->isStoredFeed())
            return;
        QStringList added;
        for (const ItemRecord& item : m_feed->records()) {
            if (!m_listedKeys.contains(item.key)) {
                added.append(item.key);
                m_listedKeys.insert(item.key);
            }
        }
        fetchArticlesOfNewItems(m_feed->askedAddress(), added);
    });
    connect(m_library, &FeedLibraryView::wholeArticleSwitched, this,
            [this](const QString& address, bool on) {
                // The item on screen follows its feed's switch at once.
                if (on && !m_wholeArticle->showsWhole() && m_feed->isStoredFeed() &&
                    m_feed->askedAddress() == address)
                    m_wholeArticle->itemShown();
            });
    if (word.isEmpty())
        return;
    // Said once, when the window is there to say it over.
    QMetaObject::invokeMethod(
        this, [this, word] { m_context.messages.notice(this, word, QStringLiteral("Tarnel RSS")); },
        Qt::QueuedConnection);
}

void MainWindow::takeDropsOn(QWidget* widget)
{
    widget->installEventFilter(this);
}

// Accepts the drag events of a drop the window uses and acts on the drop itself; says whether
// the event was the window's. The action runs after the drop has ended, so that the program the
// drop came from is not kept waiting by a load or a message box.
bool MainWindow::takeDrop(QEvent* event)
{
    auto* drop = static_cast<QDropEvent*>(event);
    const std::optional<DroppedAddress> dropped = droppedAddress(*drop->mimeData());
    if (!dropped)
        return false;
    drop->acceptProposedAction();
    if (event->type() != QEvent::Drop)
        return true;
    QMetaObject::invokeMethod(
        this,
        [this, dropped = *dropped] {
            if (dropped.kind == DroppedAddress::Kind::Subscriptions)
                m_library->importSubscriptions(dropped.address);
            else {
                m_library->showingAddress(dropped.address);
                m_reader->loadFeed(dropped.address);
            }
        },
        Qt::QueuedConnection);
    return true;
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    takeDrop(event);
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event)
{
    takeDrop(event);
}

void MainWindow::dropEvent(QDropEvent* event)
{
    takeDrop(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return takeDrop(event);
    case QEvent::ChildAdded:
        // The item view makes some of its parts only when it shows a page.
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
            takeDropsOn(child);
        return false;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void MainWindow::onToolbarButton(const QString& key)
{
    const auto is = [&](QLatin1StringView command) {
        return key.compare(command, Qt::CaseInsensitive) == 0;
    };
    // A command that fails ends the click; what it had to say it has said itself.
    skipOnFailure(lcApp(), [&] {
        if (is(QLatin1StringView("Save"))) {
            // The feed on screen offers its title as the name.
            const FeedReader& feed = m_reader->reader();
            const QString address = m_reader->address();
            m_library->requestSaveFeed(address, feed.listedFeed() && address == feed.feedAddress()
                                                    ? feed.feedTitle()
                                                    : QString());
        } else if (is(QLatin1StringView("Rename Feed")))
            m_library->requestRenameFeed();
        else if (is(QLatin1StringView("Delete Feed")))
            m_library->deleteSelectedFeed();
        else if (is(QLatin1StringView("Help and About")))
            m_about->show();
    });
}

void MainWindow::shutDown()
{
    ui.tickerTimer->stop();
    ui.weatherRefreshTimer->stop();
    skipOnFailure(lcApp(), [&] { ui.itemView->setTextSize(HtmlView::MediumTextSize); });
    skipOnFailure(lcApp(), [&] { m_weather->writeLocationCode(); });
    saveWindowState();
    m_refresh->stop();
    m_wholeArticle->cancel();
    if (m_articleQueue)
        m_articleQueue->stop();
}

ArticleReader& MainWindow::articleReader()
{
    if (!m_articleReader)
        m_articleReader = new ArticleReader(m_context.loader, this);
    return *m_articleReader;
}

QList<SavedFeed> MainWindow::savedFeeds() const
{
    QList<SavedFeed> feeds;
    for (const auto& [name, address] : m_library->savedAddresses())
        feeds.append({name, address});
    return feeds;
}

void MainWindow::startRefreshing()
{
    if (m_shutDown || !m_context.refreshInBackground || m_refresh->isStarted())
        return;
    m_refresh->start(savedFeeds(), m_refresh->backgroundEnabled());
}

void MainWindow::refreshShownFeed()
{
    const QString address = m_reader->shownAddress();
    const FeedReader& feed = m_reader->reader();
    bool saved = false;
    for (const auto& [name, savedAddress] : m_library->savedAddresses())
        saved = saved || savedAddress == address;
    // A saved feed listed from the store is refreshed into it, with its validators and its
    // schedule, and listed again from there; anything else (a typed feed, a load that failed
    // or was called off) is loaded again.
    if (!saved || address.isEmpty() || !feed.isStoredFeed() || feed.isLoading() ||
        feed.askedAddress() != address) {
        m_reader->reload();
        return;
    }
    if (!m_refresh->isStarted())
        m_refresh->start(savedFeeds(), false);
    m_refresh->refreshNow(address);
}

void MainWindow::onFeedRefreshed(const RefreshOutcome& outcome)
{
    const QString& address = outcome.address;
    if (!outcome.movedTo.isEmpty() && outcome.movedTo != address) {
        m_library->setMovedTo(address, outcome.movedTo);
        if (!m_movesAsked.contains(address)) {
            m_movesAsked.insert(address);
            m_moves.append({address, outcome.movedTo});
            // Asked from the event loop, never from within the handler of a result.
            QMetaObject::invokeMethod(this, &MainWindow::askNextMove, Qt::QueuedConnection);
        }
    } else if (outcome.kind != RefreshOutcome::Kind::Failed) {
        m_library->setMovedTo(address, QString());
    }
    // The outcome brings the feed's count and state: a thousand feeds refreshing ask the store
    // nothing on this thread.
    if (outcome.unread >= 0) {
        ItemStore::FeedStatus status;
        status.lastSuccess = outcome.lastSuccess;
        status.failingSince = outcome.failingSince;
        status.lastError = outcome.lastError;
        m_library->showFeedState(address, outcome.unread, status);
    }
    // What the window shows of the feed is read again from the store.
    if (outcome.kind == RefreshOutcome::Kind::Read)
        m_feed->relistStored(address);
    if (outcome.kind == RefreshOutcome::Kind::Read)
        fetchArticlesOfNewItems(address, outcome.addedKeys);
}

void MainWindow::fetchArticlesOfNewItems(const QString& address, const QStringList& keys)
{
    if (keys.isEmpty() || !m_articleQueue || m_shutDown)
        return;
    bool always = false;
    skipOnFailure(lcApp(), [&] { always = m_store->wholeArticle(address); });
    if (always)
        m_articleQueue->fetchNewItems(address, keys);
}

void MainWindow::askNextMove()
{
    if (m_askingMove || m_moves.isEmpty() || m_shutDown)
        return;
    const auto [from, to] = m_moves.takeFirst();
    // The list may have changed since the refresh: ask only about a feed still saved there.
    QString name;
    for (const auto& [savedName, address] : m_library->savedAddresses()) {
        if (address == from && name.isEmpty())
            name = savedName;
    }
    if (!name.isEmpty()) {
        m_askingMove = true;
        const MessageBoxes::Answer answer = m_context.messages.show(
            this,
            QStringLiteral("The feed \"%1\" has moved to %2\n\nSave the new address?")
                .arg(name, to),
            QStringLiteral("Feed moved"), MessageBoxes::Icon::Question,
            MessageBoxes::Buttons::YesNo);
        m_askingMove = false;
        if (answer == MessageBoxes::Answer::Yes && !m_shutDown) {
            if (!m_library->moveAddress(from, to).isEmpty())
                m_refresh->moveFeed(from, to);
        }
    }
    if (!m_moves.isEmpty())
        QMetaObject::invokeMethod(this, &MainWindow::askNextMove, Qt::QueuedConnection);
}

void MainWindow::showNotifiedFeed(const QString& address)
{
    if (m_shutDown)
        return;
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
    const auto feeds = m_library->savedAddresses();
    for (qsizetype row = 0; row < feeds.size(); ++row) {
        if (feeds[row].second == address) {
            m_library->selectFeed(int(row));
            return;
        }
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The window only hides: a save or rename dialog left open may still read the address box
    // and refresh the saved-feed list. The program ends when its last window is gone.
    if (!m_shutDown) {
        m_shutDown = true;
        shutDown();
    }
    event->accept();
}
