// The main window's layout, focus order and lifecycle: start-up and shutdown.

#include "library/view/FeedLibraryView.h"
#include "library/view/FeedNameDialog.h"
#include "reader/view/FeedReaderView.h"
#include "support/WindowHarness.h"
#include "ui/ClickableLabel.h"
#include "ui/ProgramIdentity.h"
#include "web/view/AboutWindow.h"

#include <QAccessible>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

// Each slot builds its own WindowHarness, so every test starts from a fresh root, local server and
// window, and no state passes from one test to the next.
class TestMainWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void windowFrame();
    void controlPlaces_data();
    void controlPlaces();
    void captionsFontsAndTooltips_data();
    void captionsFontsAndTooltips();
    void pictures();
    void toolbarButtons();
    void tabOrder();
    void hiddenControlsTakeNoFocus();
    void startUpWithEmptyRootShowsWelcomePage();
    void shutdownSetsMediumTextSize();
    void captionsFitTheirControls();
    void titlesAreTheirCaptions();
    void firstSizeLooksAsBefore();
    void largerWindowGivesTheRoomToListsAndItem();
    void sizePlaceAndSplitAreKept();
    void keys();
    void everyControlHasANameForScreenReaders();
    void listsShowWhereTheFocusIs();
    void helpAndVersionNeedNoDisplay_data();
    void helpAndVersionNeedNoDisplay();
};

void TestMainWindow::windowFrame()
{
    // h.start() builds the window without showing it, so this test checks only the properties set
    // at construction.
    WindowHarness h;
    MainWindow& w = h.start();
    // The first size and the minimum size are the same 553 by 449 pixels, so the window can grow
    // from where it opens but never shrink below it.
    QCOMPARE(w.size(), QSize(553, 449));
    // It grows from its first size, and can be maximised; never smaller than drawn.
    QCOMPARE(w.minimumSize(), QSize(553, 449));
    QCOMPARE(w.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    QVERIFY(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(w.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!w.windowIcon().isNull());
    QCOMPARE(w.font().family(), QStringLiteral("Verdana"));
    QCOMPARE(w.font().pointSizeF(), 8.25);
    // The ticker timer already runs after start(), before the window is shown.
    QVERIFY(h.ui().tickerTimer->isActive());
    // One display frame: the ticker's speed comes from the clock, not from the timer.
    QCOMPARE(h.ui().tickerTimer->interval(),
             qRound(1000.0 / QGuiApplication::primaryScreen()->refreshRate()));
    // The weather refresh timer is set up as a 1 ms single shot but is not started, so nothing
    // fetches weather until something else starts it.
    QVERIFY(!h.ui().weatherRefreshTimer->isActive());
    QCOMPARE(h.ui().weatherRefreshTimer->interval(), 1);
    QVERIFY(h.ui().weatherRefreshTimer->isSingleShot());
}

void TestMainWindow::controlPlaces_data()
{
    // Every control at the window's first size, in pixels (twips / 15), within the container it
    // was drawn in: the window, a panel or the ticker's strip. Captions that size to their text
    // stand where the stand-in fonts put them; the labels without text yet are empty.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("in");
    QTest::addColumn<QRect>("place");
    // Each row's name doubles as the test row's tag and as the objectName looked up in
    // controlPlaces().
    const auto row = [](const char* name, const char* in, QRect place) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(in) << place;
    };
    row("toolbar", "MainWindow", QRect(0, 0, 99, 22));
    row("addressBox", "MainWindow", QRect(112, 0, 405, 21));
    row("loadButton", "MainWindow", QRect(520, 0, 25, 21));
    row("savedFeedsCaption", "MainWindow", QRect(4, 24, 73, 11));
    row("headlinesCaption", "MainWindow", QRect(116, 24, 54, 11));
    row("savedFeedList", "MainWindow", QRect(4, 36, 109, 344));
    row("headlineList", "MainWindow", QRect(116, 36, 429, 79));
    row("itemView", "MainWindow", QRect(116, 120, 429, 259));
    row("weatherPanel", "MainWindow", QRect(4, 380, 289, 65));
    row("searchPanel", "MainWindow", QRect(296, 380, 253, 65));
    row("cityLabel", "weatherPanel", QRect(4, 12, 91, 13));
    // The labels that have no text yet take a width of 5 from an empty string.
    row("temperatureLabel", "weatherPanel", QRect(208, 12, 5, 10));
    row("conditionsLabel", "weatherPanel", QRect(4, 24, 145, 13));
    row("tickerViewport", "weatherPanel", QRect(4, 40, 277, 21));
    // This place is relative to tickerViewport, not to the window, because its "in" column names
    // the viewport.
    row("forecastTicker", "tickerViewport", QRect(164, 4, 5, 10));
    row("weatherIcon", "weatherPanel", QRect(248, 8, 38, 32));
    row("zipBox", "weatherPanel", QRect(85, 40, 200, 21)); // room for a place name
    row("searchCaption", "searchPanel", QRect(4, 12, 76, 11));
    row("searchBox", "searchPanel", QRect(4, 40, 180, 21));
    row("searchButton", "searchPanel", QRect(188, 40, 57, 19));
}

void TestMainWindow::controlPlaces()
{
    QFETCH(QString, name);
    QFETCH(QString, in);
    QFETCH(QRect, place);
    WindowHarness h;
    MainWindow& w = h.start();
    auto* control = w.findChild<QWidget*>(name);
    QVERIFY(control);
    // findChild searches only below the window, so a row that names the window itself has to be
    // matched on objectName. Those rows then measure from the window's own corner.
    QWidget* container = in == w.objectName() ? &w : w.findChild<QWidget*>(in);
    QVERIFY(container);
    // mapTo() gives the control's top-left corner in the container's coordinates, and size()
    // completes the rectangle. Nested rows such as forecastTicker are therefore checked against
    // their own container and not against the window.
    QCOMPARE(QRect(control->mapTo(container, QPoint()), control->size()), place);
}

void TestMainWindow::captionsFontsAndTooltips_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("family");
    QTest::addColumn<double>("points");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QString>("tooltip");
    // Two families are in use: Verdana for captions, panels and buttons, and MS Sans Serif for the
    // address box, zip box and lists.
    const QString v = QStringLiteral("Verdana"), ms = QStringLiteral("MS Sans Serif");
    // An empty caption in a row means no text or hint is expected. An empty tooltip means the
    // control must have none.
    QTest::newRow("addressBox") << "addressBox"
                                << "Type or paste RSS feed address here" << ms << 8.25 << false
                                << "";
    QTest::newRow("savedFeedsCaption") << "savedFeedsCaption"
                                       << "Subscriptions:" << v << 6.75 << true << "";
    QTest::newRow("headlinesCaption") << "headlinesCaption"
                                      << "Headlines:" << v << 6.75 << true << "";
    QTest::newRow("cityLabel") << "cityLabel"
                               << "Weather" << v << 6.75 << true << "";
    QTest::newRow("temperatureLabel") << "temperatureLabel"
                                      << "" << v << 6.75 << true << "";
    QTest::newRow("conditionsLabel") << "conditionsLabel"
                                     << "" << v << 6.75 << true << "";
    QTest::newRow("forecastTicker") << "forecastTicker"
                                    << "" << v << 6.75 << true << "";
    QTest::newRow("searchCaption") << "searchCaption"
                                   << "Google search:" << v << 6.75 << true << "";
    QTest::newRow("savedFeedList") << "savedFeedList"
                                   << "" << ms << 8.25 << true << "";
    QTest::newRow("headlineList") << "headlineList"
                                  << "" << ms << 8.25 << true << "";
    QTest::newRow("zipBox") << "zipBox"
                            << "" << ms << 8.25 << false << "";
    QTest::newRow("weatherIcon") << "weatherIcon"
                                 << "" << v << 8.25 << false << "Click to change the place";
    QTest::newRow("searchButton") << "searchButton"
                                  << "" << v << 8.25 << false << "Click to search the web";
    QTest::newRow("searchBox") << "searchBox"
                               << "" << v << 8.25 << false << "";
}

void TestMainWindow::captionsFontsAndTooltips()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, family);
    QFETCH(double, points);
    QFETCH(bool, bold);
    QFETCH(QString, tooltip);
    WindowHarness h;
    auto* control = h.start().findChild<QWidget*>(name);
    QVERIFY(control);
    // A label's text is compared only when the row gives one. The temperature, conditions and
    // ticker labels start empty, so their rows skip this check.
    if (auto* l = qobject_cast<QLabel*>(control); l && !caption.isEmpty())
        QCOMPARE(l->text(), caption);
    // A box's caption is its grey hint, never its text.
    if (auto* e = qobject_cast<QLineEdit*>(control)) {
        // An entry box must start with no text even when its row has a caption, because that
        // caption is a placeholder and never typed text.
        QCOMPARE(e->text(), QString());
        if (!caption.isEmpty())
            QCOMPARE(e->placeholderText(), caption);
    }
    // The family, size, weight and tooltip are checked for every row, whatever kind of control it
    // is.
    QCOMPARE(control->font().family(), family);
    QCOMPARE(control->font().pointSizeF(), points);
    QCOMPARE(control->font().bold(), bold);
    QCOMPARE(control->toolTip(), tooltip);
}

void TestMainWindow::pictures()
{
    WindowHarness h;
    h.start();
    QVERIFY(!h.ui().loadButton->icon().isNull());
    // The load button shows a picture and no text, so it needs its icon to be visible at all.
    QVERIFY(h.ui().loadButton->text().isEmpty());
    QVERIFY(!h.ui().searchButton->icon().isNull());
    QCOMPARE(h.ui().searchButton->iconSize(), QSize(39, 13));
    QVERIFY(!h.ui().weatherIcon->pixmap().isNull());
    // With scaled contents, the weather picture fills the 38 by 32 label whatever size its pixmap
    // is.
    QVERIFY(h.ui().weatherIcon->hasScaledContents());
    QCOMPARE(h.ui().weatherIcon->frameShape(), QFrame::Box);
}

void TestMainWindow::toolbarButtons()
{
    WindowHarness h;
    // startShown() is needed here because the toolbar places its buttons only when it is laid out.
    MainWindow& w = h.startShown();
    const QList<QAction*> actions = h.ui().toolbar->actions();
    QCOMPARE(actions.size(), 4);
    const QStringList keys{"Save", "Rename Feed", "Delete Feed", "Help and About"};
    const QStringList tips{"Save feed", "Rename", "Delete Feed", "Help and About"};
    for (int i = 0; i < 4; ++i) {
        // Each action carries its key in data(). The tooltip can differ from the key, as "Save"
        // shows "Save feed".
        QCOMPARE(actions[i]->data().toString(), keys[i]);
        QCOMPARE(actions[i]->toolTip(), tips[i]);
        QVERIFY(!actions[i]->icon().isNull());
        QVERIFY(actions[i]->isEnabled() && actions[i]->isVisible() && !actions[i]->isSeparator());
        // The window's lookup by key must hand back the very action the toolbar holds, not a copy.
        QCOMPARE(w.toolbarAction(keys[i]), actions[i]);
        auto* button = qobject_cast<QToolButton*>(h.ui().toolbar->widgetForAction(actions[i]));
        QCOMPARE(button->size(), QSize(23, 22));
        // The buttons sit side by side with no gap, at x = 0, 23, 46 and 69, so the fourth ends at
        // 92 inside the 99-pixel toolbar.
        QCOMPARE(button->x(), i * 23);
    }
}

void TestMainWindow::tabOrder()
{
    WindowHarness h;
    MainWindow& w = h.startShown();
    QCOMPARE(QApplication::focusWidget(), h.ui().savedFeedList);
    QStringList visited;
    // Fourteen presses cover the full twelve-stop cycle plus two more, which proves Tab wraps from
    // loadButton back to savedFeedList.
    for (int i = 0; i < 14; ++i) {
        visited.append(QApplication::focusWidget()->objectName());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // The hidden entry box is passed over; the toolbar's buttons stand where the toolbar does.
    QCOMPARE(visited, (QStringList{"savedFeedList", "headlineList", "itemView", "", "", "", "",
                                   "tickerViewport", "searchButton", "searchBox", "addressBox",
                                   "loadButton", "savedFeedList", "headlineList"}));
    Q_UNUSED(w);
}

void TestMainWindow::hiddenControlsTakeNoFocus()
{
    WindowHarness h;
    h.start();
    // isVisibleTo() judges visibility relative to the window, so it works on a window that was
    // started but never shown.
    QVERIFY(!h.ui().weatherEntries->isVisibleTo(&h.window()));
    // A hidden control with no focus policy cannot be reached by Tab even if it is later shown.
    QCOMPARE(h.ui().weatherEntries->focusPolicy(), Qt::NoFocus);
    QVERIFY(!h.ui().weatherPageView->widget()->isVisibleTo(&h.window()));
    QCOMPARE(h.ui().weatherPageView->widget()->focusPolicy(), Qt::NoFocus);
    QVERIFY(!h.ui().zipBox->isVisibleTo(&h.window()));
}

void TestMainWindow::startUpWithEmptyRootShowsWelcomePage()
{
    WindowHarness h;
    MainWindow& w = h.startShown();
    QCOMPARE(w.windowTitle(),
             QStringLiteral("Tarnel RSS from Velmora Software. (http://www.velmora.example/)"));
    // With nothing saved in the root, the reader opens the root's welcome page at text size 0.
    QCOMPARE(h.news().address(), h.root.root().welcomePage());
    QCOMPARE(h.news().textSize(), 0);
    // Start-up writes both HTML pages into the root, and each must match its fixture byte for
    // byte.
    QCOMPARE(h.root.read(QStringLiteral("HTML/OstraneRSS.html")),
             fixture(QStringLiteral("pages/welcome-page.html")));
    QCOMPARE(h.root.read(QStringLiteral("HTML/OstraneFeeds.html")),
             fixture(QStringLiteral("pages/empty-item-page.html")));
    QCOMPARE(h.headlines(), QStringList{});
    QCOMPARE(h.ui().addressBox->text(), QString());
    QCOMPARE(h.ui().addressBox->placeholderText(),
             QStringLiteral("Type or paste RSS feed address here"));
    // Focus starts on the saved feeds list even when that list is empty.
    QCOMPARE(QApplication::focusWidget(), h.ui().savedFeedList);
}

void TestMainWindow::shutdownSetsMediumTextSize()
{
    WindowHarness h;
    h.startShown();
    QCOMPARE(h.news().textSize(), 0);
    // Closing the window changes the reader's text size from 0 to 2. The check reads it after
    // close() returns, so the change happens during the close.
    h.window().close();
    QCOMPARE(h.news().textSize(), 2);
    QVERIFY(!h.window().isVisible());
}

void TestMainWindow::captionsFitTheirControls()
{
    WindowHarness h;
    // Both weather addresses point at the local server, and the forecast for 10001 is answered
    // from a fixture. The weather panel's labels are then filled with real text before their fit
    // is measured.
    h.setWeatherSettings(h.server.base(), h.server.base());
    h.server.answer(QStringLiteral("/forecastrss?p=10001"),
                    fixture(QStringLiteral("weather/service-sample-town.xml")));
    h.startShown();
    // The About window and the two dialogs are built directly, so their captions are measured
    // without being opened from the window.
    const AboutWindow about(h.opener);
    const SaveFeedDialog save;
    const RenameFeedDialog rename;
    QStringList cut;
    for (const QWidget* window :
         {static_cast<const QWidget*>(&h.window()), static_cast<const QWidget*>(&about),
          static_cast<const QWidget*>(&save), static_cast<const QWidget*>(&rename)})
        cut += captionsThatDoNotFit(window);
    // The message lists every caption that is cut, one per line, so a single run shows them all.
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
}

void TestMainWindow::titlesAreTheirCaptions()
{
    // Qt appends an application display name, once one is set, to every window title.
    setProgramIdentity();
    // Because the display name equals the application name, the title check below fails if
    // anything is appended to the caption.
    QCOMPARE(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    WindowHarness h;
    QCOMPARE(h.start().windowTitle(),
             QStringLiteral("Tarnel RSS from Velmora Software. (http://www.velmora.example/)"));
}

void TestMainWindow::firstSizeLooksAsBefore()
{
    // Two saved feeds, the first one's headlines with the first chosen, and the weather panel
    // saying the weather is unavailable: every control draws something of its own.
    WindowHarness h;
    h.server.answer(QStringLiteral("/one.xml"), fixture(QStringLiteral("feeds/three-items.xml")));
    // Saved feed files hold one address followed by CRLF.
    h.root.write(QStringLiteral("RSS/alpha"),
                 h.server.url(QStringLiteral("/one.xml")).toUtf8() + "\r\n");
    h.root.write(QStringLiteral("RSS/beta"), "http://127.0.0.1:9/none.xml\r\n");
    MainWindow& w = h.start();
    // The address box shows the loaded feed's address, which names a port of this run.
    h.ui().addressBox->setText(QStringLiteral("http://127.0.0.1/one.xml"));
    // Both images are converted to RGB32, so pixel() compares colours in the same format whatever
    // the grab and the PNG were stored as.
    const QImage picture = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString reference = testData(QStringLiteral("window/first-size.png"));
    // Setting TARNEL_WRITE_REFERENCE saves the grab as the new reference and skips the comparison.
    if (qEnvironmentVariableIsSet("TARNEL_WRITE_REFERENCE")) {
        QVERIFY(picture.save(reference));
        QSKIP("reference written");
    }
    const QImage before = QImage(reference).convertToFormat(QImage::Format_RGB32);
    QVERIFY2(!before.isNull(), qPrintable(reference));
    // The sizes are compared first, so the pixel loop never reads outside the reference image.
    QCOMPARE(picture.size(), before.size());
    QStringList changed;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) != before.pixel(x, y)) {
                // childAt() names the deepest child under each changed pixel, or "window" when
                // none is there, which tells which control drew differently.
                const QWidget* at = w.childAt(x, y);
                changed.append(QStringLiteral("%1,%2 (%3)")
                                   .arg(x)
                                   .arg(y)
                                   .arg(at ? at->objectName() : QStringLiteral("window")));
            }
    // Every differing pixel is counted, but only the first 20 are printed.
    QVERIFY2(changed.isEmpty(), qPrintable(QStringLiteral("%1 pixels differ, first: %2")
                                               .arg(changed.size())
                                               .arg(changed.mid(0, 20).join(u' '))));
}

namespace {

// Positions are mapped to the top-level window, so controls inside different panels and splitters
// can be compared in one coordinate frame.
QRect placeInWindow(const QWidget* control)
{
    return QRect(control->mapTo(control->window(), QPoint()), control->size());
}

} // namespace

void TestMainWindow::largerWindowGivesTheRoomToListsAndItem()
{
    WindowHarness h;
    MainWindow& w = h.startShown();
    const auto& ui = h.ui();
    // The item view's inner widget is measured, not its wrapper, because that widget is what takes
    // the room.
    const QList<QWidget*> controls{
        ui.addressBox,         ui.loadButton,   ui.savedFeedList, ui.headlineList,
        ui.itemView->widget(), ui.weatherPanel, ui.searchPanel,   ui.toolbar,
        ui.savedFeedsCaption};
    QList<QRect> first;
    for (const QWidget* c : controls)
        first.append(placeInWindow(c));

    w.showMaximized();
    // Maximising is asynchronous, so the size is polled until the window manager has applied it.
    QTRY_VERIFY(w.isMaximized() && w.width() > 553 && w.height() > 449);
    // A window maximised to 1024 by 768 gives dx = 471 and dy = 319. Every control that grows or
    // moves does so by exactly these amounts.
    const int dx = w.width() - 553, dy = w.height() - 449;
    // The address bar grows, its button and the search panel move right; the saved feeds grow
    // down; the panels stay at the bottom; the toolbar and the captions stay where they were.
    QCOMPARE(placeInWindow(ui.addressBox), first[0].adjusted(0, 0, dx, 0));
    QCOMPARE(placeInWindow(ui.loadButton), first[1].translated(dx, 0));
    QCOMPARE(placeInWindow(ui.savedFeedList), first[2].adjusted(0, 0, 0, dy));
    QCOMPARE(placeInWindow(ui.weatherPanel), first[5].translated(0, dy));
    QCOMPARE(placeInWindow(ui.searchPanel), first[6].translated(dx, dy));
    QCOMPARE(placeInWindow(ui.toolbar), first[7]);
    QCOMPARE(placeInWindow(ui.savedFeedsCaption), first[8]);
    // The headlines and the item share the new height as they shared the first, the gap between
    // them kept.
    const QRect headlines = placeInWindow(ui.headlineList);
    const QRect item = placeInWindow(ui.itemView->widget());
    QCOMPARE(headlines.width(), first[3].width() + dx);
    QCOMPARE(item.width(), first[4].width() + dx);
    QVERIFY(headlines.height() > first[3].height());
    QVERIFY(item.height() > first[4].height());
    // The gap between the headlines and the item stays the same while both grow, so the split
    // hands all the extra height to the two panes.
    QCOMPARE(item.top() - headlines.bottom(), first[4].top() - first[3].bottom());
    QCOMPARE(item.bottom(), first[4].bottom() + dy);

    // Back to its first size, every control stands where it was drawn.
    w.showNormal();
    QTRY_COMPARE(w.size(), QSize(553, 449));
    // Each control's place is compared with the one recorded before maximising, so nothing drifts
    // across the round trip.
    for (qsizetype i = 0; i < controls.size(); ++i)
        QCOMPARE(placeInWindow(controls[i]), first[i]);
}

void TestMainWindow::sizePlaceAndSplitAreKept()
{
    WindowHarness h;
    MainWindow& w = h.startShown();
    w.setGeometry(QRect(QPoint(20, 30), QSize(700, 520)));
    QTRY_COMPARE(w.size(), QSize(700, 520));
    QSplitter* split = h.ui().headlinesAndItem;
    // The handle's width is taken out first, so the two sizes exactly fill the splitter. With a
    // 300-pixel splitter and a 5-pixel handle, that gives {150, 145}, and the headlines get
    // exactly 150.
    const int room = split->height() - split->handleWidth();
    split->setSizes({150, room - 150});
    // The position is recorded before close(), because the restored window must come back to this
    // same corner.
    const QPoint corner = w.pos();
    w.close();
    // The settings file is read right after close(), so size, split and the maximised flag must
    // already have been written at that point.
    QSettings settings(h.root.root().settingsFile(), QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("window/size")).toSize(), QSize(700, 520));
    QCOMPARE(settings.value(QStringLiteral("window/headlines")).toInt(), 150);
    QCOMPARE(settings.value(QStringLiteral("window/maximized")).toBool(), false);
    // What else the file holds stays.
    QVERIFY(settings.contains(QStringLiteral("weather/forecast-api")));

    // Starting again from the same root reads back what the close saved.
    MainWindow& again = h.start();
    QCOMPARE(again.size(), QSize(700, 520));
    QCOMPARE(again.pos(), corner);
    QCOMPARE(h.ui().headlineList->height(), 150);

    // Closed while maximised, it opens maximised, and its normal size is the one it had.
    again.show();
    again.showMaximized();
    QTRY_VERIFY(again.isMaximized());
    again.close();
    MainWindow& third = h.start();
    // The maximised flag is restored into the window state before the window is shown.
    QVERIFY(third.windowState() & Qt::WindowMaximized);
    third.showNormal();
    // Going back to normal shows the 700 by 520 size saved before maximising, not the maximised
    // size.
    QTRY_COMPARE(third.size(), QSize(700, 520));

    // A size below the first and a place on no screen: the first size, centred.
    h.root.write(QStringLiteral("tarnel-rss.conf"),
                 "[window]\nsize=@Size(100 80)\nposition=@Point(-5000 -5000)\n");
    MainWindow& odd = h.start();
    QCOMPARE(odd.size(), QSize(553, 449));
    // The window's centre must fall inside the primary screen's usable area, so an off-screen
    // saved position is not used.
    QVERIFY(
        QGuiApplication::primaryScreen()->availableGeometry().contains(odd.geometry().center()));
}

void TestMainWindow::keys()
{
    WindowHarness h;
    h.server.answer(QStringLiteral("/one.xml"), fixture(QStringLiteral("feeds/three-items.xml")));
    h.server.answer(QStringLiteral("/two.xml"), fixture(QStringLiteral("feeds/three-items.xml")));
    // The held answer keeps the /held.xml load in progress, which gives Escape something to
    // cancel.
    LoopbackHttpServer::Answer held;
    held.body = fixture(QStringLiteral("feeds/three-items.xml"));
    held.held = true;
    h.server.answer(QStringLiteral("/held.xml"), held);
    h.root.write(QStringLiteral("RSS/a"),
                 h.server.url(QStringLiteral("/one.xml")).toUtf8() + "\r\n");
    MainWindow& w = h.startShown();
    const auto& ui = h.ui();

    // F5 refreshes the saved feed shown into the store and lists it again from there; the
    // headline that was chosen stays chosen.
    w.reader().selectHeadline(1);
    QSignalSpy merged(&w.reader().reader(), &FeedReader::itemsMerged);
    QTest::keyClick(ui.savedFeedList, Qt::Key_F5);
    // F5 on a saved feed merges into the store, so its finish is seen through itemsMerged, waited
    // for up to 20 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(merged.size(), 1, 20000);
    // Two requests: one at start-up and one for F5.
    QCOMPARE(h.server.count(QStringLiteral("/one.xml")), 2);
    QCOMPARE(ui.headlineList->currentRow(), 1);
    QCOMPARE(w.reader().reader().currentItem().title, QStringLiteral("Second headline"));

    // A feed typed in is loaded again, and the headline that was chosen is chosen again.
    ui.addressBox->setText(h.server.url(QStringLiteral("/two.xml")));
    QTest::keyClick(ui.addressBox, Qt::Key_Return);
    h.waitForFeed();
    w.reader().selectHeadline(1);
    QTest::keyClick(ui.savedFeedList, Qt::Key_F5);
    // A typed-in feed has no store to merge into, so F5 starts a full load, which is already
    // running when keyClick returns.
    QVERIFY(w.reader().reader().isLoading());
    h.waitForFeed();
    QCOMPARE(h.server.count(QStringLiteral("/two.xml")), 2);
    QCOMPARE(ui.headlineList->currentRow(), 1);
    QCOMPARE(w.reader().reader().currentItem().title, QStringLiteral("Second headline"));

    // Ctrl+L: the address bar, with all of it selected.
    QTest::keyClick(ui.headlineList, Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), ui.addressBox);
    // The whole address being the selected text shows that Ctrl+L selects all of it.
    QCOMPARE(ui.addressBox->selectedText(), h.server.url(QStringLiteral("/two.xml")));

    // Escape calls off a load from wherever the focus is.
    QSignalSpy requested(&h.server, &LoopbackHttpServer::requestReceived);
    ui.addressBox->setText(h.server.url(QStringLiteral("/held.xml")));
    QTest::keyClick(ui.addressBox, Qt::Key_Return);
    // Waiting until the server has received the request makes sure the load is really in progress
    // before Escape is pressed.
    QVERIFY(requested.wait());
    ui.itemView->widget()->setFocus();
    QTest::keyClick(ui.itemView->widget(), Qt::Key_Escape);
    QVERIFY(!w.reader().reader().isLoading());
    // Once nothing is loading, the cancel action is disabled.
    QVERIFY(!w.keyAction(QStringLiteral("cancelLoad"))->isEnabled());

    // Ctrl+Q ends the program: the window and the About window close.
    w.toolbarAction(QStringLiteral("Help and About"))->trigger();
    // A QPointer becomes null when the About window is destroyed, so the check below proves it was
    // deleted, not just hidden.
    QPointer<AboutWindow> about = w.about().window();
    QVERIFY(about && about->isVisible());
    QTest::keyClick(ui.savedFeedList, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!w.isVisible());
    QTRY_VERIFY(!about);
}

void TestMainWindow::everyControlHasANameForScreenReaders()
{
    WindowHarness h;
    h.server.answer(QStringLiteral("/one.xml"), fixture(QStringLiteral("feeds/three-items.xml")));
    h.root.write(QStringLiteral("RSS/alpha"),
                 h.server.url(QStringLiteral("/one.xml")).toUtf8() + "\r\n");
    MainWindow& w = h.startShown();
    // The three actions are triggered so that the About window and both dialogs exist and can be
    // searched.
    w.toolbarAction(QStringLiteral("Help and About"))->trigger();
    w.toolbarAction(QStringLiteral("Save"))->trigger();
    w.toolbarAction(QStringLiteral("Rename Feed"))->trigger();
    const QList<QWidget*> windows{&w, w.about().window(), w.library().saveDialog(),
                                  w.library().renameDialog()};
    QStringList missing;
    for (QWidget* window : windows) {
        QVERIFY(window);
        for (QWidget* control : window->findChildren<QWidget*>()) {
            const auto* button = qobject_cast<QAbstractButton*>(control);
            const auto* clickable = qobject_cast<ClickableLabel*>(control);
            // Hidden controls are skipped. So are controls that take no focus, unless they are
            // buttons or clickable labels, which can still be clicked.
            if (!control->isVisibleTo(window) ||
                (control->focusPolicy() == Qt::NoFocus && !button && !clickable))
                continue;
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(control);
            // Each entry is reported as window/control ClassName, so a failure names the exact
            // control.
            const QString what = window->objectName() + u'/' + control->objectName() + u' ' +
                                 QString::fromLatin1(control->metaObject()->className());
            // A control with no accessible interface, or with an empty name, is reported once, and
            // its other checks are skipped.
            if (!a || a->text(QAccessible::Name).isEmpty()) {
                missing.append(what + QStringLiteral(": no name"));
                continue;
            }
            // A picture alone says nothing of what a click does.
            const bool pictureOnly = (button && button->text().isEmpty()) ||
                                     (clickable && !clickable->pixmap().isNull());
            if (pictureOnly && a->text(QAccessible::Description).isEmpty())
                missing.append(what + QStringLiteral(": no description"));
            // A clickable label must offer an accessible action, or a screen reader user cannot
            // press it.
            if (clickable && !a->actionInterface())
                missing.append(what + QStringLiteral(": cannot be pressed"));
        }
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u'\n')));

    // The lists announce their entries.
    const QAccessibleInterface* feeds = QAccessible::queryAccessibleInterface(h.ui().savedFeedList);
    // One saved feed, "alpha", gives exactly one accessible child. The three-item fixture gives
    // three headlines.
    QCOMPARE(feeds->childCount(), 1);
    QCOMPARE(feeds->child(0)->text(QAccessible::Name), QStringLiteral("alpha"));
    const QAccessibleInterface* headlines =
        QAccessible::queryAccessibleInterface(h.ui().headlineList);
    QCOMPARE(headlines->childCount(), 3);
    // A headline's accessible name carries the same leading "- " that the list shows.
    QCOMPARE(headlines->child(1)->text(QAccessible::Name), QStringLiteral("- Second headline"));

    // The weather picture can be pressed like the button it is.
    QAccessibleInterface* icon = QAccessible::queryAccessibleInterface(h.ui().weatherIcon);
    QCOMPARE(icon->role(), QAccessible::Button);
    // Pressing the icon through its accessible action must have the same effect as a click: the
    // zip box appears.
    icon->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(h.ui().zipBox->isVisible());
}

void TestMainWindow::listsShowWhereTheFocusIs()
{
    WindowHarness h;
    h.startShown();
    QListWidget* feeds = h.ui().savedFeedList;
    QListWidget* headlines = h.ui().headlineList;
    const QColor frame = feeds->palette().color(QPalette::Active, QPalette::Highlight);
    // Three points on the viewport are sampled: the left and right edges at mid-height, and the
    // top at y = 1. All three must show the highlight colour for the list to count as framed.
    const auto edge = [](QListWidget* list) {
        const QImage picture = list->viewport()->grab().toImage();
        return QList<QColor>{picture.pixelColor(0, picture.height() / 2),
                             picture.pixelColor(picture.width() - 1, picture.height() / 2),
                             picture.pixelColor(picture.width() / 2, 1)};
    };
    const QList<QColor> framed{frame, frame, frame};
    QCOMPARE(QApplication::focusWidget(), feeds);
    QCOMPARE(edge(feeds), framed);
    // Only the focused list is framed. The other list must differ at one or more of the three
    // points.
    QVERIFY(edge(headlines) != framed);
    // After moving focus with a Tab reason, the frame moves to the headlines and leaves the saved
    // feeds.
    headlines->setFocus(Qt::TabFocusReason);
    QCOMPARE(edge(headlines), framed);
    QVERIFY(edge(feeds) != framed);
}

void TestMainWindow::helpAndVersionNeedNoDisplay_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("printed");
    QTest::newRow("help") << "--help"
                          << "Usage: ";
    QTest::newRow("version") << "--version"
                             << "tarnel-rss ";
}

void TestMainWindow::helpAndVersionNeedNoDisplay()
{
    QFETCH(QString, option);
    QFETCH(QString, printed);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removing the platform and display variables means the program has no display to connect to,
    // so --help and --version must print and exit before any window is made.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    QProcess run;
    run.setProcessEnvironment(env);
    QSignalSpy finished(&run, &QProcess::finished);
    // TARNEL_RSS names the program to run. Only the start of its standard output is checked.
    run.start(QStringLiteral(TARNEL_RSS), {option});
    // The wait allows up to 60 seconds for the process to finish.
    QVERIFY(finished.wait(60000));
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 0);
    QVERIFY(QString::fromLocal8Bit(run.readAllStandardOutput()).startsWith(printed));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
