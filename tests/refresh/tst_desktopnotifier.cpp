// Notices through the freedesktop notification service, on a private session bus: a tiny
// service registered by the test itself answers the reader's calls.

#include "refresh/desktop/DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QtTest>

namespace {

// The well-known bus name and object path of the notification service; the fake claims both, so
// any call the notifier makes to the service reaches it.
const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");

// One Notify call as the fake received it, without replacesId and timeout, which no test checks.
struct Call {
    QString appName;
    QString icon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
};

// What a notification daemon does, as little of it as the reader uses.
class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // What GetCapabilities answers; showsTheNotice drops "body-markup" to play a plain-text
    // service, and init builds a fresh fake for each test, so that removal never carries over.
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body"),
                             QStringLiteral("body-markup")};
    // Notify calls in the order they came.
    QList<Call> calls;

public Q_SLOTS:
    QStringList GetCapabilities() { return capabilities; }
    // Records the call and answers 100 plus the count after appending, so the first notice of a
    // test gets id 101 and the second 102; clickShowsTheFeed relies on exactly these ids.
    uint Notify(const QString& appName, uint replacesId, const QString& icon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int timeout)
    {
        Q_UNUSED(replacesId);
        Q_UNUSED(timeout);
        calls.append(Call{appName, icon, summary, body, actions, hints});
        return uint(100 + calls.size());
    }
    // Does nothing; exported so that a call to it finds a method.
    void CloseNotification(uint id) { Q_UNUSED(id); }
};

// Fails the test on any warning or error logged while it lives.
class NoWarnings {
public:
    // The previous handler is kept to pass every message on and is put back on destruction; seen
    // is static and never cleared here, so it gathers from every NoWarnings alive in the run.
    NoWarnings() { s_previous = qInstallMessageHandler(&NoWarnings::handler); }
    ~NoWarnings() { qInstallMessageHandler(s_previous); }
    static inline QStringList seen;

private:
    // Only messages above debug and info level are collected, and every message, collected or not,
    // still goes on to the previous handler.
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type != QtDebugMsg && type != QtInfoMsg)
            seen.append(text);
        s_previous(type, context, text);
    }
    static inline QtMessageHandler s_previous = nullptr;
};

// A notice with a fixed summary and feed address; only the body varies between calls.
Notifier::Notice notice(const QString& body = QStringLiteral("Ferry late"))
{
    return {QStringLiteral("Harbour News: 1 new item"), body,
            QStringLiteral("http://example.org/harbour.xml")};
}

} // namespace

class TestDesktopNotifier : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void showsTheNotice_data();
    void showsTheNotice();
    void clickShowsTheFeed();
    void withoutServiceNothingHappens();

private:
    // A second connection to the session bus, opened by name in initTestCase, so the fake service
    // is a peer of its own, apart from QDBusConnection::sessionBus().
    QDBusConnection serviceBus() const { return QDBusConnection(QStringLiteral("service")); }
    FakeNotificationService* m_service = nullptr;
};

void TestDesktopNotifier::initTestCase()
{
    // Without the private bus the whole test case is skipped; with it, both the default and the
    // named connection must be up.
    if (qgetenv("TARNEL_PRIVATE_BUS") != "1")
        QSKIP("dbus-run-session is not installed: no private session bus to test notices on");
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QVERIFY(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("service"))
                .isConnected());
}

// Before each test: a new fake, exported with all its slots at Path, and the service name claimed
// on the named connection.
void TestDesktopNotifier::init()
{
    m_service = new FakeNotificationService;
    QDBusConnection bus = serviceBus();
    QVERIFY(bus.registerObject(Path, m_service, QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(Service));
}

// Undoes init in reverse. withoutServiceNothingHappens calls this itself and calls init again at
// its end, so the framework's own cleanup after it still finds a service to remove.
void TestDesktopNotifier::cleanup()
{
    QDBusConnection bus = serviceBus();
    bus.unregisterService(Service);
    bus.unregisterObject(Path);
    delete m_service;
    m_service = nullptr;
}

// With markup support, the title's <, > and & come out as entities, while the newline between the
// two lines stays as it is.
void TestDesktopNotifier::showsTheNotice_data()
{
    QTest::addColumn<bool>("markup");
    QTest::addColumn<QString>("body");
    QTest::newRow("service reads markup: titles escaped")
        << true << "&lt;b&gt;Q&amp;A&lt;/b&gt;\nFerry late";
    QTest::newRow("plain text service: titles as they are") << false << "<b>Q&A</b>\nFerry late";
}

void TestDesktopNotifier::showsTheNotice()
{
    QFETCH(bool, markup);
    QFETCH(QString, body);
    // Trimmed before the notifier exists, so whatever it asks GetCapabilities answers from the
    // trimmed list.
    if (!markup)
        m_service->capabilities.removeAll(QStringLiteral("body-markup"));
    DesktopNotifier notifier(QStringLiteral("Tarnel RSS"), QStringLiteral("tarnel-icon"),
                             QStringLiteral("example.tarnel"));
    // The first notice checks the escaping; the second checks that a plain body arrives unchanged
    // as a second, separate call.
    notifier.show(notice(QStringLiteral("<b>Q&A</b>\nFerry late")));
    notifier.show(notice(QStringLiteral("second")));
    // The calls come through the bus, so they are waited for rather than checked at once.
    QTRY_COMPARE(m_service->calls.size(), 2);
    const Call& call = m_service->calls.constFirst();
    QCOMPARE(call.appName, "Tarnel RSS");
    QCOMPARE(call.icon, "tarnel-icon");
    QCOMPARE(call.summary, "Harbour News: 1 new item");
    QCOMPARE(call.body, body);
    // The "default" action is the one a click invokes; clickShowsTheFeed sends it back.
    QVERIFY(call.actions.contains("default"));
    // The hint carries the constructor's third argument.
    QCOMPARE(call.hints.value("desktop-entry").toString(), "example.tarnel");
    QCOMPARE(m_service->calls.at(1).body, "second");
}

void TestDesktopNotifier::clickShowsTheFeed()
{
    DesktopNotifier notifier(QStringLiteral("Tarnel RSS"), {}, {});
    QSignalSpy activated(&notifier, &Notifier::activated);
    notifier.show(notice());
    QTRY_COMPARE(m_service->calls.size(), 1);

    // Sends a signal from the service's own connection and path, with the service name as its
    // interface; ActionInvoked takes an action key as its second argument, NotificationClosed a
    // reason number.
    const auto emitSignal = [this](const QString& name, uint id, const QVariant& second) {
        QDBusMessage signal = QDBusMessage::createSignal(Path, Service, name);
        signal << id << second;
        QVERIFY(serviceBus().send(signal));
    };
    // Another program's notice (7) is none of ours; ours has the id the service answered.
    emitSignal(QStringLiteral("ActionInvoked"), 7, QStringLiteral("default"));
    // 101 is the id the fake answered for this test's first notice (100 + 1).
    emitSignal(QStringLiteral("ActionInvoked"), 101, QStringLiteral("default"));
    QTRY_COMPARE(activated.size(), 1);
    QCOMPARE(activated.at(0).at(0).toString(), "http://example.org/harbour.xml");

    // Once closed, its id means nothing any more. Signals arrive in order, so the click on the
    // second notice comes after the ones that must do nothing.
    Notifier::Notice second = notice();
    second.address = QStringLiteral("http://example.org/second.xml");
    notifier.show(second);
    QTRY_COMPARE(m_service->calls.size(), 2);
    // After notice 101 closes, clicks on 101 and on 7 must do nothing; only the click on 102, the
    // second notice's id, may bring activated to 2, with the second address.
    emitSignal(QStringLiteral("NotificationClosed"), 101, uint(2));
    emitSignal(QStringLiteral("ActionInvoked"), 101, QStringLiteral("default"));
    emitSignal(QStringLiteral("ActionInvoked"), 7, QStringLiteral("default"));
    emitSignal(QStringLiteral("ActionInvoked"), 102, QStringLiteral("default"));
    QTRY_COMPARE(activated.size(), 2);
    QCOMPARE(activated.at(1).at(0).toString(), "http://example.org/second.xml");
}

void TestDesktopNotifier::withoutServiceNothingHappens()
{
    // Removes the fake's name and object, so the notifier's calls find no one to answer them.
    cleanup(); // no service on the bus
    NoWarnings watch;
    {
        DesktopNotifier notifier(QStringLiteral("Tarnel RSS"), {}, {});
        notifier.show(notice());
        // The bus answers that nobody owns the name; wait for that answer to come and go.
        QDBusMessage ping = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
        // A blocking round trip to the bus daemon; its answer comes after the bus's answer to the
        // notifier's earlier call, and the two processEvents let that answer be handled while the
        // notifier still lives.
        QDBusConnection::sessionBus().call(ping);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    {
        // No bus at all.
        DesktopNotifier notifier(QStringLiteral("Tarnel RSS"), {}, {},
                                 QDBusConnection(QStringLiteral("never connected")));
        notifier.show(notice());
    }
    // Neither case logged a warning or error while watch was alive.
    QCOMPARE(NoWarnings::seen, QStringList());
    // Puts the fake back for the framework's cleanup after this test.
    init();
}

QTEST_GUILESS_MAIN(TestDesktopNotifier)
#include "tst_desktopnotifier.moc"
