// The web search, the opening of addresses, and the About window.

#include "core/Maker.h"
#include "support/WindowHarness.h"
#include "ui/ClickableLabel.h"
#include "web/view/AboutWindow.h"
#include "web/view/WebSearch.h"
#include "web/WebAddresses.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// The exact donation address that both the logo and the donation sentence must hand to the opener.
// aboutLinks also checks that WebAddresses::donation() returns this same string, so the two must
// change together.
const QString Donation = QStringLiteral(
    "https://www.paypal.com/cgi-bin/webscr?cmd=_xclick&business=donate%40velmora.example&amount="
    "&no_shipping=2&no_note=1&tax=0&currency_code=USD&bn=PP%2dDonationsBF&charset=UTF%2d8");

// Counts only visible top-level AboutWindow instances, so hidden or destroyed About windows don't
// count toward the single-window check in aboutIsOneWindowOfItsOwn.
QList<AboutWindow*> openAboutWindows()
{
    QList<AboutWindow*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* about = qobject_cast<AboutWindow*>(w); about && about->isVisible())
            out.append(about);
    return out;
}

// Clicks at the widget's centre so the press lands inside the control's own rectangle, whichever
// part of it reacts.
void click(QWidget* w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

} // namespace

// Every test builds its own window or harness and reads the addresses from a recording opener, so
// no browser is started and each result is a plain string list to compare.
class TestWeb : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void searchOpensEncodedAddress_data();
    void searchOpensEncodedAddress();
    void openAddressPassesOnlyWebAddresses_data();
    void openAddressPassesOnlyWebAddresses();
    void aboutWindow();
    void aboutLayout_data();
    void aboutLayout();
    void aboutLinks_data();
    void aboutLinks();
    void aboutIsOneWindowOfItsOwn();
};

// Each row gives the box text, whether Enter or the button starts the search, and the single
// address expected. The text is percent-encoded as UTF-8 after the fixed base, e.g. "AT&T" gives
// "AT%26T" so the & cannot start a new query parameter; an empty box still opens the bare base.
void TestWeb::searchOpensEncodedAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("byEnter"); // else the search button
    QTest::addColumn<QString>("expected");
    const QString base = QStringLiteral("http://www.google.com/search?hl=en&q=");
    QTest::newRow("empty box, button") << "" << false << base;
    QTest::newRow("empty box, Enter") << "" << true << base;
    QTest::newRow("ampersand") << "AT&T" << true << base + "AT%26T";
    QTest::newRow("hash and space") << "c# tutorial" << false << base + "c%23%20tutorial";
    QTest::newRow("plus, equals, percent") << "1+1=2 100%" << true << base + "1%2B1%3D2%20100%25";
    // Spaces are encoded, never trimmed: " rain " keeps both ends as %20.
    QTest::newRow("spaces kept at both ends") << " rain " << true << base + "%20rain%20";
    QTest::newRow("UTF-8") << "caf\u00e9 \u65b0\u805e" << false
                           << base + "caf%C3%A9%20%E6%96%B0%E8%81%9E";
}

void TestWeb::searchOpensEncodedAddress()
{
    QFETCH(QString, text);
    QFETCH(bool, byEnter);
    QFETCH(QString, expected);
    WindowHarness h;
    h.startShown();
    h.ui().searchBox->setText(text);
    if (byEnter)
        QTest::keyClick(h.ui().searchBox, Qt::Key_Return);
    else
        QTest::mouseClick(h.ui().searchButton, Qt::LeftButton);
    // Comparing the whole list proves one search opens exactly one address, not none and not two.
    QCOMPARE(h.opener.opened, QStringList{expected});
    // The box is emptied after the search, and no message box is raised, whichever way the search
    // was started.
    QCOMPARE(h.ui().searchBox->text(), QString());
    QCOMPARE(h.messages.shown.size(), 0);
}

// Only http and https addresses with a host pass; the scheme is matched regardless of case, while
// file, mailto, javascript, bare paths, hostless http and the empty string are refused.
void TestWeb::openAddressPassesOnlyWebAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("passed");
    QTest::newRow("http") << "http://www.velmora.example/" << true;
    QTest::newRow("https with query") << "https://a.example/x?y=1&z=%20" << true;
    QTest::newRow("scheme in capitals") << "HTTPS://a.example/" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("mailto") << "mailto:someone@a.example" << false;
    QTest::newRow("script") << "javascript:alert(1)" << false;
    QTest::newRow("plain path") << "/usr/bin/xterm" << false;
    QTest::newRow("no host") << "http:///etc/passwd" << false;
    QTest::newRow("empty") << "" << false;
}

void TestWeb::openAddressPassesOnlyWebAddresses()
{
    QFETCH(QString, address);
    QFETCH(bool, passed);
    RecordingAddressOpener opener;
    opener.openWebAddress(nullptr, address);
    // A refused address leaves the recording list empty; an accepted one appears exactly as given,
    // unaltered.
    QCOMPARE(opener.opened, passed ? QStringList{address} : QStringList{});
}

void TestWeb::aboutWindow()
{
    RecordingAddressOpener opener;
    AboutWindow about(opener);
    QCOMPARE(about.windowTitle(), QStringLiteral("About"));
    // The width is 4920 twips / 15 = 328 pixels.
    QCOMPARE(about.size(), QSize(328, 168)); // 4920 x 2100 twips, the donation line and the credit
    // Equal minimum and maximum sizes keep the window from being resized.
    QCOMPARE(about.minimumSize(), about.maximumSize());
    QCOMPARE(about.windowType(), Qt::Tool); // small caption, not in the taskbar
    QVERIFY(!(about.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(about.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!about.windowIcon().isNull());
    QVERIFY(!about.parentWidget());

    const AboutWindow::Controls& ui = about.controls();
    QVERIFY(ui.introText->wordWrap());
    QCOMPARE(ui.siteLink->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QCOMPARE(ui.tipJarCaption->palette().color(QPalette::WindowText),
             about.palette().color(QPalette::Highlight));
    QVERIFY(ui.donationFrame->title().isEmpty());
    // The frame cuts the maker's name off: it lies wholly below the frame's inside.
    QVERIFY(ui.makerName->parentWidget() == ui.donationFrame);
    // The maker name's geometry is in frame coordinates: the frame is 57 pixels high and the name
    // sits at y 60, so it falls wholly below the frame's rect and is clipped out of sight.
    QVERIFY(!ui.donationFrame->rect().intersects(ui.makerName->geometry()));
    QVERIFY(!ui.donationLogo->pixmap().isNull());
    QVERIFY(ui.donationLogo->hasScaledContents());
    QCOMPARE(ui.donationLogo->frameShape(), QFrame::Box);
    QCOMPARE(ui.donationLogo->lineWidth(), 1);
}

void TestWeb::aboutLayout_data()
{
    QTest::addColumn<QString>("name");
    // Worked example: introText at 120 x 180 twips comes to (8, 12). Controls inside
    // donationFrame, such as tipJarCaption at (4, 8), are placed relative to the frame, not the
    // window.
    QTest::addColumn<QPoint>("place"); // pixels: twips / 15
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("smallBold"); // Verdana 6.75 bold, else the window's own font
    QTest::addColumn<QString>("tooltip");
    const QString donate = QStringLiteral("Click here to make a donation");
    const QString visit = QStringLiteral("Click here to visit us");
    QTest::newRow("introText")
        << "introText" << QPoint(8, 12)
        << "This is a Simple RSS News reader. Copy and paste your RSS Feed of choice into the "
           "address bar and click the Save button to save it. To change the zip code for the "
           "weather, click the weather icon and type in your zip code."
        << false << "";
    QTest::newRow("siteLink") << "siteLink" << QPoint(96, 76) << Maker::Domain << false << "";
    QTest::newRow("donationFrame") << "donationFrame" << QPoint(4, 92) << "" << false << "";
    QTest::newRow("tipJarCaption")
        << "tipJarCaption" << QPoint(4, 8) << "Tip Jar:" << true << donate;
    QTest::newRow("donationLink") << "donationLink" << QPoint(4, 24)
                                  << "Please make a donation via Paypal by clicking the logo."
                                  << true << donate;
    QTest::newRow("makerName") << "makerName" << QPoint(52, 60) << "Velmora Software" << true
                               << visit;
    QTest::newRow("donationLogo") << "donationLogo" << QPoint(284, 12) << "" << false << visit;
    QTest::newRow("weather credit")
        << "weatherCredit" << QPoint(8, 152) << "Data by Open-Meteo.com and GeoNames (CC BY 4.0)"
        << true
        << "Weather data by Open-Meteo.com; place names from GeoNames (geonames.org) through the "
           "Open-Meteo geocoding API; both under the licence CC BY 4.0";
}

// Each control is looked up by object name, so renaming a control in AboutWindow breaks its row
// here.
void TestWeb::aboutLayout()
{
    QFETCH(QString, name);
    QFETCH(QPoint, place);
    QFETCH(QString, caption);
    QFETCH(bool, smallBold);
    QFETCH(QString, tooltip);
    RecordingAddressOpener opener;
    AboutWindow about(opener);
    auto* control = about.findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->pos(), place);
    // Rows with an empty caption, or controls that aren't labels, skip the text check.
    if (auto* label = qobject_cast<QLabel*>(control); label && !caption.isEmpty())
        QCOMPARE(label->text(), caption);
    if (smallBold) {
        QCOMPARE(control->font().family(), QStringLiteral("Verdana"));
        QCOMPARE(control->font().pointSizeF(), 6.75);
        QVERIFY(control->font().bold());
    } else {
        // Controls not in the small bold face must carry exactly the window's font, with no
        // partial override.
        QCOMPARE(control->font(), about.font());
    }
    QCOMPARE(control->toolTip(), tooltip);
    if (name == QLatin1StringView("introText"))
        QCOMPARE(control->size(), QSize(305, 65));
    if (name == QLatin1StringView("donationFrame"))
        QCOMPARE(control->size(), QSize(321, 57));
    if (name == QLatin1StringView("donationLogo"))
        QCOMPARE(control->size(), QSize(34, 31));
    // The credit sizes to its text, which must end within its 4575 twips and the window.
    if (name == QLatin1StringView("weatherCredit"))
        QVERIFY2(control->width() <= 305, qPrintable(QString::number(control->width())));
}

void TestWeb::aboutLinks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("opened");
    QTest::newRow("logo") << "donationLogo" << QStringList{Donation};
    QTest::newRow("donation sentence") << "donationLink" << QStringList{Donation};
    QTest::newRow("domain name") << "siteLink" << QStringList{Maker::Site};
    QTest::newRow("weather credit") << "weatherCredit" << QStringList{"https://open-meteo.com/"};
    // The Tip Jar caption shares the donation tooltip but opens nothing when clicked; the intro
    // text opens nothing either.
    QTest::newRow("Tip Jar, despite its tooltip") << "tipJarCaption" << QStringList{};
    QTest::newRow("text") << "introText" << QStringList{};
}

void TestWeb::aboutLinks()
{
    QFETCH(QString, name);
    QFETCH(QStringList, opened);
    WindowHarness h;
    h.start();
    // The About window is opened through the toolbar action, as a user would, so the harness's
    // opener is the one it uses.
    h.window().toolbarAction(QStringLiteral("Help and About"))->trigger();
    AboutWindow* about = h.window().about().window();
    QVERIFY(about);
    click(about->findChild<QWidget*>(name));
    QCOMPARE(h.opener.opened, opened);
    // Following a link leaves the About window open.
    QVERIFY(about->isVisible());
    QCOMPARE(WebAddresses::donation(), Donation);
}

void TestWeb::aboutIsOneWindowOfItsOwn()
{
    WindowHarness h;
    h.startShown();
    QAction* button = h.window().toolbarAction(QStringLiteral("Help and About"));
    button->trigger();
    AboutWindow* about = h.window().about().window();
    QVERIFY(about);
    QRect place = about->geometry();
    // Centred on the screen's available geometry, which leaves out areas such as panels, rather
    // than on the full screen.
    QCOMPARE(place.center(), about->screen()->availableGeometry().center());

    button->trigger();
    // A second trigger reuses the open window instead of making a new one.
    QCOMPARE(openAboutWindows(), QList<AboutWindow*>{about});
    // No modal widget is active, so the About window does not block the main window.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);

    // Closing the main window leaves the About window open, and the program with it: a tool
    // window would not count among the windows that keep the program running unless told to.
    h.window().close();
    QVERIFY(about->isVisible());
    // Tool windows don't keep the program running by themselves, so WA_QuitOnClose must be set on
    // it explicitly.
    QVERIFY(about->testAttribute(Qt::WA_QuitOnClose));
    QPointer<AboutWindow> closing = about;
    about->close();
    // The QPointer turning null shows that closing destroys the window rather than hiding it;
    // QTRY_VERIFY lets the event loop run until the deletion happens.
    QTRY_VERIFY(!closing);
    button->trigger();
    // After the old window is gone, the action builds a fresh one, and still only one is shown.
    QCOMPARE(openAboutWindows().size(), 1);

    // Escape closes it, as it would a dialog box.
    closing = h.window().about().window();
    QTest::keyClick(closing, Qt::Key_Escape);
    QTRY_VERIFY(!closing);
}

// QTEST_MAIN creates the application object that the windows above need, then runs every private
// slot as a test.
QTEST_MAIN(TestWeb)
#include "tst_web.moc"
