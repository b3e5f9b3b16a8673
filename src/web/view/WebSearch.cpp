#include "web/view/WebSearch.h"

#include "ui/AddressOpener.h"
#include "core/Failure.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QUrl>

void openAddress(AddressOpener& opener, QWidget* owner, const QString& address)
{
    if (AddressOpener::isWebAddress(address))
        opener.open(owner, address);
}

QString searchAddress(const QString& text)
{
    return QStringLiteral("http://www.google.com/search?hl=en&q=") +
           QString::fromLatin1(QUrl::toPercentEncoding(text));
}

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
    skipOnFailure([&] { openAddress(m_opener, m_owner, searchAddress(m_box->text())); });
    m_box->clear();
}
