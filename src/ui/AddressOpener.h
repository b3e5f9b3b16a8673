#pragma once

#include <QString>

class QWidget;

// Hands addresses to the user's browser or mail program, by the rules of WebAddress; anything
// else is dropped without a word. A seam, so tests can read what would be opened.
class AddressOpener {
public:
    virtual ~AddressOpener() = default;

    // A web address (the search, the About window's links): http or https only.
    void openWebAddress(QWidget* owner, const QString& address);
    // A link clicked in a page: a web address or a mail link.
    void openLink(QWidget* owner, const QString& address);

protected:
    // Opens an address that passed the rules.
    virtual void open(QWidget* owner, const QString& address) = 0;
};

class DesktopAddressOpener : public AddressOpener {
protected:
    void open(QWidget* owner, const QString& address) override;
};
