#include "web/view/WebSearch.h"

#include "ui/AddressOpener.h"
#include "web/WebAddresses.h"

#include <QAbstractButton>
#include <QLineEdit>

WebSearch::WebSearch(QWidget* owner, QLineEdit* searchBox, QAbstractButton* searchButton,
                     AddressOpener& opener, QObject* parent)
    : QObject(parent)
    , m_owner(owner)
    , m_box(searchBox)
    , m_opener(opener)
{
    connect(searchButton, &QAbstractButton::clicked, this, &WebSearch::searchWeb);
    connect(m_box, &QLineEdit::returnPressed, this, &WebSearch::searchWeb);
}

void WebSearch::searchWeb()
{
    // Whether or not a browser opened, the box is emptied for the next search.
    m_opener.openWebAddress(m_owner, WebAddresses::search(m_box->text()));
    m_box->clear();
}
