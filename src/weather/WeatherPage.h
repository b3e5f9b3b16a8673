#pragma once

#include "core/ItemFields.h"

#include <QByteArray>

class DataRoot;

// The page that shows the weather item.
namespace WeatherPage {

// 30 lines, each ended by CR LF, in the local 8-bit encoding. The item's texts go in unescaped,
// because the service sends its description as markup to be shown.
QByteArray page(const ItemFields& item);

// Writes the page to <root>/VelmoraFeeds.html through a temporary file. Throws OperationFailed
// when that fails; the earlier page is then left as it was.
void write(const DataRoot& root, const ItemFields& item);

} // namespace WeatherPage
