#pragma once

#include <QString>

#include <optional>

class QMimeData;

// What a drop onto the window carries, sorted by what the window does with it.
struct DroppedAddress {
    enum class Kind {
        Subscriptions, // a local .opml file, to import
        Feed,          // a local .rss or .xml file, or a web address, to load
    };
    Kind kind;
    QString address; // a local path, or an http or https address
};

// The first address of the drop that the window can use; none when nothing fits. A feed link
// becomes the web address it stands for (FeedAddress::feedLinkTarget).
std::optional<DroppedAddress> droppedAddress(const QMimeData& data);
