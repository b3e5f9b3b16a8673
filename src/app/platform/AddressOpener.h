#pragma once

#include <QString>

class QWidget;

// Hands a web address to the user's browser. A seam, so tests can read what would be opened.
class AddressOpener {
public:
    virtual ~AddressOpener() = default;
    virtual void open(QWidget* owner, const QString& address) = 0;

    // An http or https address with a host.
    static bool isWebAddress(const QString& address);
    // Only these reach the system (web addresses and mail links): a page or a search must not
    // start other programs.
    static bool isOpenable(const QString& address);
    // The address as it is handed to the system. A mail link keeps its recipients and only its
    // subject and body: other fields (attach, cc, ...) would let a page attach local files or
    // add recipients behind the user's back. Other addresses come back unchanged.
    static QString handedOn(const QString& address);
};

class DesktopAddressOpener : public AddressOpener {
public:
    void open(QWidget* owner, const QString& address) override;
};
