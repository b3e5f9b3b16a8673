#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// What one refresh brought to one saved feed.
struct FeedNews {
    QString name;       // the saved feed's name
    QString address;
    int count = 0;      // new items
    QStringList titles; // the new items' titles, newest first
};
Q_DECLARE_METATYPE(FeedNews)

// Tells the user that saved feeds have news, outside the window: the desktop's notifications,
// or a recording in tests. A click on a notice asks for its feed to be shown (activated()).
class Notifier : public QObject {
    Q_OBJECT
public:
    // One notice, as plain text.
    struct Notice {
        QString summary; // "Harbour News: 3 new items"
        QString body;    // up to three titles, one a line; or the feeds, one a line
        QString address; // the feed a click shows
        bool operator==(const Notice&) const = default;
    };

    using QObject::QObject;

    // The notice for the news of one round of refreshes: one feed's titles, or, when several
    // feeds have news, one summary of them all. None when nothing is new.
    static std::optional<Notice> compose(const QList<FeedNews>& news);

    virtual void show(const Notice& notice) = 0;

Q_SIGNALS:
    // The user clicked the notice of this feed.
    void activated(const QString& address);
};
