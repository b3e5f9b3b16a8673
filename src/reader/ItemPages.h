#pragma once

#include "core/ItemFields.h"
#include "core/ItemRecord.h"

#include <QByteArray>

class DataRoot;

// The two pages the news view shows: the welcome page and the page of the item selected.
// Field texts go into the page as they are, unescaped: a description is HTML to be shown as such.
namespace ItemPages {

QByteArray itemPage(const ItemFields& item);
// The page of an item read from a feed: its link and the addresses in its description lead
// where the feed meant them to (see pageFields).
QByteArray itemPage(const ItemRecord& item);
// The record's texts as its page shows them. A relative link, and a relative href or src in
// the description, are resolved against the item's base address; the link is written so that
// no character in it can end the page's unquoted href early. A link that is absolute and plain,
// and a description without relative addresses, stay exactly as the feed wrote them.
ItemFields pageFields(const ItemRecord& item);
// The parts of pageFields, on their own.
QString pageLink(const QString& link, const QString& base);
QString withResolvedAddresses(const QString& markup, const QString& base);
QByteArray welcomePage();
// The page that says why a load lists nothing, in the item page's layout. The address and the
// reason come from outside and are escaped.
QByteArray reasonPage(const QString& address, const QString& reason);
// Pages about a feed that was read, in the same layout and with the same escaping: one that has
// no items, and one that had to be repaired (how many items were read, and the parser's first
// error).
QByteArray noItemsPage(const QString& address);
QByteArray repairedPage(const QString& address, int itemCount, const QString& firstError);

// Each throws OperationFailed when the folder is missing or the file cannot be written.
void ensurePageFolder(const DataRoot& root);
void writeItemPage(const DataRoot& root, const ItemFields& item);
void writeItemPage(const DataRoot& root, const ItemRecord& item);
void writeWelcomePage(const DataRoot& root);
// The reason page goes where the item page goes: no item is shown while it is.
void writeReasonPage(const DataRoot& root, const QString& address, const QString& reason);
void writeNoItemsPage(const DataRoot& root, const QString& address);
void writeRepairedPage(const DataRoot& root, const QString& address, int itemCount,
                       const QString& firstError);

} // namespace ItemPages
