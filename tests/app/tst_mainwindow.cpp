// The main window's layout, focus order and lifecycle.

#include "ClickableLabel.h"
#include "WindowHarness.h"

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
};

void TestMainWindow::windowFrame()
{
    WindowHarness h;
    frmMain& w = h.start();
    QCOMPARE(w.size(), QSize(553, 449));
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(w.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!w.windowIcon().isNull());
    QCOMPARE(w.font().family(), QStringLiteral("Verdana"));
    QCOMPARE(w.font().pointSizeF(), 8.25);
    QVERIFY(h.ui().Timer1->isActive());
    QCOMPARE(h.ui().Timer1->interval(), 5);
    QVERIFY(!h.ui().Timer2->isActive());
    QCOMPARE(h.ui().Timer2->interval(), 1);
    QVERIFY(h.ui().Timer2->isSingleShot());
}

void TestMainWindow::controlPlaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place"); // pixels: twips / 15
    QTest::newRow("ToolBar1") << "ToolBar1" << QRect(0, 0, 99, 22);
    QTest::newRow("cboaddress") << "cboaddress" << QRect(112, 0, 405, 21);
    QTest::newRow("Command1") << "Command1" << QRect(520, 0, 25, 21);
    QTest::newRow("fileFeeds") << "fileFeeds" << QRect(4, 36, 109, 344);
    QTest::newRow("lstHeadlines") << "lstHeadlines" << QRect(116, 36, 429, 79);
    QTest::newRow("webFeeds") << "webFeeds" << QRect(116, 120, 429, 259);
    QTest::newRow("Frame1") << "Frame1" << QRect(4, 380, 289, 65);
    QTest::newRow("Frame11") << "Frame11" << QRect(296, 380, 253, 65);
    QTest::newRow("labelweather1") << "labelweather1" << QRect(4, 12, 91, 13);
    QTest::newRow("LabelCurrent") << "LabelCurrent" << QRect(4, 24, 145, 13);
    QTest::newRow("Picture5") << "Picture5" << QRect(4, 40, 277, 21);
    QTest::newRow("Image1") << "Image1" << QRect(248, 8, 38, 32);
    QTest::newRow("txtZip") << "txtZip" << QRect(244, 40, 41, 21);
    QTest::newRow("search_string") << "search_string" << QRect(4, 40, 180, 21);
    QTest::newRow("cmdGoogle") << "cmdGoogle" << QRect(188, 40, 57, 19);
}

void TestMainWindow::controlPlaces()
{
    QFETCH(QString, name);
    QFETCH(QRect, place);
    WindowHarness h;
    frmMain& w = h.start();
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
    QTest::newRow("cboaddress") << "cboaddress"
                                << "Type or paste RSS feed address here" << ms << 8.25 << false
                                << "";
    QTest::newRow("lblSubscribed") << "lblSubscribed"
                                   << "Subscriptions:" << v << 6.75 << true << "";
    QTest::newRow("lblHeadlines") << "lblHeadlines"
                                  << "Headlines:" << v << 6.75 << true << "";
    QTest::newRow("labelweather1") << "labelweather1"
                                   << "Weather" << v << 6.75 << true << "";
    QTest::newRow("Label7") << "Label7"
                            << "MMMM" << v << 6.75 << true << "";
    QTest::newRow("LabelCurrent") << "LabelCurrent"
                                  << "LabelCurrent" << v << 6.75 << true << "";
    QTest::newRow("labelweather2") << "labelweather2"
                                   << "labelweather1" << v << 6.75 << true << "";
    QTest::newRow("label") << "label"
                           << "Google search:" << v << 6.75 << true << "";
    QTest::newRow("fileFeeds") << "fileFeeds"
                               << "" << ms << 8.25 << true << "";
    QTest::newRow("lstHeadlines") << "lstHeadlines"
                                  << "" << ms << 8.25 << true << "";
    QTest::newRow("txtZip") << "txtZip"
                            << "" << ms << 8.25 << false << "";
    QTest::newRow("Image1") << "Image1"
                            << "" << v << 8.25 << false << "Click to change Zip Code";
    QTest::newRow("cmdGoogle") << "cmdGoogle"
                               << "" << v << 8.25 << false << "Click to search the web";
    QTest::newRow("search_string") << "search_string"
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
    QVERIFY(!h.ui().Command1->icon().isNull());
    QVERIFY(h.ui().Command1->text().isEmpty());
    QVERIFY(!h.ui().cmdGoogle->icon().isNull());
    QCOMPARE(h.ui().cmdGoogle->iconSize(), QSize(39, 13));
    QVERIFY(!h.ui().Image1->pixmap().isNull());
    QVERIFY(h.ui().Image1->hasScaledContents());
    QCOMPARE(h.ui().Image1->frameShape(), QFrame::Box);
}

void TestMainWindow::toolbarButtons()
{
    WindowHarness h;
    frmMain& w = h.startShown();
    const QList<QAction*> actions = h.ui().ToolBar1->actions();
    QCOMPARE(actions.size(), 4);
    const QStringList keys{"Save", "Rename Feed", "Delete Feed", "Help and About"};
    const QStringList tips{"Save feed", "Rename", "Delete Feed", "Help and About"};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(actions[i]->data().toString(), keys[i]);
        QCOMPARE(actions[i]->toolTip(), tips[i]);
        QVERIFY(!actions[i]->icon().isNull());
        QVERIFY(actions[i]->isEnabled() && actions[i]->isVisible() && !actions[i]->isSeparator());
        QCOMPARE(w.toolbarAction(keys[i]), actions[i]);
        auto* button = qobject_cast<QToolButton*>(h.ui().ToolBar1->widgetForAction(actions[i]));
        QCOMPARE(button->size(), QSize(23, 22));
        QCOMPARE(button->x(), i * 23);
    }
}

void TestMainWindow::tabOrder()
{
    WindowHarness h;
    frmMain& w = h.startShown();
    QCOMPARE(QApplication::focusWidget(), h.ui().fileFeeds);
    QStringList visited;
    for (int i = 0; i < 14; ++i) {
        visited.append(QApplication::focusWidget()->objectName());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // The hidden entry box is passed over; the toolbar's buttons stand where the toolbar does.
    QCOMPARE(visited, (QStringList{"fileFeeds", "lstHeadlines", "webFeeds", "", "", "", "",
                                   "Picture5", "cmdGoogle", "search_string", "cboaddress",
                                   "Command1", "fileFeeds", "lstHeadlines"}));
    Q_UNUSED(w);
}

void TestMainWindow::hiddenControlsTakeNoFocus()
{
    WindowHarness h;
    h.start();
    QVERIFY(!h.ui().lstHeadlinesweather->isVisibleTo(&h.window()));
    QCOMPARE(h.ui().lstHeadlinesweather->focusPolicy(), Qt::NoFocus);
    QVERIFY(!h.ui().wb->widget()->isVisibleTo(&h.window()));
    QCOMPARE(h.ui().wb->widget()->focusPolicy(), Qt::NoFocus);
    QVERIFY(!h.ui().txtZip->isVisibleTo(&h.window()));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
