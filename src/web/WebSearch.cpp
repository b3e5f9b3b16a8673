/*
 * Ties a search button and Enter in a line edit to one handler. The handler turns the box's text
 * into a percent-encoded search address, hands it to the AddressOpener, and then empties the box.
 */
#include "WebSearch.h"

#include "AddressOpener.h"
#include "Failure.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QUrl>

void OpenAddress(AddressOpener& opener, QWidget* owner, const QString& address)
{
    // An address that AddressOpener::isWebAddress rejects is dropped here, and nothing is opened.
    if (AddressOpener::isWebAddress(address))
        opener.open(owner, address);
}

QString searchAddress(const QString& text)
{
    return QStringLiteral("http://www.google.com/search?hl=en&q=") +
           QString::fromLatin1(QUrl::toPercentEncoding(text));
}

WebSearch::WebSearch(QWidget* owner, QLineEdit* search_string, QAbstractButton* cmdGoogle,
                     AddressOpener& opener, QObject* parent)
    : QObject(parent)
    , m_owner(owner)
    , m_box(search_string)
    , m_opener(opener)
{
    connect(cmdGoogle, &QAbstractButton::clicked, this, &WebSearch::SearchWeb);
    connect(m_box, &QLineEdit::returnPressed, this, &WebSearch::SearchWeb);
}

void WebSearch::SearchWeb()
{
    // Whether or not a browser opened, the box is emptied for the next search.
    skipOnFailure([&] { OpenAddress(m_opener, m_owner, searchAddress(m_box->text())); });
    m_box->clear();
}
