#pragma once

#include <QObject>

class AddressOpener;
class QAbstractButton;
class QLineEdit;
class QWidget;

// The search box at the bottom right of the main window: a click on the search button, or
// Enter in the box, opens the search in the user's browser and empties the box.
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
