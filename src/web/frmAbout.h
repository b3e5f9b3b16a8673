#pragma once

#include <QPointer>
#include <QWidget>

class AddressOpener;
class ClickableLabel;
class QGroupBox;
class QLabel;

// The About window: what the reader is for, a link to the maker's site and a donation link.
// A small tool window of its own, independent of the main window.
class frmAbout : public QWidget {
    Q_OBJECT
public:
    struct Controls {
        QLabel* Label1 = nullptr;
        ClickableLabel* Label2 = nullptr;
        QGroupBox* Frame12 = nullptr;
        QLabel* Label8 = nullptr;
        ClickableLabel* Label10 = nullptr;
        QLabel* Label9 = nullptr;
        ClickableLabel* Image5 = nullptr;
        ClickableLabel* LabelCredit = nullptr;
    };

    explicit frmAbout(AddressOpener& opener);

    const Controls& controls() const { return ui; }

    // The donation page of the payment service for the maker's account.
    static QString donationAddress();

private:
    Controls ui;
};

// Keeps the one About window: showing it again brings the open one to the front.
class AboutWindow {
public:
    explicit AboutWindow(AddressOpener& opener);
    ~AboutWindow();
    AboutWindow(const AboutWindow&) = delete;
    AboutWindow& operator=(const AboutWindow&) = delete;

    frmAbout* show();
    // The open About window, if any.
    frmAbout* window() const { return m_window; }

private:
    AddressOpener& m_opener;
    QPointer<frmAbout> m_window;
};
