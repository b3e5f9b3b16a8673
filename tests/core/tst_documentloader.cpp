// Fetching over HTTP from a loopback server and from disk, with the loader's limits.

#include "core/Background.h"
#include "core/DocumentLoader.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackSocksProxy.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;
using Answer = LoopbackHttpServer::Answer;
using Framing = Answer::Framing;
// Registers Answer as a metatype so that it can be a QTest data column.
Q_DECLARE_METATYPE(LoopbackHttpServer::Answer)

namespace {

// The error fetch() gives when the framing promised more bytes than arrived; several rows expect
// this exact text.
const QString CutShort = QStringLiteral("the connection closed before the whole answer arrived");

// Builds an RSS document whose title is padded with 'x' to come close to `size` bytes; the same
// size always gives the same bytes, so a data row and its check can build the feed independently
// and compare.
QByteArray feedOfSize(qsizetype size)
{
    QByteArray feed = "<rss><channel><title>";
    feed += QByteArray(size - feed.size() - 29, 'x');
    return feed + "</title></channel></rss>\n";
}

// An answer with this body and framing and every other field left at its default; framing by
// Content-Length is the default.
Answer answer(const QByteArray& body, Framing framing = Framing::Length)
{
    Answer a;
    a.body = body;
    a.framing = framing;
    return a;
}

// A loopback address and port where connections are never answered: a listening socket whose
// one-place queue is taken, so that the kernel drops every further attempt to connect, as a
// network that has lost the way does.
class Blackhole {
public:
    // Fills an IPv4 or IPv6 socket address with the port in network byte order, listens with a
    // backlog of 0, then connects a filler socket that is never accepted. After an early failure
    // the object is left with m_ready false, and with m_port 0 when the setup failed before the
    // port was recorded.
    Blackhole(const QHostAddress& address, quint16 port)
    {
        const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
        sockaddr_storage where{};
        socklen_t size = 0;
        if (v6) {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&where);
            in6->sin6_family = AF_INET6;
            in6->sin6_port = htons(port);
            const Q_IPV6ADDR bytes = address.toIPv6Address();
            std::memcpy(&in6->sin6_addr, &bytes, sizeof bytes);
            size = sizeof(sockaddr_in6);
        } else {
            auto* in4 = reinterpret_cast<sockaddr_in*>(&where);
            in4->sin_family = AF_INET;
            in4->sin_port = htons(port);
            in4->sin_addr.s_addr = htonl(address.toIPv4Address());
            size = sizeof(sockaddr_in);
        }
        const auto* at = reinterpret_cast<const sockaddr*>(&where);
        m_listener = ::socket(where.ss_family, SOCK_STREAM, 0);
        // Any failure here returns before the filler exists, so ready() is false.
        if (m_listener < 0 || ::bind(m_listener, at, size) != 0 || ::listen(m_listener, 0) != 0)
            return;
        // With port 0 the kernel chooses the port at bind, and getsockname reads it back so that
        // callers can connect to it.
        if (port == 0) {
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&where), &size);
            m_port = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&where)->sin6_port
                              : reinterpret_cast<sockaddr_in*>(&where)->sin_port);
        } else {
            m_port = port;
        }
        // The filler's connection waits in the queue unaccepted, so later connection attempts to
        // this address get no answer.
        m_filler = ::socket(where.ss_family, SOCK_STREAM, 0);
        m_ready = m_filler >= 0 && ::connect(m_filler, at, size) == 0;
    }
    // Closes the filler before the listener; a descriptor still -1 from a failed step is skipped.
    ~Blackhole()
    {
        for (int fd : {m_filler, m_listener})
            if (fd >= 0)
                ::close(fd);
    }
    // Copies are deleted because a copy would close the same descriptors a second time.
    Blackhole(const Blackhole&) = delete;
    Blackhole& operator=(const Blackhole&) = delete;

    bool ready() const { return m_ready; }
    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    int m_filler = -1;
    quint16 m_port = 0;
    bool m_ready = false;
};

// Sets an environment variable for as long as it lives.
class EnvironmentVariable {
public:
    // Records the old value and whether the variable was set at all, so that an unset variable and
    // an empty one are restored differently.
    EnvironmentVariable(const char* name, const QByteArray& value)
        : m_name(name)
        , m_old(qgetenv(name))
        , m_had(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    // Puts back the old value, or unsets the variable when it was not set before.
    ~EnvironmentVariable()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    // Copies are deleted so that the old value is restored exactly once.
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
    const char* m_name;
    QByteArray m_old;
    bool m_had;
};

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
    void fetchesOnPoolThreads();
    void plainHttpGoesThroughProxy();
    void socksProxyFromEnvironment();
    void deadIpv6BesideLiveIpv4();
    void connectTimeout();
    void cookieSettingRedirect();
    void connectionIsReused();
    void conditionalRequests();
    void responseComesWithFailures();
    void slowButSteadyBodyIsRead();
    void stalledAnswerIsCut_data();
    void stalledAnswerIsCut();
    void resetConnectionIsRefused();
    void https_data();
    void https();
};

// Each row gives the path to fetch, whether the fetch succeeds, and the expected body or a text
// the error must contain; an empty text requires only that the fetch fails.
void TestDocumentLoader::httpAnswers_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("bodyOrError");
    QTest::newRow("plain") << "/feed.xml" << true << "<rss/>";
    QTest::newRow("gzip") << "/gzip.xml" << true << "<rss>compressed</rss>";
    QTest::newRow("one redirect") << "/moved" << true << "<rss/>";
    // Ten redirects are still followed and eleven are not, so the loader follows at most ten.
    QTest::newRow("ten redirects") << "/hop10" << true << "<rss/>";
    QTest::newRow("eleven redirects") << "/hop11" << false << "";
    QTest::newRow("404") << "/missing" << false << "HTTP 404";
    QTest::newRow("500") << "/broken" << false << "HTTP 500";
    // A held answer that is never released, under the 300 ms limit, fails with "no complete
    // answer".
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
    // /moved redirects with 301 and the hops use the redirect's default status.
    server.redirect(QStringLiteral("/moved"), server.url(QStringLiteral("/feed.xml")), 301);
    // /hop1 redirects to the feed and every /hopN to /hop(N-1), so a fetch of /hopN takes N
    // redirects before the body.
    for (int i = 1; i <= 11; ++i)
        server.redirect(QStringLiteral("/hop%1").arg(i),
                        i == 1 ? server.url(QStringLiteral("/feed.xml"))
                               : server.url(QStringLiteral("/hop%1").arg(i - 1)));
    server.answer(QStringLiteral("/broken"), QByteArray("oops"), 500);
    LoopbackHttpServer::Answer never;
    never.body = "<rss/>";
    // A held answer is not sent until release() is called for its path; this one never is.
    never.held = true;
    server.answer(QStringLiteral("/slow"), never);

    // Only the timeout is set; every other option keeps its default.
    DocumentLoader loader({.timeout = 300ms});
    const FetchResult r = loader.fetch(server.url(path));
    QCOMPARE(r.ok(), ok);
    if (ok)
        QCOMPARE(QString::fromUtf8(r.value()), bodyOrError);
    else
        QVERIFY2(r.error().contains(bodyOrError), qPrintable(r.error()));
}

// maxBytes is inclusive: a body of exactly 1000 bytes is read, and 5000 bytes fails with an error
// mentioning "larger". The same limit applies to a local file.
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
        // The server is destroyed at the end of this block, so the address points at a port
        // without a listener; only a non-empty error is required, since its wording depends on the
        // system.
        LoopbackHttpServer closed; // a port that nobody listens on once it is gone
        address = closed.url(QStringLiteral("/feed.xml"));
    }
    DocumentLoader loader;
    const FetchResult r = loader.fetch(address);
    QVERIFY(!r.ok());
    QVERIFY(!r.error().isEmpty());
}

// A path with a space must load both as a plain path and as a file URL.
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
    // An empty address, a missing file, a directory, free text and an ftp address must each fail
    // with a non-empty error.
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
    // The answer is released only from this timer, so the fetch can succeed only if the event loop
    // keeps delivering timeouts while fetch() waits.
    connect(&ticker, &QTimer::timeout, [&] {
        if (++ticks == 5)
            server.release(QStringLiteral("/slow"));
    });
    // A 1 ms interval makes five ticks come quickly, so the test stays short.
    ticker.start(1);

    DocumentLoader loader;
    QVERIFY(loader.fetch(server.url(QStringLiteral("/slow"))).ok());
    QVERIFY(ticks >= 5);
}

void TestDocumentLoader::onlyWholeBodiesCount_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("error"); // empty: the body arrives whole
    // Every row sends this same 5000-byte feed, so the check can rebuild the expected body from
    // the size alone.
    const QByteArray feed = feedOfSize(5000);
    Answer longer = answer(feed);
    // The declared length is one byte more than is sent, so the closed connection leaves the body
    // one byte short.
    longer.declaredLength = feed.size() + 1;
    QTest::newRow("as long as declared") << answer(feed) << "";
    QTest::newRow("Content-Length one byte longer than the body") << longer << CutShort;
    QTest::newRow("chunked with its final chunk") << answer(feed, Framing::Chunked) << "";
    Answer noFinal = answer(feed, Framing::Chunked);
    // A chunked body without its final empty chunk is not whole, even though every byte of the
    // feed arrived.
    noFinal.finalChunk = false;
    QTest::newRow("chunked without its final chunk") << noFinal << CutShort;
    // Without a length or chunks, the closed connection is what ends the body, so it counts as
    // whole.
    QTest::newRow("neither: the body ends with the connection")
        << answer(feed, Framing::UntilClose) << "";
    Answer gzipUntilClose = answer(feed, Framing::UntilClose);
    gzipUntilClose.gzip = true;
    QTest::newRow("compressed, ending with the connection") << gzipUntilClose << "";
    Answer gzipNoFinal = noFinal;
    gzipNoFinal.gzip = true;
    QTest::newRow("compressed, chunked without its final chunk") << gzipNoFinal << CutShort;
    // Compressed by hand, with the header set directly, so the declared length counts compressed
    // bytes: 10 more than are sent.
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
    // The error is compared first, so a failing row shows the loader's message rather than only a
    // mismatched flag.
    QCOMPARE(r.error(), error);
    QCOMPARE(r.ok(), error.isEmpty());
    // The value is read only from a successful result; a failed row must match an empty array.
    QCOMPARE(r ? r.value() : QByteArray(), error.isEmpty() ? feedOfSize(5000) : QByteArray());
}

// Each row is an answer that the loader must refuse with exactly this message, under a 1 MiB
// limit.
void TestDocumentLoader::reasons_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("error");
    Answer noLocation;
    // The answer is otherwise empty: a redirect status with no Location header at all.
    noLocation.status = 302;
    QTest::newRow("302 without Location")
        << noLocation << "the server answered 302 without a new address";
    Answer emptyLocation = noLocation;
    emptyLocation.status = 301;
    // An empty Location is treated like a missing one, and the message names the status that was
    // answered.
    emptyLocation.headers = {{"Location", ""}};
    QTest::newRow("301 with an empty Location")
        << emptyLocation << "the server answered 301 without a new address";
    Answer ftp = noLocation;
    // A redirect to an address the loader cannot fetch is refused, and the address is quoted in
    // the message.
    ftp.headers = {{"Location", "ftp://127.0.0.1/feed.xml"}};
    QTest::newRow("redirect to ftp") << ftp
                                     << "the server answered 302 with an address that cannot be "
                                        "fetched: ftp://127.0.0.1/feed.xml";
    const QString compressed =
        QStringLiteral("the answer's compressed data is damaged or expands past 1 MiB");
    // 3 MiB of zeros compresses to far below the limit but expands past it, and it is reported
    // like damaged data, not as an oversized document.
    Answer bomb = answer(LoopbackHttpServer::gzipped(QByteArray(3 * 1024 * 1024, '\0')));
    bomb.headers = {{"Content-Encoding", "gzip"}};
    QTest::newRow("expands past the limit") << bomb << compressed;
    // The header claims gzip, but the 2000 'z' bytes are no gzip stream.
    Answer damaged = answer(QByteArray(2000, 'z'));
    damaged.headers = {{"Content-Encoding", "gzip"}};
    QTest::newRow("damaged") << damaged << compressed;
    const QByteArray whole = LoopbackHttpServer::gzipped(feedOfSize(50000));
    // The close ends the body, so the framing is whole, but the compressed stream stops halfway;
    // this is reported as damaged data, not with CutShort.
    Answer cut = answer(whole.left(whole.size() / 2), Framing::UntilClose);
    cut.headers = {{"Content-Encoding", "gzip"}};
    QTest::newRow("compressed data that stops short") << cut << compressed;
    Answer notBrotli = answer(feedOfSize(3000));
    // Plain text labelled "br" fails decoding, so brotli is read; "compress" below is refused by
    // name before any decoding.
    notBrotli.headers = {{"Content-Encoding", "br"}};
    QTest::newRow("brotli that is none") << notBrotli << compressed;
    Answer lzw = answer(feedOfSize(3000));
    lzw.headers = {{"Content-Encoding", "compress"}};
    QTest::newRow("a coding not offered")
        << lzw << "the answer is compressed as compress, which this reader cannot read";
    // Without a declared length, the size limit is found only while reading: one byte over 1 MiB
    // fails with the size message.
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
    // The server repeats the body without end, so the fetch can only end at the size limit, with
    // the size message.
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
    // A local file, an HTTP address and an ftp address are each started as a job; the ftp job
    // fails but must still finish.
    for (const QString& address :
         {path, server.url(QStringLiteral("/feed.xml")), QStringLiteral("ftp://127.0.0.1/x")}) {
        std::unique_ptr<FetchJob> job(loader.start(address));
        QSignalSpy finished(job.get(), &FetchJob::finished);
        // Nothing is emitted inside start(), so a caller that connects afterwards never misses
        // finished.
        QCOMPARE(finished.count(), 0); // a caller connects after start() returns
        QVERIFY(finished.wait(10000));
        QVERIFY(job->isFinished());
        QCOMPARE(job->result().ok(), !address.startsWith(QLatin1StringView("ftp")));
        // A second finished within 50 ms would fail the test, so each job finishes exactly once.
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
    // Waits until the request has reached the server, so the cancel lands while the job is waiting
    // for the answer.
    QTRY_COMPARE(server.count(QStringLiteral("/held")), 1);
    job->cancel();
    // The answer is released after the cancel, so a job still listening would now receive it.
    server.release(QStringLiteral("/held"));
    // A later fetch completes; the cancelled one has said nothing by then, nor will it.
    QCOMPARE(loader.fetch(server.url(QStringLiteral("/after"))).value(),
             QByteArray("<rss>after</rss>"));
    // The later fetch has completed by now, and the cancelled job has still not emitted or marked
    // itself finished.
    QCOMPARE(finished.count(), 0);
    QVERIFY(!job->isFinished());
}

void TestDocumentLoader::fetchesOnPoolThreads()
{
    // Each thread fetches through its own connections; one waiting for an answer that does not
    // come is called off from here.
    LoopbackHttpServer server;
    server.answer(QStringLiteral("/feed.xml"), QByteArray("<rss/>"));
    Answer held = answer("<rss/>");
    held.held = true;
    server.answer(QStringLiteral("/held"), held);
    DocumentLoader loader;
    std::atomic_bool cancelled = false;
    const QString heldAddress = server.url(QStringLiteral("/held"));
    // The held fetch gets a pointer to the flag and checks it while it waits; the loader and the
    // flag are captured by reference and outlive every future, because this function waits for all
    // of them.
    QFuture<FetchResult> waiting = runInBackground(
        [&loader, &cancelled, heldAddress] { return loader.fetch(heldAddress, &cancelled); });
    QList<QFuture<FetchResult>> reads;
    for (int i = 0; i < 3; ++i)
        reads.append(runInBackground([&loader, address = server.url(QStringLiteral("/feed.xml"))] {
            return loader.fetch(address);
        }));
    // The three fetches finish while the held one still waits, so a waiting fetch does not block
    // the others.
    for (QFuture<FetchResult>& read : reads) {
        QTRY_VERIFY(read.isFinished());
        QCOMPARE(read.result().value(), QByteArray("<rss/>"));
    }
    QTRY_COMPARE(server.count(QStringLiteral("/held")), 1);
    // The flag is set only after the server has seen the held request, so the cancel is checked
    // during the wait and not before it starts.
    cancelled = true;
    QTRY_VERIFY(waiting.isFinished());
    QCOMPARE(waiting.result().error(), QStringLiteral("the fetch was cancelled"));
}

void TestDocumentLoader::plainHttpGoesThroughProxy()
{
    // An http proxy is asked for the whole address; the feed's host is never looked up here.
    LoopbackHttpServer proxy;
    // The proxy is answered for the absolute address, because that is the request target an HTTP
    // proxy receives.
    proxy.answer(QStringLiteral("http://feed.example/news.xml?x=1"),
                 QByteArray("<rss>proxied</rss>"));
    QNetworkProxy::setApplicationProxy(QNetworkProxy(
        QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), quint16(QUrl(proxy.base()).port()),
        QStringLiteral("user"), QStringLiteral("secret")));
    DocumentLoader loader;
    const FetchResult r = loader.fetch(QStringLiteral("http://feed.example/news.xml?x=1#part"));
    // The application proxy is cleared before the checks, since a failing QCOMPARE returns at once
    // and would otherwise leave the proxy set for the tests that follow.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    QCOMPARE(r.error(), QString());
    QCOMPARE(r.value(), QByteArray("<rss>proxied</rss>"));
    // The proxy saw exactly one request, for the absolute address with its fragment dropped.
    QCOMPARE(proxy.requests(), QStringList{"http://feed.example/news.xml?x=1"});
}

void TestDocumentLoader::socksProxyFromEnvironment()
{
    // Qt finds no proxy in all_proxy; curl does, and leaves the name to the proxy (socks5h).
    LoopbackHttpServer server;
    server.answer(QStringLiteral("/news.xml"), QByteArray("<rss>via socks</rss>"));
    // The SOCKS proxy forwards each connection to the loopback server's port, whatever host is
    // asked for.
    LoopbackSocksProxy socks(server.port());
    // all_proxy is set only for this test and restored when the object goes out of scope.
    const EnvironmentVariable allProxy("all_proxy", socks.address().toLatin1());
    DocumentLoader loader;
    const FetchResult r = loader.fetch(QStringLiteral("http://feed.example:8080/news.xml"));
    QCOMPARE(r.error(), QString());
    QCOMPARE(r.value(), QByteArray("<rss>via socks</rss>"));
    // The destination is recorded as the unresolved name and port, so the name was left for the
    // proxy to look up.
    QCOMPARE(socks.destinations(), QStringList{"feed.example:8080"});
    QCOMPARE(server.requests(), QStringList{"/news.xml"});
}

void TestDocumentLoader::deadIpv6BesideLiveIpv4()
{
    // The name gives an IPv6 address first, where nothing answers, and then the IPv4 address of
    // the server: the fetch goes on to the second long before the connection limit.
    LoopbackHttpServer server;
    server.answer(QStringLiteral("/feed.xml"), QByteArray("<rss/>"));
    const Blackhole deadV6(QHostAddress::LocalHostIPv6, server.port());
    // Without an IPv6 loopback, the test still runs, but the [::1] attempt then fails at once
    // rather than hanging.
    if (!deadV6.ready())
        qInfo("no IPv6 loopback here: [::1] fails at once rather than never answering");
    DocumentLoader loader({.connectTimeout = 20s});
    // The test network makes dual.test resolve first to [::1], where the blackhole sits on the
    // same port, and then to 127.0.0.1.
    loader.setTestNetwork(
        {.resolve = {QStringLiteral("dual.test:%1:[::1],127.0.0.1").arg(server.port())}});
    QElapsedTimer clock;
    clock.start();
    const FetchResult r =
        loader.fetch(QStringLiteral("http://dual.test:%1/feed.xml").arg(server.port()));
    // The time is only logged; success is all that is required, within the 20 s connection limit.
    qInfo("read in %lld ms", qint64(clock.elapsed()));
    QCOMPARE(r.error(), QString());
    QCOMPARE(r.value(), QByteArray("<rss/>"));
}

void TestDocumentLoader::connectTimeout()
{
    // Port 0 lets the kernel pick a free port, which the blackhole reports through port().
    const Blackhole nobody(QHostAddress::LocalHost, 0);
    QVERIFY(nobody.ready());
    DocumentLoader loader({.connectTimeout = 500ms});
    const FetchResult r =
        loader.fetch(QStringLiteral("http://127.0.0.1:%1/feed.xml").arg(nobody.port()));
    // The 500 ms limit is written in seconds in the message, as "0.5 s".
    QCOMPARE(r.error(), QStringLiteral("no answer within 0.5 s"));
}

void TestDocumentLoader::cookieSettingRedirect()
{
    // The server sends a request without its cookie back to the same address with the cookie
    // set; the next step carries it. The cookie lives as long as the fetch.
    LoopbackHttpServer server;
    Answer gated = answer("<rss>behind a cookie</rss>");
    gated.cookie = "session=42";
    server.answer(QStringLiteral("/feed.xml"), gated);
    DocumentLoader loader;
    for (int fetch = 1; fetch <= 2; ++fetch) {
        const FetchResult r = loader.fetch(server.url(QStringLiteral("/feed.xml")));
        QCOMPARE(r.error(), QString());
        QCOMPARE(r.value(), QByteArray("<rss>behind a cookie</rss>"));
        // Each fetch makes two requests, the first without the cookie and the redirected one with
        // it, so the count is 2 and then 4; a cookie kept from the first fetch would let the
        // second one finish in a single request.
        QCOMPARE(server.count(QStringLiteral("/feed.xml")), 2 * fetch);
        QCOMPARE(server.lastRequestField("Cookie"), QByteArray("session=42"));
    }
}

void TestDocumentLoader::connectionIsReused()
{
    LoopbackHttpServer server;
    // With keep-alive the server keeps connections open, so the loader can send several requests
    // over one connection.
    server.setKeepAlive(true);
    server.answer(QStringLiteral("/feed.xml"), QByteArray("<rss/>"));
    server.redirect(QStringLiteral("/moved"), server.url(QStringLiteral("/feed.xml")));
    DocumentLoader loader;
    for (const QString& path :
         {QStringLiteral("/feed.xml"), QStringLiteral("/moved"), QStringLiteral("/feed.xml")})
        QCOMPARE(loader.fetch(server.url(path)).value(), QByteArray("<rss/>"));
    // The three fetches make four requests, because /moved adds its redirect, and all of them
    // share one connection.
    QCOMPARE(server.requests().size(), 4);
    QCOMPARE(server.connections(), 1);
}

void TestDocumentLoader::conditionalRequests()
{
    LoopbackHttpServer server;
    Answer feed = answer("<rss>v1</rss>");
    feed.etag = "\"v1\"";
    feed.lastModified = "Sat, 12 Dec 2026 10:00:00 GMT";
    feed.headers = {{"Cache-Control", "max-age=600"}};
    server.answer(QStringLiteral("/feed.xml"), feed);
    server.redirect(QStringLiteral("/moved"), server.url(QStringLiteral("/feed.xml")));
    DocumentLoader loader;

    FetchResponse first;
    // The first fetch goes through /moved, so finalAddress must be the address the redirect led
    // to, not the one asked for.
    QCOMPARE(loader.fetch(server.url(QStringLiteral("/moved")), nullptr, {}, &first).value(),
             QByteArray("<rss>v1</rss>"));
    QCOMPARE(first.status, 200);
    QCOMPARE(first.finalAddress, server.url(QStringLiteral("/feed.xml")));
    QVERIFY(!first.notModified);
    QCOMPARE(first.etag, feed.etag);
    QCOMPARE(first.lastModified, feed.lastModified);
    QCOMPARE(first.cacheControl, QByteArray("max-age=600"));
    // No validators were given, so no If-None-Match may be sent.
    QVERIFY(server.lastRequestField("If-None-Match").isEmpty());
    QVERIFY(server.lastRequestField("User-Agent").startsWith("TarnelRSS/"));

    // With the validators: not modified, no body, and the validators to keep.
    const FetchOptions current{.etag = first.etag, .lastModified = first.lastModified};
    std::unique_ptr<FetchJob> job(
        loader.start(server.url(QStringLiteral("/feed.xml")), nullptr, current));
    QVERIFY(QSignalSpy(job.get(), &FetchJob::finished).wait(10000));
    QCOMPARE(job->result().error(), QString());
    QCOMPARE(job->result().value(), QByteArray());
    QVERIFY(job->response().notModified);
    QCOMPARE(job->response().status, 304);
    QCOMPARE(job->response().etag, feed.etag);
    QCOMPARE(job->response().lastModified, feed.lastModified);
    QCOMPARE(server.lastRequestField("If-None-Match"), feed.etag);
    QCOMPARE(server.lastRequestField("If-Modified-Since"), feed.lastModified);

    // Validators of an older copy: the whole feed again.
    FetchResponse stale;
    // An etag that no longer matches gets the whole feed again, with notModified false.
    QCOMPARE(loader
                 .fetch(server.url(QStringLiteral("/feed.xml")), nullptr,
                        {.etag = "\"v0\"", .lastModified = {}}, &stale)
                 .value(),
             QByteArray("<rss>v1</rss>"));
    QVERIFY(!stale.notModified);

    // A validator that would end its line is not sent.
    QVERIFY(loader
                .fetch(server.url(QStringLiteral("/feed.xml")), nullptr,
                       {.etag = "\"v1\"\r\nX-Injected: 1", .lastModified = {}})
                .ok());
    QVERIFY(server.lastRequestField("X-Injected").isEmpty());
    QVERIFY(server.lastRequestField("If-None-Match").isEmpty());
}

void TestDocumentLoader::responseComesWithFailures()
{
    // A server that asks the reader to come back later says when, in a failed fetch too.
    LoopbackHttpServer server;
    Answer busy = answer("try later");
    busy.status = 503;
    busy.headers = {{"Retry-After", "120"}};
    server.answer(QStringLiteral("/feed.xml"), busy);
    DocumentLoader loader;
    FetchResponse response;
    // The response is filled in even though the fetch fails, so the caller still gets the status
    // and Retry-After.
    const FetchResult r =
        loader.fetch(server.url(QStringLiteral("/feed.xml")), nullptr, {}, &response);
    // The error text carries the status code and its reason phrase.
    QCOMPARE(r.error(), QStringLiteral("the server answered HTTP 503 Service Unavailable"));
    QCOMPARE(response.status, 503);
    QCOMPARE(response.retryAfter, QByteArray("120"));
}

void TestDocumentLoader::slowButSteadyBodyIsRead()
{
    // Three times as long as the low-speed window, at sixteen times its rate: slow, not stalled.
    LoopbackHttpServer server;
    Answer slow = answer(feedOfSize(48 * 1024));
    // About 48 KiB at 16 KiB a second takes about three seconds, steadily above the limit of 1024
    // bytes a second for 1 s, so the transfer is slow but must not be cut.
    slow.bytesPerSecond = 16 * 1024;
    server.answer(QStringLiteral("/slow.xml"), slow);
    DocumentLoader loader({.lowSpeedBytes = 1024, .lowSpeedTime = 1s});
    const FetchResult r = loader.fetch(server.url(QStringLiteral("/slow.xml")));
    QCOMPARE(r.error(), QString());
    QCOMPARE(r.value(), feedOfSize(48 * 1024));
}

void TestDocumentLoader::stalledAnswerIsCut_data()
{
    QTest::addColumn<Answer>("answer");
    Answer midBody = answer(feedOfSize(20000));
    // The server stops sending after 2000 bytes of the body and keeps the connection open.
    midBody.stallAfter = 2000;
    QTest::newRow("in the middle of the body") << midBody;
    Answer noHead = answer("<rss/>");
    // The head never comes, so the stall rule applies before any of the answer has arrived.
    noHead.held = true;
    QTest::newRow("before the head") << noHead;
}

void TestDocumentLoader::stalledAnswerIsCut()
{
    QFETCH(Answer, answer);
    LoopbackHttpServer server;
    server.answer(QStringLiteral("/feed.xml"), answer);
    DocumentLoader loader({.lowSpeedBytes = 1024, .lowSpeedTime = 1s});
    const FetchResult r = loader.fetch(server.url(QStringLiteral("/feed.xml")));
    // The message is built from the options in use: 1024 bytes a second for 1 s.
    QCOMPARE(r.error(), QStringLiteral("the download stalled (under 1024 bytes a second for 1 s)"));
}

void TestDocumentLoader::resetConnectionIsRefused()
{
    // A body that only the connection's end would end: a reset is no end.
    LoopbackHttpServer server;
    Answer reset = answer(feedOfSize(40000), Framing::UntilClose);
    // The connection is reset after 20000 of the feed's bytes; since only the connection's end
    // frames this body, a reset gives CutShort rather than a short feed.
    reset.resetAfter = 20000;
    server.answer(QStringLiteral("/feed.xml"), reset);
    DocumentLoader loader;
    const FetchResult r = loader.fetch(server.url(QStringLiteral("/feed.xml")));
    QCOMPARE(r.error(), CutShort);
}

void TestDocumentLoader::https_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("error"); // empty: the feed is read
    QTest::newRow("a feed") << true << "/feed.xml"
                            << "";
    QTest::newRow("a redirect within https") << true << "/to-https"
                                             << "";
    QTest::newRow("a redirect down to http") << true << "/to-http"
                                             << "the server sent the fetch from https down to http";
    QTest::newRow("a certificate nobody vouches for")
        << false << "/feed.xml"
        << "the server's certificate is not trusted: self-signed certificate";
}

// A plain server and a TLS server run side by side, and the TLS server redirects both to itself
// and down to the plain one.
void TestDocumentLoader::https()
{
    QFETCH(bool, trusted);
    QFETCH(QString, path);
    QFETCH(QString, error);
    LoopbackHttpServer plain;
    plain.answer(QStringLiteral("/feed.xml"), QByteArray("<rss>plain</rss>"));
    LoopbackHttpServer tls(LoopbackHttpServer::Security::Tls);
    tls.answer(QStringLiteral("/feed.xml"), QByteArray("<rss>secure</rss>"));
    tls.redirect(QStringLiteral("/to-https"), tls.url(QStringLiteral("/feed.xml")));
    tls.redirect(QStringLiteral("/to-http"), plain.url(QStringLiteral("/feed.xml")));

    DocumentLoader loader;
    // Only trusted rows give the loader the TLS server's certificate; without it, the self-signed
    // certificate is refused.
    if (trusted)
        loader.setTestNetwork({.resolve = {}, .trustedCertificates = tls.certificate()});
    const FetchResult r = loader.fetch(tls.url(path));
    QCOMPARE(r.error(), error);
    if (error.isEmpty())
        QCOMPARE(r.value(), QByteArray("<rss>secure</rss>"));
    // In every row the plain server stays untouched, so the redirect down to http is refused
    // before any request is sent to it.
    QVERIFY(plain.requests().isEmpty());
}

QTEST_MAIN(TestDocumentLoader)
#include "tst_documentloader.moc"
