#pragma once

#include <QPointer>
#include <QWidget>

class AddressOpener;
class ClickableLabel;
class QGroupBox;
class QLabel;

// The About window: what the reader is for, a link to the maker's site and a donation link.
// A small tool window of its own, independent of the main window.
class AboutWindow : public QWidget {
    Q_OBJECT
public:
    struct Controls {
        QLabel* introText = nullptr;
        ClickableLabel* siteLink = nullptr;
        QGroupBox* donationFrame = nullptr;
        QLabel* tipJarCaption = nullptr;
        ClickableLabel* donationLink = nullptr;
        QLabel* makerName = nullptr;
        ClickableLabel* donationLogo = nullptr;
        ClickableLabel* weatherCredit = nullptr;
    };

    explicit AboutWindow(AddressOpener& opener);

    const Controls& controls() const { return ui; }

protected:
    // Escape closes the window.
    void keyPressEvent(QKeyEvent* event) override;

private:
    Controls ui;
};

// Keeps the one About window: showing it again brings the open one to the front.
class AboutWindowHolder {
public:
    explicit AboutWindowHolder(AddressOpener& opener);
    ~AboutWindowHolder();
    AboutWindowHolder(const AboutWindowHolder&) = delete;
    AboutWindowHolder& operator=(const AboutWindowHolder&) = delete;

    AboutWindow* show();
    // The open About window, if any.
    AboutWindow* window() const { return m_window; }

private:
    AddressOpener& m_opener;
    QPointer<AboutWindow> m_window;
};
