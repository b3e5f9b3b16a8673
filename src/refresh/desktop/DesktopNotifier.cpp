/*
 * Shows notices through the freedesktop notification service on the bus given at construction. The
 * first notice asks the service for its capabilities, and notices wait in a queue until the answer
 * settles whether bodies are escaped; after that, each notice is sent at once. The service returns
 * an id for each notice sent, and that id is mapped to the notice's address: a click emits
 * activated with the address, and a close drops it. Signal connections exist only if the bus was
 * connected at construction.
 */
#include "refresh/desktop/DesktopNotifier.h"

#include "core/Logging.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
// The service's interface has the same name as the service.
const QString& Interface = Service;

} // namespace

DesktopNotifier::DesktopNotifier(QString appName, QString icon, QString desktopEntry,
                                 QDBusConnection bus, QObject* parent)
    : Notifier(parent)
    , m_appName(std::move(appName))
    , m_icon(std::move(icon))
    , m_desktopEntry(std::move(desktopEntry))
    , m_bus(std::move(bus))
{
    // With no connection, no signal can arrive, and show() returns early on the same test.
    if (!m_bus.isConnected())
        return;
    m_bus.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));
}

DesktopNotifier::~DesktopNotifier()
{
    if (!m_bus.isConnected())
        return;
    m_bus.disconnect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
                     SLOT(onActionInvoked(uint, QString)));
    m_bus.disconnect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
                     SLOT(onNotificationClosed(uint, uint)));
}

void DesktopNotifier::show(const Notice& notice)
{
    if (!m_bus.isConnected()) {
        qCInfo(lcRefresh, "no session bus: the news are not shown as a notice");
        return;
    }
    // This tests whether the answer has come, not its value, so a service without body markup also
    // sends at once.
    if (m_bodyMarkup) {
        send(notice);
        return;
    }
    // Whether the body is read as markup decides how titles are written; the service says so
    // once, and notices wait for that answer.
    m_waiting.append(notice);
    // A capabilities call already pending will send this notice with the others when it answers.
    if (m_askingCapabilities)
        return;
    m_askingCapabilities = true;
    const QDBusMessage call =
        QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_askingCapabilities = false;
        const QDBusPendingReply<QStringList> reply = *watcher;
        // The queue is emptied first, so on an error the waiting notices go with it.
        const QList<Notice> waiting = std::exchange(m_waiting, {});
        if (reply.isError()) {
            // Asked again with the next notice: a service may start later.
            qCInfo(lcRefresh, "no notification service: %s", qPrintable(reply.error().message()));
            return;
        }
        m_bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
        for (const Notice& queued : waiting)
            send(queued);
    });
}

void DesktopNotifier::send(const Notice& notice)
{
    // Titles are the feeds' text, never markup of ours.
    const QString body = m_bodyMarkup.value_or(true) ? notice.body.toHtmlEscaped() : notice.body;
    QVariantMap hints;
    if (!m_desktopEntry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), m_desktopEntry);
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(0)));
    const QStringList actions{QStringLiteral("default"), QStringLiteral("Show")};

    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    // The arguments are: replaces-id 0 for a new notice, and expire timeout -1 for the service's
    // own default.
    call << m_appName << uint(0) << m_icon << notice.summary << body << actions << hints
         << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // The address is copied because the notice may be gone when the answer comes.
    const QString address = notice.address;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, address] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) {
            qCInfo(lcRefresh, "the notice was not shown: %s", qPrintable(reply.error().message()));
            return;
        }
        m_addresses.insert(reply.value(), address);
    });
}

void DesktopNotifier::onActionInvoked(uint id, const QString& action)
{
    // Clicking the notice has one outcome, so the action's name is not read.
    Q_UNUSED(action);
    const auto it = m_addresses.constFind(id);
    if (it == m_addresses.cend())
        return; // another program's notice
    Q_EMIT activated(*it);
}

void DesktopNotifier::onNotificationClosed(uint id, uint reason)
{
    Q_UNUSED(reason);
    // Removing an id never stored, such as another program's notice, changes nothing.
    m_addresses.remove(id);
}
