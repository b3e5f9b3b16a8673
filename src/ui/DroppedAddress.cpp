/*
 * Turns a drop's URLs into the first address the window can use; a drop with no URLs tries its
 * trimmed text as one. Local files are sorted by suffix, case-insensitively. Other URLs pass
 * through feedLinkTarget and count only if the result is a web address.
 */
#include "ui/DroppedAddress.h"

#include "core/FeedAddress.h"
#include "core/WebAddress.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace {

std::optional<DroppedAddress> fromUrl(const QUrl& url)
{
    if (url.isLocalFile()) {
        const QString path = url.toLocalFile();
        const QString suffix = QFileInfo(path).suffix().toLower();
        if (suffix == QLatin1StringView("opml"))
            return DroppedAddress{DroppedAddress::Kind::Subscriptions, path};
        if (suffix == QLatin1StringView("rss") || suffix == QLatin1StringView("xml"))
            return DroppedAddress{DroppedAddress::Kind::Feed, path};
        // A local file with another suffix, such as notes.txt, is passed over, and droppedAddress
        // tries the drop's next URL.
        return std::nullopt;
    }
    const QString address = FeedAddress::feedLinkTarget(url.toString());
    if (WebAddress::isWebAddress(address))
        return DroppedAddress{DroppedAddress::Kind::Feed, address};
    return std::nullopt;
}

} // namespace

std::optional<DroppedAddress> droppedAddress(const QMimeData& data)
{
    QList<QUrl> urls = data.urls();
    // A link dragged as text only, as some programs do.
    if (urls.isEmpty() && data.hasText())
        urls.append(QUrl(data.text().trimmed()));
    for (const QUrl& url : urls) {
        if (auto dropped = fromUrl(url))
            return dropped;
    }
    return std::nullopt;
}
