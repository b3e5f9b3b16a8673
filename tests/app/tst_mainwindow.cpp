// The main window's layout, focus order and lifecycle: start-up and shutdown.

#include "library/view/FeedNameDialog.h"
#include "support/WindowHarness.h"
#include "ui/ClickableLabel.h"
#include "ui/ProgramIdentity.h"
#include "web/view/AboutWindow.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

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
};

void TestMainWindow::windowFrame()
{
    WindowHarness h;
    MainWindow& w = h.start();
    QCOMPARE(w.size(), QSize(553, 449));
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(w.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!w.windowIcon().isNull());
    QCOMPARE(w.font().family(), QStringLiteral("Verdana"));
    QCOMPARE(w.font().pointSizeF(), 8.25);
    QVERIFY(h.ui().tickerTimer->isActive());
    // One display frame: the ticker's speed comes from the clock, not from the timer.
    QCOMPARE(h.ui().tickerTimer->interval(),
             qRound(1000.0 / QGuiApplication::primaryScreen()->refreshRate()));
    QVERIFY(!h.ui().weatherRefreshTimer->isActive());
    QCOMPARE(h.ui().weatherRefreshTimer->interval(), 1);
    QVERIFY(h.ui().weatherRefreshTimer->isSingleShot());
}

void TestMainWindow::controlPlaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place"); // pixels: twips / 15
    QTest::newRow("toolbar") << "toolbar" << QRect(0, 0, 99, 22);
    QTest::newRow("addressBox") << "addressBox" << QRect(112, 0, 405, 21);
    QTest::newRow("loadButton") << "loadButton" << QRect(520, 0, 25, 21);
    QTest::newRow("savedFeedList") << "savedFeedList" << QRect(4, 36, 109, 344);
    QTest::newRow("headlineList") << "headlineList" << QRect(116, 36, 429, 79);
    QTest::newRow("itemView") << "itemView" << QRect(116, 120, 429, 259);
    QTest::newRow("weatherPanel") << "weatherPanel" << QRect(4, 380, 289, 65);
    QTest::newRow("searchPanel") << "searchPanel" << QRect(296, 380, 253, 65);
    QTest::newRow("cityLabel") << "cityLabel" << QRect(4, 12, 91, 13);
    QTest::newRow("conditionsLabel") << "conditionsLabel" << QRect(4, 24, 145, 13);
    QTest::newRow("tickerViewport") << "tickerViewport" << QRect(4, 40, 277, 21);
    QTest::newRow("weatherIcon") << "weatherIcon" << QRect(248, 8, 38, 32);
    QTest::newRow("zipBox") << "zipBox" << QRect(85, 40, 200, 21); // room for a place name
    QTest::newRow("searchBox") << "searchBox" << QRect(4, 40, 180, 21);
    QTest::newRow("searchButton") << "searchButton" << QRect(188, 40, 57, 19);
}

void TestMainWindow::controlPlaces()
{
    QFETCH(QString, name);
    QFETCH(QRect, place);
    WindowHarness h;
    MainWindow& w = h.start();
    auto* control = w.findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), place);
}

void TestMainWindow::captionsFontsAndTooltips_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("family");
    QTest::addColumn<double>("points");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QString>("tooltip");
    const QString v = QStringLiteral("Verdana"), ms = QStringLiteral("MS Sans Serif");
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
                                 << "" << v << 8.25 << false << "Click to change Zip Code";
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
    if (auto* l = qobject_cast<QLabel*>(control); l && !caption.isEmpty())
        QCOMPARE(l->text(), caption);
    if (auto* e = qobject_cast<QLineEdit*>(control))
        QCOMPARE(e->text(), caption);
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
    QVERIFY(h.ui().loadButton->text().isEmpty());
    QVERIFY(!h.ui().searchButton->icon().isNull());
    QCOMPARE(h.ui().searchButton->iconSize(), QSize(39, 13));
    QVERIFY(!h.ui().weatherIcon->pixmap().isNull());
    QVERIFY(h.ui().weatherIcon->hasScaledContents());
    QCOMPARE(h.ui().weatherIcon->frameShape(), QFrame::Box);
}

void TestMainWindow::toolbarButtons()
{
    WindowHarness h;
    MainWindow& w = h.startShown();
    const QList<QAction*> actions = h.ui().toolbar->actions();
    QCOMPARE(actions.size(), 4);
    const QStringList keys{"Save", "Rename Feed", "Delete Feed", "Help and About"};
    const QStringList tips{"Save feed", "Rename", "Delete Feed", "Help and About"};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(actions[i]->data().toString(), keys[i]);
        QCOMPARE(actions[i]->toolTip(), tips[i]);
        QVERIFY(!actions[i]->icon().isNull());
        QVERIFY(actions[i]->isEnabled() && actions[i]->isVisible() && !actions[i]->isSeparator());
        QCOMPARE(w.toolbarAction(keys[i]), actions[i]);
        auto* button = qobject_cast<QToolButton*>(h.ui().toolbar->widgetForAction(actions[i]));
        QCOMPARE(button->size(), QSize(23, 22));
        QCOMPARE(button->x(), i * 23);
    }
}

void TestMainWindow::tabOrder()
{
    WindowHarness h;
    MainWindow& w = h.startShown();
    QCOMPARE(QApplication::focusWidget(), h.ui().savedFeedList);
    QStringList visited;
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
    QVERIFY(!h.ui().weatherEntries->isVisibleTo(&h.window()));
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
    QCOMPARE(h.news().address(), h.root.root().welcomePage());
    QCOMPARE(h.news().textSize(), 0);
    QCOMPARE(h.root.read(QStringLiteral("HTML/OstraneRSS.html")),
             fixture(QStringLiteral("pages/welcome-page.html")));
    QCOMPARE(h.root.read(QStringLiteral("HTML/OstraneFeeds.html")),
             fixture(QStringLiteral("pages/empty-item-page.html")));
    QCOMPARE(h.headlines(), QStringList{});
    QCOMPARE(h.ui().addressBox->text(), QStringLiteral("Type or paste RSS feed address here"));
    QCOMPARE(QApplication::focusWidget(), h.ui().savedFeedList);
}

void TestMainWindow::shutdownSetsMediumTextSize()
{
    WindowHarness h;
    h.startShown();
    QCOMPARE(h.news().textSize(), 0);
    h.window().close();
    QCOMPARE(h.news().textSize(), 2);
    QVERIFY(!h.window().isVisible());
}

void TestMainWindow::captionsFitTheirControls()
{
    WindowHarness h;
    h.setWeatherSettings(h.server.base(), h.server.base());
    h.server.answer(QStringLiteral("/forecastrss?p=10001"),
                    fixture(QStringLiteral("weather/service-sample-town.xml")));
    h.startShown();
    const AboutWindow about(h.opener);
    const SaveFeedDialog save;
    const RenameFeedDialog rename;
    QStringList cut;
    for (const QWidget* window :
         {static_cast<const QWidget*>(&h.window()), static_cast<const QWidget*>(&about),
          static_cast<const QWidget*>(&save), static_cast<const QWidget*>(&rename)})
        cut += captionsThatDoNotFit(window);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
}

void TestMainWindow::titlesAreTheirCaptions()
{
    // Qt appends an application display name, once one is set, to every window title.
    setProgramIdentity();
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
    h.root.write(QStringLiteral("RSS/alpha"), h.server.url(QStringLiteral("/one.xml")).toUtf8() + "\r\n");
    h.root.write(QStringLiteral("RSS/beta"), "http://127.0.0.1:9/none.xml\r\n");
    MainWindow& w = h.start();
    // The address box shows the loaded feed's address, which names a port of this run.
    h.ui().addressBox->setText(QStringLiteral("http://127.0.0.1/one.xml"));
    const QImage picture = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString reference = testData(QStringLiteral("window/first-size.png"));
    if (qEnvironmentVariableIsSet("TARNEL_WRITE_REFERENCE")) {
        QVERIFY(picture.save(reference));
        QSKIP("reference written");
    }
    const QImage before = QImage(reference).convertToFormat(QImage::Format_RGB32);
    QVERIFY2(!before.isNull(), qPrintable(reference));
    QCOMPARE(picture.size(), before.size());
    QStringList changed;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) != before.pixel(x, y)) {
                const QWidget* at = w.childAt(x, y);
                changed.append(QStringLiteral("%1,%2 (%3)")
                                   .arg(x)
                                   .arg(y)
                                   .arg(at ? at->objectName() : QStringLiteral("window")));
            }
    QVERIFY2(changed.isEmpty(), qPrintable(QStringLiteral("%1 pixels differ, first: %2")
                                               .arg(changed.size())
                                               .arg(changed.mid(0, 20).join(u' '))));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
