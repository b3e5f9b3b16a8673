/*
 * Builds the main reader window at a fixed size, with every control placed at a fixed spot, and
 * then wires the controls to the parts that drive them: the feed reader, the feed library, the web
 * search, the about window and the weather panel. The constructor runs in a set order: it creates
 * the controls, the toolbar and the tab order, then the parts that take those controls, and last
 * the start-up steps that fill them. Start-up and shutdown steps are each wrapped in
 * skipOnFailure, so one failing step does not stop the ones after it. Toolbar clicks reach the
 * library or the about window through the key each action carries as its data.
 */
#include "frmMain.h"

#include "ClickableLabel.h"
#include "Failure.h"
#include "FeedLibrary.h"
#include "FeedReader.h"
#include "frmAbout.h"
#include "HtmlView.h"
#include "ItemPages.h"
#include "Layout.h"
#include "Maker.h"
#include "WeatherPanel.h"
#include "WeatherPanelView.h"
#include "WeatherSettings.h"
#include "WeatherSource.h"
#include "WebHtmlView.h"
#include "WebSearch.h"

#include <QAction>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {

const QString VerdanaFamily = QStringLiteral("Verdana");
const QString SansSerifFamily = QStringLiteral("MS Sans Serif");

// With sizesToText the label is resized to fit its caption after placing, so only the position in
// place is kept; otherwise the full rectangle stands.
QLabel* makeLabel(QWidget* parent, const QString& name, const QString& caption, QRect place,
                  bool sizesToText)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(name);
    l->setGeometry(place);
    l->setFont(layoutFont(VerdanaFamily, 6.75, true));
    if (sizesToText)
        l->adjustSize();
    return l;
}

// Both colours go through colorFromBgr and are set on the list's palette, Base for the background
// and Text for the entries; one entry at a time can be selected.
QListWidget* makeList(QWidget* parent, const QString& name, QRect place, quint32 backBgr,
                      quint32 textBgr)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    list->setGeometry(place);
    list->setFont(layoutFont(SansSerifFamily, 8.25, true));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // All rows are taken to be the same height, so the list need not measure each entry.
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

} // namespace

frmMain::frmMain(AppContext context)
    : m_context(std::move(context))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(FirstCaption.toString());
    setWindowIcon(QIcon(QStringLiteral(":/icons/tarnel.svg")));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFont(layoutFont(VerdanaFamily, 8.25));
    setFixedSize(twips(8295), twips(6735));

    createControls();
    createToolbar();
    setTabOrder();

    // FeedReader has to exist before FeedLibrary, which takes it by reference, and both receive
    // controls that createControls has already made.
    m_reader = new FeedReader({ui.cboaddress, ui.Command1, ui.lstHeadlines, ui.webFeeds},
                              m_context.root, m_context.loader, this);
    m_library = new FeedLibrary({this, ui.fileFeeds, ui.cboaddress}, *m_reader, m_context.root,
                                m_context.messages, this);
    m_search = new WebSearch(this, ui.search_string, ui.cmdGoogle, m_context.opener, this);
    m_about = std::make_unique<AboutWindow>(m_context.opener);
    // Each toolbar action carries its key as data (set in createToolbar), and that key picks the
    // command.
    connect(ui.ToolBar1, &QToolBar::actionTriggered, this,
            [this](QAction* action) { ToolBar1_ButtonClick(action->data().toString()); });
    // The weather source is built from the saved weather settings and must outlive the panel that
    // holds a reference to it; both are owned here through unique_ptr.
    m_weatherSource = WeatherSettings::read(m_context.root).makeSource(m_context.loader);
    m_weather = std::make_unique<WeatherPanel>(m_context.root, *m_weatherSource, ui.wb);
    m_weatherView = new WeatherPanelView({ui.labelweather1, ui.Label7, ui.LabelCurrent, ui.Picture5,
                                          ui.labelweather2, ui.Image1, ui.txtZip,
                                          ui.lstHeadlinesweather, ui.Timer1, ui.Timer2},
                                         *m_weather, this);

    // Centres the window on the usable part of its screen: with a 500 by 400 window,
    // rect().center() is (249, 199), so an available centre of (960, 540) puts the top-left corner
    // at (711, 341). With no screen the window keeps its default position.
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());

    // The root has to exist before startUp, whose steps write pages into it and read feeds from
    // it.
    m_context.root.ensureRoot();
    startUp();
    // Focus is set after start-up, so the saved-feed list holds it whatever the start-up steps did
    // with focus.
    ui.fileFeeds->setFocus(Qt::OtherFocusReason);
}

frmMain::~frmMain() = default;

void frmMain::createControls()
{
    ui.cboaddress = new QLineEdit(QStringLiteral("Type or paste RSS feed address here"), this);
    ui.cboaddress->setObjectName(QStringLiteral("cboaddress"));
    ui.cboaddress->setGeometry(twipsRect(1680, 0, 6075, 315));
    ui.cboaddress->setFont(layoutFont(SansSerifFamily, 8.25));
    // The box opens with its prompt text as its contents, drawn in a pale colour.
    setTextColor(ui.cboaddress, colorFromBgr(0xC0C0C0));

    ui.Command1 = new QPushButton(this);
    ui.Command1->setObjectName(QStringLiteral("Command1"));
    ui.Command1->setGeometry(twipsRect(7800, 0, 375, 315));
    ui.Command1->setIcon(QIcon(QStringLiteral(":/icons/command1-arrow.svg")));
    ui.Command1->setIconSize(QSize(16, 16));

    ui.lblSubscribed =
        makeLabel(this, QStringLiteral("lblSubscribed"), QStringLiteral("Subscriptions:"),
                  twipsRect(60, 360, 1050, 180), true);
    setTextColor(ui.lblSubscribed, colorFromBgr(0x800000));
    ui.lblHeadlines = makeLabel(this, QStringLiteral("lblHeadlines"), QStringLiteral("Headlines:"),
                                twipsRect(1740, 360, 780, 180), true);
    setTextColor(ui.lblHeadlines, colorFromBgr(0x800000));

    ui.fileFeeds = makeList(this, QStringLiteral("fileFeeds"), twipsRect(60, 540, 1635, 5160),
                            0x000000, 0xFFFFFF);
    ui.lstHeadlines = makeList(this, QStringLiteral("lstHeadlines"),
                               twipsRect(1740, 540, 6435, 1185), 0xE0E0E0, 0x000000);

    // A view maker supplied in the context takes the place of the web engine view; either way its
    // widget is moved under this window and placed where the item view belongs.
    if (m_context.makeNewsView)
        ui.webFeeds = m_context.makeNewsView(this);
    else
        ui.webFeeds = new WebHtmlView(m_context.opener, this);
    QWidget* news = ui.webFeeds->widget();
    news->setParent(this);
    news->setObjectName(QStringLiteral("webFeeds"));
    news->setGeometry(twipsRect(1740, 1800, 6435, 3885));
    news->setFocusPolicy(Qt::StrongFocus);

    // The weather panel.
    ui.Frame1 = makeFrame(this, QStringLiteral("Frame1"), twipsRect(60, 5700, 4335, 975));
    const QColor highlight = palette().color(QPalette::Highlight);
    ui.labelweather1 = makeLabel(ui.Frame1, QStringLiteral("labelweather1"),
                                 QStringLiteral("Weather"), twipsRect(60, 180, 1365, 195), false);
    setTextColor(ui.labelweather1, highlight);
    // The label is sized to its placeholder caption and right-aligned, so whatever text later goes
    // in lines up with its right edge.
    ui.Label7 = makeLabel(ui.Frame1, QStringLiteral("Label7"), QStringLiteral("MMMM"),
                          twipsRect(3120, 180, 480, 180), true);
    ui.Label7->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ui.LabelCurrent =
        makeLabel(ui.Frame1, QStringLiteral("LabelCurrent"), QStringLiteral("LabelCurrent"),
                  twipsRect(60, 360, 2175, 195), false);

    ui.Picture5 = new QWidget(ui.Frame1);
    ui.Picture5->setObjectName(QStringLiteral("Picture5"));
    ui.Picture5->setGeometry(twipsRect(60, 600, 4155, 315));
    ui.Picture5->setFocusPolicy(Qt::TabFocus);
    ui.labelweather2 =
        makeLabel(ui.Picture5, QStringLiteral("labelweather2"), QStringLiteral("labelweather1"),
                  twipsRect(2460, 60, 1080, 180), true);

    ui.Image1 = new ClickableLabel(ui.Frame1);
    ui.Image1->setObjectName(QStringLiteral("Image1"));
    ui.Image1->setGeometry(twipsRect(3720, 120, 570, 480));
    ui.Image1->setFrameShape(QFrame::Box);
    ui.Image1->setLineWidth(1);
    ui.Image1->setScaledContents(true);
    ui.Image1->setPixmap(QIcon(QStringLiteral(":/icons/weather-01.svg")).pixmap(QSize(50, 40)));
    ui.Image1->setToolTip(QStringLiteral("Click to change Zip Code"));

    // The zip box sits over the right end of Picture5 and starts hidden; raise puts it above its
    // siblings so that, once shown, it is drawn over what it overlaps.
    ui.txtZip = new QLineEdit(ui.Frame1);
    ui.txtZip->setObjectName(QStringLiteral("txtZip"));
    ui.txtZip->setGeometry(twipsRect(3660, 600, 615, 315));
    ui.txtZip->setFont(layoutFont(SansSerifFamily, 8.25));
    setTextColor(ui.txtZip, colorFromBgr(0x000000));
    ui.txtZip->hide();
    ui.txtZip->raise();

    // The web search.
    ui.Frame11 = makeFrame(this, QStringLiteral("Frame11"), twipsRect(4440, 5700, 3795, 975));
    ui.label = makeLabel(ui.Frame11, QStringLiteral("label"), QStringLiteral("Google search:"),
                         twipsRect(60, 180, 1095, 180), true);
    setTextColor(ui.label, highlight);
    ui.search_string = new QLineEdit(ui.Frame11);
    ui.search_string->setObjectName(QStringLiteral("search_string"));
    ui.search_string->setGeometry(twipsRect(60, 600, 2700, 315));
    ui.cmdGoogle = new QPushButton(ui.Frame11);
    ui.cmdGoogle->setObjectName(QStringLiteral("cmdGoogle"));
    ui.cmdGoogle->setGeometry(twipsRect(2820, 600, 855, 285));
    ui.cmdGoogle->setIcon(QIcon(QStringLiteral(":/icons/search-wordmark.svg")));
    ui.cmdGoogle->setIconSize(QSize(39, 13));
    ui.cmdGoogle->setToolTip(QStringLiteral("Click to search the web"));

    // Data holders and timers, never on screen.
    ui.lstHeadlinesweather = new QListWidget(this);
    ui.lstHeadlinesweather->setObjectName(QStringLiteral("lstHeadlinesweather"));
    ui.lstHeadlinesweather->setFocusPolicy(Qt::NoFocus);
    ui.lstHeadlinesweather->hide();
    auto* wb = new AddressOnlyHtmlView(this);
    wb->setObjectName(QStringLiteral("wb"));
    wb->setFocusPolicy(Qt::NoFocus);
    wb->hide();
    ui.wb = wb;
    // Timer1 runs from creation, every 5 ms; Timer2 is single-shot and is not started here. Both
    // are handed to WeatherPanelView.
    ui.Timer1 = new QTimer(this);
    ui.Timer1->setObjectName(QStringLiteral("Timer1"));
    ui.Timer1->setInterval(5);
    ui.Timer1->start();
    ui.Timer2 = new QTimer(this);
    ui.Timer2->setObjectName(QStringLiteral("Timer2"));
    ui.Timer2->setInterval(1);
    ui.Timer2->setSingleShot(true);
}

void frmMain::createToolbar()
{
    ui.ToolBar1 = new QToolBar(this);
    ui.ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ui.ToolBar1->setGeometry(twipsRect(0, 0, 1485, 330));
    ui.ToolBar1->setMovable(false);
    ui.ToolBar1->setFloatable(false);
    ui.ToolBar1->setIconSize(QSize(16, 16));
    ui.ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ui.ToolBar1->setContentsMargins(0, 0, 0, 0);
    if (auto* layout = ui.ToolBar1->layout()) {
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }

    struct Button {
        QString key;
        QString tooltip;
        QString picture;
    };
    // Each key is matched case-insensitively by ToolBar1_ButtonClick; a button whose key matches
    // no branch there does nothing.
    const Button buttons[] = {
        {QStringLiteral("Save"), QStringLiteral("Save feed"), QStringLiteral("toolbar-save")},
        {QStringLiteral("Rename Feed"), QStringLiteral("Rename"), QStringLiteral("toolbar-rename")},
        {QStringLiteral("Delete Feed"), QStringLiteral("Delete Feed"),
         QStringLiteral("toolbar-delete")},
        {QStringLiteral("Help and About"), QStringLiteral("Help and About"),
         QStringLiteral("toolbar-about")},
    };
    for (const Button& b : buttons) {
        QAction* action = ui.ToolBar1->addAction(
            QIcon(QStringLiteral(":/icons/%1.svg").arg(b.picture)), QString());
        action->setObjectName(b.key);
        action->setData(b.key);
        action->setToolTip(b.tooltip);
        // Each button gets a fixed size and takes focus from Tab only, so setTabOrder can chain it
        // with the other controls.
        if (auto* button = qobject_cast<QToolButton*>(ui.ToolBar1->widgetForAction(action))) {
            button->setFixedSize(twips(345), twips(330));
            button->setFocusPolicy(Qt::TabFocus);
        }
    }
}

QAction* frmMain::toolbarAction(const QString& key) const
{
    // A linear search over the toolbar actions by the key stored as data; null when no action has
    // that key.
    for (QAction* a : ui.ToolBar1->actions())
        if (a->data().toString() == key)
            return a;
    return nullptr;
}

void frmMain::setTabOrder()
{
    // The controls are linked pairwise in this order, each one's Tab leading to the next, starting
    // from the saved-feed list and ending at the load button.
    QList<QWidget*> chain{ui.fileFeeds, ui.lstHeadlines, ui.webFeeds->widget()};
    for (QAction* a : ui.ToolBar1->actions())
        chain.append(ui.ToolBar1->widgetForAction(a));
    chain << ui.Picture5 << ui.cmdGoogle << ui.search_string << ui.txtZip << ui.cboaddress
          << ui.Command1;
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void frmMain::startUp()
{
    // The location code is read before the refresh below, which fetches the weather for it.
    // RefreshWeather is not wrapped, since it skips its own failing steps.
    skipOnFailure([&] { m_weather->ReadLocationCode(); });
    // Fetch the weather, select its first entry, show it: a refresh, each failing step skipped.
    m_weather->RefreshWeather();
    // The long caption replaces FirstCaption, which was set in the constructor.
    skipOnFailure([&] { setWindowTitle(Maker::longCaption()); });
    // The saved-feed list always shows every file of its folder; there is no pattern to set.
    skipOnFailure([&] { ItemPages::EnsurePageFolder(m_context.root); });
    skipOnFailure([&] { ItemPages::WriteWelcomePage(m_context.root); });
    skipOnFailure([&] { ItemPages::WriteItemPage(m_context.root, m_reader->currentItem()); });
    skipOnFailure([&] { m_library->EnsureFeedFolder(); });
    skipOnFailure([&] { ui.webFeeds->Navigate(m_context.root.welcomePage()); });
    skipOnFailure([&] { m_reader->ApplyStartupZoom(); });
    // Selecting the first saved feed loads it, and only then can its first headline be selected.
    skipOnFailure([&] { m_library->selectFeed(0); });
    skipOnFailure([&] { m_reader->selectHeadline(0); });
}

void frmMain::ToolBar1_ButtonClick(const QString& key)
{
    // The key is compared without regard to case, so a key differing only in case still selects
    // its command.
    const auto is = [&](QLatin1StringView command) {
        return key.compare(command, Qt::CaseInsensitive) == 0;
    };
    // A command that fails ends the click; what it had to say it has said itself.
    skipOnFailure([&] {
        if (is(QLatin1StringView("Save")))
            m_library->RequestSaveFeed();
        else if (is(QLatin1StringView("Rename Feed")))
            m_library->RequestRenameFeed();
        else if (is(QLatin1StringView("Delete Feed")))
            m_library->DeleteSelectedFeed();
        else if (is(QLatin1StringView("Help and About")))
            m_about->show();
    });
}

void frmMain::shutDown()
{
    // Both timers stop first, so nothing they trigger runs while the window is shutting down.
    ui.Timer1->stop();
    ui.Timer2->stop();
    // Each step is skipped on failure on its own, so the location code is still written when
    // resetting the text size fails.
    skipOnFailure([&] { ui.webFeeds->setTextSizeLevel(HtmlView::MediumTextSize); });
    skipOnFailure([&] { m_weather->WriteLocationCode(); });
}

void frmMain::closeEvent(QCloseEvent* event)
{
    // The window only hides: a save or rename dialog left open may still read the address box
    // and refresh the saved-feed list. The program ends when its last window is gone.
    if (!m_shutDown) {
        // The flag is set before shutDown runs, so a second close of the window, which only hides,
        // does not run shutDown again.
        m_shutDown = true;
        shutDown();
    }
    event->accept();
}
