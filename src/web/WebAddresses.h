#pragma once

#include <QString>

// The addresses the web search and the About window open.
namespace WebAddresses {

// The web-search address for text. The text goes in percent-encoded as UTF-8, so that "&",
// "#", "+" and spaces reach the search service as part of the search.
QString search(const QString& text);

// The donation page of the payment service for the maker's account.
QString donation();

} // namespace WebAddresses
