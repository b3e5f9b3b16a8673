// Fetching over HTTP from a loopback server and from disk, with the loader's limits.

#include "core/DocumentLoader.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace std::chrono_literals;

class TestDocumentLoader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void httpAnswers_data();
    void httpAnswers();
    void sizeLimit();
    void unreachableServer();
    void localFiles();
    void waitKeepsTimersRunning();
};

void TestDocumentLoader::httpAnswers_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("bodyOrError");
    QTest::newRow("plain") << "/feed.xml" << true << "<rss/>";
    QTest::newRow("gzip") << "/gzip.xml" << true << "<rss>compressed</rss>";
    QTest::newRow("one redirect") << "/moved" << true << "<rss/>";
    QTest::newRow("ten redirects") << "/hop10" << true << "<rss/>";
    QTest::newRow("eleven redirects") << "/hop11" << false << "";
    QTest::newRow("404") << "/missing" << false << "HTTP 404";
    QTest::newRow("500") << "/broken" << false << "HTTP 500";
    QTest::newRow("slower than the time limit") << "/slow" << false << "no complete answer";
}

void TestDocumentLoader::httpAnswers()
{
    QFETCH(QString, path);
    QFETCH(bool, ok);
    QFETCH(QString, bodyOrError);

    LoopbackHttpServer server;
    server.answer(QStringLiteral("/feed.xml"), QByteArray("<rss/>"));
    LoopbackHttpServer::Answer gz;
    gz.body = "<rss>compressed</rss>";
    gz.gzip = true;
    server.answer(QStringLiteral("/gzip.xml"), gz);
    server.redirect(QStringLiteral("/moved"), server.url(QStringLiteral("/feed.xml")), 301);
    for (int i = 1; i <= 11; ++i)
        server.redirect(QStringLiteral("/hop%1").arg(i),
                        i == 1 ? server.url(QStringLiteral("/feed.xml"))
                               : server.url(QStringLiteral("/hop%1").arg(i - 1)));
    server.answer(QStringLiteral("/broken"), QByteArray("oops"), 500);
    LoopbackHttpServer::Answer never;
    never.body = "<rss/>";
    never.held = true;
    server.answer(QStringLiteral("/slow"), never);

    DocumentLoader loader({.timeout = 300ms});
    const FetchResult r = loader.fetch(server.url(path));
    QCOMPARE(r.ok, ok);
    if (ok)
        QCOMPARE(QString::fromUtf8(r.body), bodyOrError);
    else
        QVERIFY2(r.error.contains(bodyOrError), qPrintable(r.error));
}

void TestDocumentLoader::sizeLimit()
{
    LoopbackHttpServer server;
    server.answer(QStringLiteral("/big"), QByteArray(5000, 'x'));
    server.answer(QStringLiteral("/small"), QByteArray(1000, 'x'));
    DocumentLoader loader({.maxBytes = 1000});
    QVERIFY(loader.fetch(server.url(QStringLiteral("/small"))).ok);
    const FetchResult big = loader.fetch(server.url(QStringLiteral("/big")));
    QVERIFY(!big.ok);
    QVERIFY2(big.error.contains(QStringLiteral("larger")), qPrintable(big.error));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.xml"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(5000, 'x'));
    f.close();
    QVERIFY(!loader.fetch(path).ok);
}

void TestDocumentLoader::unreachableServer()
{
    QString address;
    {
        LoopbackHttpServer closed; // a port that nobody listens on once it is gone
        address = closed.url(QStringLiteral("/feed.xml"));
    }
    DocumentLoader loader;
    const FetchResult r = loader.fetch(address);
    QVERIFY(!r.ok);
    QVERIFY(!r.error.isEmpty());
}

void TestDocumentLoader::localFiles()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("feed with space.xml"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<rss/>");
    f.close();

    DocumentLoader loader;
    QCOMPARE(loader.fetch(path).body, QByteArray("<rss/>"));
    QCOMPARE(loader.fetch(QUrl::fromLocalFile(path).toString()).body, QByteArray("<rss/>"));
    for (const QString& bad : {QString(), dir.filePath(QStringLiteral("missing.xml")), dir.path(),
                               QStringLiteral("Type or paste RSS feed address here"),
                               QStringLiteral("ftp://127.0.0.1/feed.xml")}) {
        const FetchResult r = loader.fetch(bad);
        QVERIFY2(!r.ok && !r.error.isEmpty(), qPrintable(bad));
    }
}

void TestDocumentLoader::waitKeepsTimersRunning()
{
    // While a fetch waits, the ticker and painting go on: the answer comes only after the
    // ticker has ticked five times during the wait.
    LoopbackHttpServer server;
    LoopbackHttpServer::Answer held;
    held.body = "<rss/>";
    held.held = true;
    server.answer(QStringLiteral("/slow"), held);

    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] {
        if (++ticks == 5)
            server.release(QStringLiteral("/slow"));
    });
    ticker.start(1);

    DocumentLoader loader;
    QVERIFY(loader.fetch(server.url(QStringLiteral("/slow"))).ok);
    QVERIFY(ticks >= 5);
}

QTEST_MAIN(TestDocumentLoader)
#include "tst_documentloader.moc"
