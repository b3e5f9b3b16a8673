// Two starts of the real reader on one data root: the second hands its address to the first
// and ends, and the first loads it.

#include "support/LoopbackHttpServer.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int ReaderWaitMs = 60000;

// Waits until the server has been asked for target.
bool waitForRequest(LoopbackHttpServer& server, const QString& target)
{
    QSignalSpy requests(&server, &LoopbackHttpServer::requestReceived);
    while (server.count(target) == 0) {
        if (!requests.wait(ReaderWaitMs))
            return false;
    }
    return true;
}

QString stderrOf(QProcess& process)
{
    return QString::fromLocal8Bit(process.readAllStandardError());
}

} // namespace

class TestHandOver : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void secondStartHandsItsAddressToTheFirst();
};

void TestHandOver::secondStartHandsItsAddressToTheFirst()
{
    TestRoot root;
    LoopbackHttpServer server;
    QTemporaryDir runtime; // the readers' socket folder, this test's own
    QVERIFY(runtime.isValid());
    const QByteArray feed = fixture(QStringLiteral("feeds/three-items.xml"));
    server.answer(QStringLiteral("/first.xml"), feed);
    server.answer(QStringLiteral("/second.xml"), feed);
    // The weather asks the loopback server too, never the real forecast API; the saved feed
    // is not refreshed in the background, so that its requests count the loads alone.
    root.write(QStringLiteral("tarnel-rss.conf"),
               QStringLiteral("[weather]\nforecast-api=%1\ngeocoding-api=%1\n[refresh]\ninterval=0\n")
                   .arg(server.base())
                   .toUtf8());
    // A saved feed, which a start with an address does not load.
    root.write(QStringLiteral("RSS/Saved"),
               server.url(QStringLiteral("/saved.xml")).toUtf8() + "\r\n");
    root.write(QStringLiteral("elsewhere/local.rss"),
               "<rss version=\"2.0\"><channel><title>Local</title>"
               "<item><title>A local headline</title></item></channel></rss>");

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    const QString rootDir = root.root().root();
    const auto start = [&](QProcess& reader, const QString& address) {
        reader.setProcessEnvironment(environment);
        reader.start(QStringLiteral(TARNEL_RSS), {QStringLiteral("--root"), rootDir, address});
    };

    QProcess first;
    start(first, server.url(QStringLiteral("/first.xml")));
    const auto endFirst = qScopeGuard([&] {
        first.kill();
        first.waitForFinished();
    });
    // It listens before its start-up loads the address it was given.
    QVERIFY2(waitForRequest(server, QStringLiteral("/first.xml")), qPrintable(stderrOf(first)));

    // A feed link to the server: "feed://127.0.0.1:<port>/second.xml".
    QProcess second;
    QSignalSpy secondEnded(&second, &QProcess::finished);
    start(second, QStringLiteral("feed:") + server.url(QStringLiteral("/second.xml")).mid(5));
    QVERIFY(secondEnded.wait(ReaderWaitMs));
    QVERIFY2(second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0,
             qPrintable(stderrOf(second)));
    QVERIFY(waitForRequest(server, QStringLiteral("/second.xml")));
    QCOMPARE(server.count(QStringLiteral("/second.xml")), 1);

    // A path relative to where the later start runs, read by the first reader.
    QProcess third;
    QSignalSpy thirdEnded(&third, &QProcess::finished);
    third.setWorkingDirectory(root.path(QStringLiteral("elsewhere")));
    start(third, QStringLiteral("local.rss"));
    QVERIFY(thirdEnded.wait(ReaderWaitMs));
    QVERIFY2(third.exitStatus() == QProcess::NormalExit && third.exitCode() == 0,
             qPrintable(stderrOf(third)));
    QTRY_VERIFY_WITH_TIMEOUT(readFile(root.root().itemPage()).contains("A local headline"),
                             ReaderWaitMs);
    QCOMPARE(first.state(), QProcess::Running);
    QCOMPARE(server.count(QStringLiteral("/saved.xml")), 0);
}

QTEST_GUILESS_MAIN(TestHandOver)
#include "tst_handover.moc"
