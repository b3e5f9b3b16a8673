#pragma once

#include <QObject>
#include <QString>

class AddressOpener;
class QAbstractButton;
class QLineEdit;
class QWidget;

// Hands `address` to the user's browser through `opener`, with `owner` as the window it comes
// from. Only http and https addresses go out: anything else (a file, a program, a script) is
// dropped without a word. Nothing is reported either way.
void openAddress(AddressOpener& opener, QWidget* owner, const QString& address);

// The web-search address for `text`. The text goes in percent-encoded as UTF-8, so that "&",
// "#", "+" and spaces reach the search service as part of the search.
QString searchAddress(const QString& text);

// The search box at the bottom right of the main window: a click on the search button, or
// Enter in the box, opens the search and empties the box.
class WebSearch : public QObject {
    Q_OBJECT
public:
    WebSearch(QWidget* owner, QLineEdit* searchBox, QAbstractButton* searchButton,
              AddressOpener& opener, QObject* parent = nullptr);

    void searchWeb();

private:
    QWidget* m_owner;
    QLineEdit* m_box;
    AddressOpener& m_opener;
};
