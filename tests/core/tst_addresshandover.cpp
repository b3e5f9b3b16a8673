// Handing an address from a later start to the reader that runs: over a socket of the user's
// own, one per data root, taking nothing but an address.

#include "core/AddressHandOver.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QThread>
#include <QtTest>

#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// handOver() as a later start runs it: blocking, so on a thread of its own while this one
// serves. True when the listener took the address.
bool handOverFromAnotherThread(const QString& name, const QString& address)
{
    bool taken = false;
    std::unique_ptr<QThread> thread(
        QThread::create([&] { taken = AddressHandOver::handOver(name, address); }));
    thread->start();
    // Asked, not waited for by signal: a hand-over that ends at once could end before a wait
    // for its signal began.
    if (!QTest::qWaitFor([&] { return thread->isFinished(); }, 20000))
        qFatal("the hand-over did not end");
    return taken;
}

// A message as the protocol frames it: the length, big-endian, and the bytes.
QByteArray framed(quint32 length, const QByteArray& bytes)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(length, out.data());
    return out + bytes;
}

} // namespace

class TestAddressHandOver : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void handsOverToTheReaderThatListens();
    void takesNothingButAnAddress_data();
    void takesNothingButAnAddress();
    void dropsWhatSendsNothingWhole_data();
    void dropsWhatSendsNothingWhole();
    void holdsSixteenAtOnce();
    void onePerDataRoot();
    void replacesASocketLeftBehind();

private:
    QTemporaryDir m_runtime;
};

void TestAddressHandOver::initTestCase()
{
    // The sockets go to a runtime folder of this test's own.
    QVERIFY(m_runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
}

void TestAddressHandOver::handsOverToTheReaderThatListens()
{
    TestRoot root;
    const QString name = AddressHandOver::serverName(root.root().root());
    QVERIFY(!handOverFromAnotherThread(name, QStringLiteral("/srv/a.rss"))); // none listens

    AddressHandOver running(name);
    QVERIFY(running.listen());
    // Only this user may connect.
    const QFileInfo socket(running.fullServerName());
    QCOMPARE(socket.absolutePath(), QDir(m_runtime.path()).canonicalPath());
    QCOMPARE(socket.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                     QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
             QFile::Permissions());

    QSignalSpy received(&running, &AddressHandOver::addressReceived);
    // Taken while the window is being made; handed on once it is there.
    QVERIFY(handOverFromAnotherThread(name, QStringLiteral("https://example.org/one.xml")));
    QCOMPARE(received.size(), 0);
    running.startDelivering();
    QVERIFY(received.size() == 1 || received.wait());
    const QString longPath =
        QStringLiteral("/srv/ü/") + QString(4000, u'x') + QStringLiteral(".xml");
    QVERIFY(handOverFromAnotherThread(name, longPath));
    QVERIFY(received.size() == 2 || received.wait());
    QCOMPARE(received[0][0].toString(), QStringLiteral("https://example.org/one.xml"));
    QCOMPARE(received[1][0].toString(), longPath);

    // Too long to send at all.
    QVERIFY(!handOverFromAnotherThread(
        name, QStringLiteral("/") + QString(int(AddressHandOver::MaxAddressBytes), u'x')));
    QCOMPARE(received.size(), 2);
}

void TestAddressHandOver::takesNothingButAnAddress_data()
{
    QTest::addColumn<QByteArray>("message");
    const auto text = [](const QByteArray& bytes) { return framed(quint32(bytes.size()), bytes); };
    QTest::newRow("a relative path") << text("a.rss");
    QTest::newRow("a path with ..") << text("/srv/../etc/passwd");
    QTest::newRow("a command") << text("xdg-open /etc/passwd");
    QTest::newRow("a script") << text("javascript:alert(1)");
    QTest::newRow("a feed link, not resolved") << text("feed://example.org/a.xml");
    QTest::newRow("not UTF-8") << text("/srv/\xff\xfe.rss");
    QTest::newRow("empty") << framed(0, {});
    QTest::newRow("longer than allowed")
        << framed(quint32(AddressHandOver::MaxAddressBytes + 1), QByteArray(64, '/'));
}

void TestAddressHandOver::takesNothingButAnAddress()
{
    QFETCH(QByteArray, message);
    TestRoot root;
    AddressHandOver running(AddressHandOver::serverName(root.root().root()));
    QVERIFY(running.listen());
    running.startDelivering();
    QSignalSpy received(&running, &AddressHandOver::addressReceived);

    QLocalSocket sender;
    QSignalSpy disconnected(&sender, &QLocalSocket::disconnected);
    sender.connectToServer(running.fullServerName());
    QVERIFY(sender.waitForConnected(5000));
    sender.write(message);
    // The reader ends the connection without taking anything.
    QVERIFY(disconnected.wait(5000));
    QCOMPARE(sender.readAll(), QByteArray());
    QCOMPARE(received.size(), 0);
}

void TestAddressHandOver::dropsWhatSendsNothingWhole_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("half the length") << QByteArray(2, '\0');
    QTest::newRow("the length and part of the address") << framed(20, "/srv/");
}

void TestAddressHandOver::dropsWhatSendsNothingWhole()
{
    // A later start sends its message at once; a connection that has not within the time
    // holds an open file in the reader for nothing.
    QFETCH(QByteArray, sent);
    TestRoot root;
    const QString name = AddressHandOver::serverName(root.root().root());
    AddressHandOver running(name);
    running.setMessageTime(std::chrono::milliseconds(200));
    QVERIFY(running.listen());
    running.startDelivering();
    QSignalSpy received(&running, &AddressHandOver::addressReceived);

    QLocalSocket sender;
    QSignalSpy disconnected(&sender, &QLocalSocket::disconnected);
    sender.connectToServer(running.fullServerName());
    QVERIFY(sender.waitForConnected(5000));
    sender.write(sent);
    QTRY_COMPARE(running.connections(), 1);
    QVERIFY(disconnected.wait(10000));
    QTRY_COMPARE(running.connections(), 0);
    QCOMPARE(received.size(), 0);
    // A whole message within the time is taken as ever.
    QVERIFY(handOverFromAnotherThread(name, QStringLiteral("https://example.org/a.xml")));
    QVERIFY(received.size() == 1 || received.wait());
}

void TestAddressHandOver::holdsSixteenAtOnce()
{
    TestRoot root;
    const QString name = AddressHandOver::serverName(root.root().root());
    AddressHandOver running(name);
    running.setMessageTime(std::chrono::minutes(5));
    QVERIFY(running.listen());
    running.startDelivering();
    QSignalSpy received(&running, &AddressHandOver::addressReceived);
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < AddressHandOver::MaxConnections; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(running.fullServerName());
        QVERIFY(idle.back()->waitForConnected(5000));
    }
    QTRY_COMPARE(running.connections(), AddressHandOver::MaxConnections);

    // One more is closed as it comes, and so is a later start's, until one of them goes.
    QLocalSocket extra;
    QSignalSpy closed(&extra, &QLocalSocket::disconnected);
    extra.connectToServer(running.fullServerName());
    QVERIFY(extra.waitForConnected(5000));
    QVERIFY(closed.wait(10000));
    QVERIFY(!handOverFromAnotherThread(name, QStringLiteral("https://example.org/a.xml")));
    QCOMPARE(running.connections(), AddressHandOver::MaxConnections);
    idle.front()->abort();
    QTRY_COMPARE(running.connections(), AddressHandOver::MaxConnections - 1);
    QVERIFY(handOverFromAnotherThread(name, QStringLiteral("https://example.org/b.xml")));
    QVERIFY(received.size() == 1 || received.wait());
    QCOMPARE(received.first().first().toString(), QStringLiteral("https://example.org/b.xml"));
}

void TestAddressHandOver::onePerDataRoot()
{
    TestRoot root;
    const QString dir = root.root().root();
    QDir(dir).mkpath(QStringLiteral("sub"));
    const QString name = AddressHandOver::serverName(dir);
    // The same folder however it is written; another folder has its own.
    QCOMPARE(AddressHandOver::serverName(dir + u'/'), name);
    QCOMPARE(AddressHandOver::serverName(dir + QStringLiteral("/sub/..")), name);
    QVERIFY(AddressHandOver::serverName(dir + QStringLiteral("/sub")) != name);
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(dir);
    QCOMPARE(AddressHandOver::serverName(QStringLiteral(".")), name);
    QDir::setCurrent(cwd);

    AddressHandOver first(name);
    QVERIFY(first.listen());
    first.startDelivering();
    QSignalSpy received(&first, &AddressHandOver::addressReceived);
    // A second window on the same root does not take the first one's socket away.
    AddressHandOver second(name);
    const Result<void> listening = second.listen();
    QVERIFY(!listening);
    QVERIFY2(listening.error().startsWith(QStringLiteral("another reader listens at ")),
             qPrintable(listening.error()));
    QVERIFY(handOverFromAnotherThread(name, QStringLiteral("/srv/a.rss")));
    QVERIFY(received.size() == 1 || received.wait());
}

// A reader that ended without closing (a crash, a kill) leaves its socket file; the next start
// listens in its place.
void TestAddressHandOver::replacesASocketLeftBehind()
{
    TestRoot root;
    const QString name = AddressHandOver::serverName(root.root().root());
    const QByteArray path = QFile::encodeName(name);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    QVERIFY(size_t(path.size()) < sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int left = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(left >= 0);
    QCOMPARE(::bind(left, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(left);
    QVERIFY(QFileInfo::exists(name));
    QVERIFY(!handOverFromAnotherThread(name, QStringLiteral("/srv/a.rss")));

    AddressHandOver next(name);
    QVERIFY2(next.listen(), qPrintable(name));
    next.startDelivering();
    QSignalSpy received(&next, &AddressHandOver::addressReceived);
    QVERIFY(handOverFromAnotherThread(name, QStringLiteral("/srv/a.rss")));
    QVERIFY(received.size() == 1 || received.wait());
}

QTEST_GUILESS_MAIN(TestAddressHandOver)
#include "tst_addresshandover.moc"
