// Fetching over HTTP from a loopback server and from disk, with the loader's limits.

#include "core/DocumentLoader.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestSupport.h"

#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace std::chrono_literals;
using Answer = LoopbackHttpServer::Answer;
using Framing = Answer::Framing;
Q_DECLARE_METATYPE(LoopbackHttpServer::Answer)

namespace {

const QString CutShort = QStringLiteral("the connection closed before the whole answer arrived");

QByteArray feedOfSize(qsizetype size)
{
    QByteArray feed = "<rss><channel><title>";
    feed += QByteArray(size - feed.size() - 29, 'x');
    return feed + "</title></channel></rss>\n";
}

Answer answer(const QByteArray& body, Framing framing = Framing::Length)
{
    Answer a;
    a.body = body;
    a.framing = framing;
    return a;
}

} // namespace

class TestDocumentLoader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void httpAnswers_data();
    void httpAnswers();
    void sizeLimit();
    void unreachableServer();
    void localFiles();
    void waitKeepsTimersRunning();
    void onlyWholeBodiesCount_data();
    void onlyWholeBodiesCount();
    void reasons_data();
    void reasons();
    void endlessBodyIsCutOff();
    void jobFinishesFromEventLoop();
    void cancelledJobStaysQuiet();
    void plainHttpGoesThroughProxy();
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
    QCOMPARE(r.ok(), ok);
    if (ok)
        QCOMPARE(QString::fromUtf8(r.value()), bodyOrError);
    else
        QVERIFY2(r.error().contains(bodyOrError), qPrintable(r.error()));
}

void TestDocumentLoader::sizeLimit()
{
    LoopbackHttpServer server;
    server.answer(QStringLiteral("/big"), QByteArray(5000, 'x'));
    server.answer(QStringLiteral("/small"), QByteArray(1000, 'x'));
    DocumentLoader loader({.maxBytes = 1000});
    QVERIFY(loader.fetch(server.url(QStringLiteral("/small"))).ok());
    const FetchResult big = loader.fetch(server.url(QStringLiteral("/big")));
    QVERIFY(!big.ok());
    QVERIFY2(big.error().contains(QStringLiteral("larger")), qPrintable(big.error()));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.xml"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(5000, 'x'));
    f.close();
    QVERIFY(!loader.fetch(path).ok());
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
    QVERIFY(!r.ok());
    QVERIFY(!r.error().isEmpty());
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
    QCOMPARE(loader.fetch(path).value(), QByteArray("<rss/>"));
    QCOMPARE(loader.fetch(QUrl::fromLocalFile(path).toString()).value(), QByteArray("<rss/>"));
    for (const QString& bad : {QString(), dir.filePath(QStringLiteral("missing.xml")), dir.path(),
                               QStringLiteral("Type or paste RSS feed address here"),
                               QStringLiteral("ftp://127.0.0.1/feed.xml")}) {
        const FetchResult r = loader.fetch(bad);
        QVERIFY2(!r.ok() && !r.error().isEmpty(), qPrintable(bad));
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
    QVERIFY(loader.fetch(server.url(QStringLiteral("/slow"))).ok());
    QVERIFY(ticks >= 5);
}

void TestDocumentLoader::onlyWholeBodiesCount_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("error"); // empty: the body arrives whole
    const QByteArray feed = feedOfSize(5000);
    Answer longer = answer(feed);
    longer.declaredLength = feed.size() + 1;
    QTest::newRow("as long as declared") << answer(feed) << "";
    QTest::newRow("Content-Length one byte longer than the body") << longer << CutShort;
    QTest::newRow("chunked with its final chunk") << answer(feed, Framing::Chunked) << "";
    Answer noFinal = answer(feed, Framing::Chunked);
    noFinal.finalChunk = false;
    QTest::newRow("chunked without its final chunk") << noFinal << CutShort;
    QTest::newRow("neither: the body ends with the connection")
        << answer(feed, Framing::UntilClose) << "";
    Answer gzipUntilClose = answer(feed, Framing::UntilClose);
    gzipUntilClose.gzip = true;
    QTest::newRow("compressed, ending with the connection") << gzipUntilClose << "";
    Answer gzipNoFinal = noFinal;
    gzipNoFinal.gzip = true;
    QTest::newRow("compressed, chunked without its final chunk") << gzipNoFinal << CutShort;
    Answer gzipLonger = answer(LoopbackHttpServer::gzipped(feed));
    gzipLonger.headers = {{"Content-Encoding", "gzip"}};
    gzipLonger.declaredLength = gzipLonger.body.size() + 10;
    QTest::newRow("compressed, Content-Length longer than sent") << gzipLonger << CutShort;
}

void TestDocumentLoader::onlyWholeBodiesCount()
{
    // The server sends the whole feed and then closes: whether the body counts depends only on
    // what its framing promised, never on how fast either side is.
    QFETCH(Answer, answer);
    QFETCH(QString, error);
    LoopbackHttpServer server;
    server.answer(QStringLiteral("/feed.xml"), answer);
    DocumentLoader loader;
    const FetchResult r = loader.fetch(server.url(QStringLiteral("/feed.xml")));
    QCOMPARE(r.error(), error);
    QCOMPARE(r.ok(), error.isEmpty());
    QCOMPARE(r ? r.value() : QByteArray(), error.isEmpty() ? feedOfSize(5000) : QByteArray());
}

void TestDocumentLoader::reasons_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("error");
    Answer noLocation;
    noLocation.status = 302;
    QTest::newRow("302 without Location")
        << noLocation << "the server answered 302 without a new address";
    Answer emptyLocation = noLocation;
    emptyLocation.status = 301;
    emptyLocation.headers = {{"Location", ""}};
    QTest::newRow("301 with an empty Location")
        << emptyLocation << "the server answered 301 without a new address";
    Answer ftp = noLocation;
    ftp.headers = {{"Location", "ftp://127.0.0.1/feed.xml"}};
    QTest::newRow("redirect to ftp") << ftp
                                     << "the server answered 302 with an address that cannot be "
                                        "fetched: ftp://127.0.0.1/feed.xml";
    const QString compressed =
        QStringLiteral("the answer's compressed data is damaged or expands past 1 MiB");
    Answer bomb = answer(LoopbackHttpServer::gzipped(QByteArray(3 * 1024 * 1024, '\0')));
    bomb.headers = {{"Content-Encoding", "gzip"}};
    QTest::newRow("expands past the limit") << bomb << compressed;
    Answer damaged = answer(QByteArray(2000, 'z'));
    damaged.headers = {{"Content-Encoding", "gzip"}};
    QTest::newRow("damaged") << damaged << compressed;
    const QByteArray whole = LoopbackHttpServer::gzipped(feedOfSize(50000));
    Answer cut = answer(whole.left(whole.size() / 2), Framing::UntilClose);
    cut.headers = {{"Content-Encoding", "gzip"}};
    QTest::newRow("compressed data that stops short") << cut << compressed;
    Answer notBrotli = answer(feedOfSize(3000));
    notBrotli.headers = {{"Content-Encoding", "br"}};
    QTest::newRow("brotli that is none") << notBrotli << compressed;
    Answer lzw = answer(feedOfSize(3000));
    lzw.headers = {{"Content-Encoding", "compress"}};
    QTest::newRow("a coding not offered")
        << lzw << "the answer is compressed as compress, which this reader cannot read";
    QTest::newRow("larger than the limit, with no length")
        << answer(QByteArray(1024 * 1024 + 1, 'x'), Framing::UntilClose)
        << "the document is larger than 1 MiB";
}

void TestDocumentLoader::reasons()
{
    QFETCH(Answer, answer);
    QFETCH(QString, error);
    LoopbackHttpServer server;
    server.answer(QStringLiteral("/feed.xml"), answer);
    DocumentLoader loader({.maxBytes = 1024 * 1024});
    const FetchResult r = loader.fetch(server.url(QStringLiteral("/feed.xml")));
    QVERIFY(!r.ok());
    QCOMPARE(r.error(), error);
}

void TestDocumentLoader::endlessBodyIsCutOff()
{
    LoopbackHttpServer server;
    Answer endless = answer("<rss><channel><item><title>again</title></item>");
    endless.endless = true;
    server.answer(QStringLiteral("/endless"), endless);
    DocumentLoader loader({.maxBytes = 1024 * 1024});
    const FetchResult r = loader.fetch(server.url(QStringLiteral("/endless")));
    QVERIFY(!r.ok());
    QCOMPARE(r.error(), QStringLiteral("the document is larger than 1 MiB"));
}

void TestDocumentLoader::jobFinishesFromEventLoop()
{
    TestRoot files;
    files.write(QStringLiteral("feed.xml"), "<rss/>");
    const QString path = files.path(QStringLiteral("feed.xml"));
    LoopbackHttpServer server;
    server.answer(QStringLiteral("/feed.xml"), QByteArray("<rss>net</rss>"));

    DocumentLoader loader;
    for (const QString& address :
         {path, server.url(QStringLiteral("/feed.xml")), QStringLiteral("ftp://127.0.0.1/x")}) {
        std::unique_ptr<FetchJob> job(loader.start(address));
        QSignalSpy finished(job.get(), &FetchJob::finished);
        QCOMPARE(finished.count(), 0); // a caller connects after start() returns
        QVERIFY(finished.wait(10000));
        QVERIFY(job->isFinished());
        QCOMPARE(job->result().ok(), !address.startsWith(QLatin1StringView("ftp")));
        QVERIFY(!finished.wait(50)); // once only
    }
}

void TestDocumentLoader::cancelledJobStaysQuiet()
{
    LoopbackHttpServer server;
    Answer held = answer("<rss/>");
    held.held = true;
    server.answer(QStringLiteral("/held"), held);
    server.answer(QStringLiteral("/after"), QByteArray("<rss>after</rss>"));
    DocumentLoader loader;
    std::unique_ptr<FetchJob> job(loader.start(server.url(QStringLiteral("/held"))));
    QSignalSpy finished(job.get(), &FetchJob::finished);
    QTRY_COMPARE(server.count(QStringLiteral("/held")), 1);
    job->cancel();
    server.release(QStringLiteral("/held"));
    // A later fetch completes; the cancelled one has said nothing by then, nor will it.
    QCOMPARE(loader.fetch(server.url(QStringLiteral("/after"))).value(),
             QByteArray("<rss>after</rss>"));
    QCOMPARE(finished.count(), 0);
    QVERIFY(!job->isFinished());
}

void TestDocumentLoader::plainHttpGoesThroughProxy()
{
    // An http proxy is asked for the whole address; the feed's host is never looked up here.
    LoopbackHttpServer proxy;
    proxy.answer(QStringLiteral("http://feed.example/news.xml?x=1"),
                 QByteArray("<rss>proxied</rss>"));
    QNetworkProxy::setApplicationProxy(QNetworkProxy(
        QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), quint16(QUrl(proxy.base()).port()),
        QStringLiteral("user"), QStringLiteral("secret")));
    DocumentLoader loader;
    const FetchResult r = loader.fetch(QStringLiteral("http://feed.example/news.xml?x=1#part"));
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    QCOMPARE(r.error(), QString());
    QCOMPARE(r.value(), QByteArray("<rss>proxied</rss>"));
    QCOMPARE(proxy.requests(), QStringList{"http://feed.example/news.xml?x=1"});
}

QTEST_MAIN(TestDocumentLoader)
#include "tst_documentloader.moc"
