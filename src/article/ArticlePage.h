#pragma once

#include "article/Article.h"
#include "core/ItemFields.h"

#include <QByteArray>

// The pages the item view shows for the whole article, in the item page's layout: the item's
// title as a link and its date, then the article; or, when the article could not be read, the
// feed's own text with a line that says why.
namespace ArticlePage {

// The line that heads the reason when the article could not be read.
inline constexpr char16_t NotExtracted[] = u"The article could not be extracted from its page.";

// The line shown while the article is fetched, above the feed's own text.
inline constexpr char16_t Fetching[] = u"Fetching the whole article\u2026";

QByteArray articlePage(const ItemFields& item, const Article& article);
QByteArray fetchingPage(const ItemFields& item);
// `reason` comes from outside (a server's words among them) and is escaped.
QByteArray unreadPage(const ItemFields& item, const QString& reason);

} // namespace ArticlePage
