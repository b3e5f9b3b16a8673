#include "web/view/AboutWindow.h"

#include "core/Maker.h"
#include "ui/AddressOpener.h"
#include "ui/ClickableLabel.h"
#include "ui/Layout.h"
#include "web/WebAddresses.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QUrl>

namespace {

struct LabelSpec {
    const char* name;
    QString caption;
    QRect place;
    bool sizesToText;
    bool small = false; // Verdana 6.75 bold rather than the window's font
    QString tooltip = {};
};

// Every label of the window is made here, so a further line is one more call.
template <typename Label = QLabel> Label* addLabel(QWidget* parent, const LabelSpec& spec)
{
    auto* l = new Label(spec.caption, parent);
    l->setObjectName(QString::fromLatin1(spec.name));
    l->setGeometry(spec.place);
    if (spec.small)
        l->setFont(layoutFont(QStringLiteral("Verdana"), 6.75, true));
    l->setToolTip(spec.tooltip);
    l->setTextFormat(Qt::PlainText);
    if (spec.sizesToText)
        l->adjustSize();
    return l;
}

const QString DonateTip = QStringLiteral("Click here to make a donation");
constexpr int CreditHeight = 240;
constexpr int DonationLineHeight = 180;
const QString VisitTip = QStringLiteral("Click here to visit us");

} // namespace

AboutWindow::AboutWindow(AddressOpener& opener)
{
    setObjectName(QStringLiteral("AboutWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("About"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/tarnel.svg")));
    // A tool window: small caption with a close box, not in the taskbar.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // Tool windows do not keep the program running by default; this one does, like any other
    // window of the reader, also after the main window has closed.
    setAttribute(Qt::WA_QuitOnClose, true);
    // Taller than the window was drawn: a line for the donation sentence, which needs two
    // beside the logo, and a line for the weather data's credit at the bottom.
    setFixedSize(twips(4920), twips(2100 + DonationLineHeight + CreditHeight));
    // The system's dialog font of the platform the window was drawn for.
    setFont(layoutFont(QStringLiteral("MS Sans Serif"), 8.25));

    ui.introText = addLabel(
        this, {"introText",
               QStringLiteral("This is a Simple RSS News reader. Copy and paste your RSS Feed of "
                              "choice into the address bar and click the Save button to save it. "
                              "To change the zip code for the weather, click the weather icon and "
                              "type in your zip code."),
               twipsRect(120, 180, 4575, 975), false});
    ui.introText->setWordWrap(true);
    ui.introText->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    ui.siteLink = addLabel<ClickableLabel>(
        this, {"siteLink", Maker::Domain, twipsRect(1440, 1140, 1605, 195), true});
    setTextColor(ui.siteLink, colorFromBgr(0xFF0000));

    ui.donationFrame = new QGroupBox(this);
    ui.donationFrame->setObjectName(QStringLiteral("donationFrame"));
    ui.donationFrame->setGeometry(twipsRect(60, 1380, 4815, 675 + DonationLineHeight));

    ui.tipJarCaption =
        addLabel(ui.donationFrame, {"tipJarCaption", QStringLiteral("Tip Jar:"),
                                    twipsRect(60, 120, 555, 180), true, true, DonateTip});
    setTextColor(ui.tipJarCaption, palette().color(QPalette::Highlight));
    // Two lines within the room left of the logo.
    ui.donationLink = addLabel<ClickableLabel>(
        ui.donationFrame,
        {"donationLink", QStringLiteral("Please make a donation via Paypal by clicking the logo."),
         twipsRect(60, 360, 4140, 180 + DonationLineHeight), false, true, DonateTip});
    ui.donationLink->setWordWrap(true);
    ui.donationLink->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // It starts below the frame's bottom edge, so the frame hides it.
    ui.makerName = addLabel(ui.donationFrame, {"makerName", Maker::Name,
                                               twipsRect(780, 720 + DonationLineHeight, 1410, 180),
                                               true, true, VisitTip});

    ui.donationLogo = new ClickableLabel(ui.donationFrame);
    ui.donationLogo->setObjectName(QStringLiteral("donationLogo"));
    ui.donationLogo->setGeometry(twipsRect(4260, 180, 510, 465));
    ui.donationLogo->setFrameShape(QFrame::Box);
    ui.donationLogo->setLineWidth(1);
    ui.donationLogo->setScaledContents(true);
    ui.donationLogo->setPixmap(QIcon(QStringLiteral(":/icons/logo.svg")).pixmap(QSize(160, 128)));
    ui.donationLogo->setToolTip(VisitTip);
    ui.donationLogo->setAccessibleName(QStringLiteral("Donate"));
    ui.donationLogo->setAccessibleDescription(
        QStringLiteral("Opens the donation page in your browser"));

    // The licences of the weather data and of the places the panel looks up (GeoNames', served
    // by Open-Meteo's geocoding API) ask for this credit wherever the data is shown. One line of
    // the small font: the label sizes to its text, which must stay within the window's margins.
    ui.weatherCredit = addLabel<ClickableLabel>(
        this, {"weatherCredit", QStringLiteral("Data by Open-Meteo.com and GeoNames (CC BY 4.0)"),
               twipsRect(120, 2100 + DonationLineHeight, 4575, 195), true, true,
               QStringLiteral("Weather data by Open-Meteo.com; place names from GeoNames "
                              "(geonames.org) through the Open-Meteo geocoding API; both under "
                              "the licence CC BY 4.0")});
    setTextColor(ui.weatherCredit, colorFromBgr(0xFF0000));
    ui.weatherCredit->setCursor(Qt::PointingHandCursor);
    connect(ui.weatherCredit, &ClickableLabel::clicked, this, [this, &opener] {
        opener.openWebAddress(this, QStringLiteral("https://open-meteo.com/"));
    });

    const auto donate = [this, &opener] { opener.openWebAddress(this, WebAddresses::donation()); };
    connect(ui.donationLogo, &ClickableLabel::clicked, this, donate);
    connect(ui.donationLink, &ClickableLabel::clicked, this, donate);
    connect(ui.siteLink, &ClickableLabel::clicked, this,
            [this, &opener] { opener.openWebAddress(this, Maker::Site); });
}

void AboutWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

AboutWindowHolder::AboutWindowHolder(AddressOpener& opener)
    : m_opener(opener)
{
}

AboutWindowHolder::~AboutWindowHolder()
{
    delete m_window.data();
}

AboutWindow* AboutWindowHolder::show()
{
    if (!m_window) {
        m_window = new AboutWindow(m_opener);
        if (const QScreen* s = QGuiApplication::primaryScreen()) {
            QRect place = m_window->geometry();
            place.moveCenter(s->availableGeometry().center());
            m_window->setGeometry(place);
        }
    }
    if (m_window->isVisible())
        m_window->raise();
    else
        m_window->show();
    m_window->activateWindow();
    return m_window;
}
