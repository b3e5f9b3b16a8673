#pragma once

#include "refresh/Notifier.h"

#include <QDBusConnection>
#include <QHash>
#include <QString>

#include <optional>

// Notices through the desktop's notification service (org.freedesktop.Notifications on the
// session bus). Nothing here waits for the bus: calls go out and their answers come back in
// the event loop. Without a session bus or a service on it, show() does nothing visible and
// logs only at info level: a desktop without notifications is no fault of the reader's.
class DesktopNotifier : public Notifier {
    Q_OBJECT
public:
    // `appName` and `icon` (an icon name of the theme) name the program on the notice;
    // `desktopEntry` lets the service group it with the program's windows.
    DesktopNotifier(QString appName, QString icon, QString desktopEntry,
                    QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~DesktopNotifier() override;

    void show(const Notice& notice) override;

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& action);
    void onNotificationClosed(uint id, uint reason);

private:
    void send(const Notice& notice);

    QString m_appName;
    QString m_icon;
    QString m_desktopEntry;
    QDBusConnection m_bus;
    // Whether the service reads the body as markup, once it has said so.
    std::optional<bool> m_bodyMarkup;
    bool m_askingCapabilities = false;
    QList<Notice> m_waiting;
    // The feed each notice on screen shows when clicked, by the service's notice id.
    QHash<uint, QString> m_addresses;
};
