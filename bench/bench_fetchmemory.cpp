// Peak memory of a whole tarnel-feed process fetching over HTTP from a loopback server that runs
// in a process of its own:
//   small     a feed of three items: what the process takes anyway (the baseline)
//   endless   a body that never ends: the fetch must be cut off at the size limit (64 MiB)
//   exact     a feed of exactly 64 MiB, which is accepted and listed
// the small and the endless body fetched by libcurl alone, with the same limit, in this small
// program (which loads Qt Core, Qt Network and libxml2 as tarnel-feed does): what any process that
// fetches through libcurl holds, so that tarnel-feed's own part of the endless body's peak shows,
// and, beside them, bare libxml2 parses of the same 64 MiB in a small process of their own:
//   bare memory   the body read into memory and parsed with xmlReadMemory (the plain way)
//   bare file     parsed with xmlReadFile straight from disk: the tree alone, no body in memory
// Each group has its own baseline (a tiny document), and figures are given above it. The
// difference between a parse and "bare file", divided by 64 MiB, is how many copies of the body
// the process held while it parsed.
//
//   bench_fetchmemory                        runs every case and prints a table
//   bench_fetchmemory --serve                serves the answers on 127.0.0.1, prints the address
//   bench_fetchmemory --bare-parse memory|file F   parses file F one way or the other
//   bench_fetchmemory --bare-fetch URL       fetches URL with libcurl alone, up to the limit
//
// Goal: the endless body peaks under 200 MB; the accepted 64 MiB body is held once during the
// parse. Figures are the kernel's peak resident size of each process (wait4).

#include "support/LoopbackHttpServer.h"
#include "support/MeasuredRun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>

#include <curl/curl.h>
#include <libxml/parser.h>

#include <cstdio>
#include <utility>

namespace {

using Run = MeasuredRun;

constexpr qsizetype Limit = 64 * 1024 * 1024;

// A feed of items about 1 KB each, padded to exactly `size` bytes.
QByteArray feedOfSize(qsizetype size)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\"><channel>"
                     "<title>Bench</title><link>http://bench.example/</link>\n";
    const QByteArray end = "</channel></rss>\n";
    const QByteArray filler =
        "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
        "incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud "
        "exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat. ";
    xml.reserve(size);
    for (int i = 0;; ++i) {
        const QByteArray item = "<item><title>Headline " + QByteArray::number(i) +
                                "</title><link>http://bench.example/" + QByteArray::number(i) +
                                "</link><description>" + filler.repeated(4) +
                                "</description></item>\n";
        if (xml.size() + item.size() + end.size() > size)
            break;
        xml += item;
    }
    xml += QByteArray(size - xml.size() - end.size(), '\n');
    return xml + end;
}

int serve()
{
    LoopbackHttpServer server;
    server.answer(QStringLiteral("/small"), feedOfSize(4000));
    LoopbackHttpServer::Answer endless;
    endless.body = "<item><title>again and again</title><description>" + QByteArray(900, 'x') +
                   "</description></item>\n";
    endless.endless = true;
    server.answer(QStringLiteral("/endless"), endless);
    server.answer(QStringLiteral("/exact"), feedOfSize(Limit));
    std::printf("%s\n", qPrintable(server.base()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

int bareParse(const QString& how, const QString& path)
{
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    xmlDocPtr doc = nullptr;
    if (how == QLatin1StringView("file")) {
        doc = xmlReadFile(QFile::encodeName(path).constData(), nullptr, options);
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        const QByteArray bytes = file.readAll();
        doc = xmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, nullptr, options);
    }
    const bool ok = doc != nullptr;
    xmlFreeDoc(doc);
    return ok ? 0 : 2;
}

// Kept as tarnel-feed keeps a body: room for the whole limit once it passes a megabyte, the fetch
// refused past the limit. Exit 2 when refused, as tarnel-feed's.
int bareFetch(const QByteArray& url)
{
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return 1;
    CURL* easy = curl_easy_init();
    if (!easy)
        return 1;
    QByteArray body;
    const auto take = +[](char* data, size_t size, size_t count, void* into) -> size_t {
        auto& kept = *static_cast<QByteArray*>(into);
        const qsizetype n = qsizetype(size * count);
        if (kept.size() + n > Limit)
            return 0;
        if (kept.size() + n > kept.capacity() && kept.size() + n > 1024 * 1024)
            kept.reserve(Limit);
        kept.append(data, n);
        return size_t(n);
    };
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, take);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    const CURLcode code = curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    return code == CURLE_OK ? 0 : 2;
}

Run measure(const QByteArray& program, const QList<QByteArray>& arguments)
{
    return measureRun(program, arguments);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 2 && args[1] == QLatin1StringView("--serve"))
        return serve();
    if (args.size() == 4 && args[1] == QLatin1StringView("--bare-parse"))
        return bareParse(args[2], args[3]);
    if (args.size() == 3 && args[1] == QLatin1StringView("--bare-fetch"))
        return bareFetch(args[2].toUtf8());

    qputenv("no_proxy", "127.0.0.1");
    qputenv("NO_PROXY", "127.0.0.1");
    QProcess server;
    server.start(app.applicationFilePath(), {QStringLiteral("--serve")});
    if (!server.waitForReadyRead(60000))
        return 1;
    const QByteArray base = server.readLine().trimmed();

    QTemporaryDir dir;
    const QByteArray exactFile = dir.filePath(QStringLiteral("exact.xml")).toLocal8Bit();
    const QByteArray smallFile = dir.filePath(QStringLiteral("small.xml")).toLocal8Bit();
    for (const auto& [path, size] :
         {std::pair{exactFile, qsizetype(Limit)}, std::pair{smallFile, qsizetype(4000)}}) {
        QFile f(QString::fromLocal8Bit(path));
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(feedOfSize(size));
    }

    const QByteArray feed = TARNEL_FEED;
    const QByteArray self = QCoreApplication::applicationFilePath().toLocal8Bit();
    struct Case {
        const char* name;
        QByteArray program;
        QList<QByteArray> arguments;
        int expectedExit;
    };
    const Case cases[] = {
        {"feed: small", feed, {base + "/small"}, 0},
        {"feed: endless body", feed, {base + "/endless"}, 2},
        {"feed: exact 64 MiB", feed, {base + "/exact"}, 0},
        {"bare curl: small", self, {"--bare-fetch", base + "/small"}, 0},
        {"bare curl: endless", self, {"--bare-fetch", base + "/endless"}, 2},
        {"bare: small", self, {"--bare-parse", "file", smallFile}, 0},
        {"bare memory 64 MiB", self, {"--bare-parse", "memory", exactFile}, 0},
        {"bare file 64 MiB", self, {"--bare-parse", "file", exactFile}, 0},
    };
    std::printf("%-20s %5s %9s %8s %11s\n", "case", "exit", "peak MiB", "seconds", "above base");
    QHash<QByteArray, double> above;
    QHash<QByteArray, long> peak;
    long baseline = 0;
    for (const Case& c : cases) {
        const Run run = measure(c.program, c.arguments);
        if (QByteArray(c.name).endsWith("small"))
            baseline = run.peakKiB;
        above.insert(c.name, (run.peakKiB - baseline) / 1024.0);
        peak.insert(c.name, run.peakKiB);
        std::printf("%-20s %5d %9.1f %8.2f %+11.1f%s\n", c.name, run.exitCode, run.peakKiB / 1024.0,
                    run.seconds, above.value(c.name),
                    run.exitCode == c.expectedExit ? "" : "   (unexpected exit)");
    }
    const double tree = above.value("bare file 64 MiB");
    std::printf("body copies held while parsing: tarnel-feed %.2f, bare memory parse %.2f\n",
                (above.value("feed: exact 64 MiB") - tree) / 64.0,
                (above.value("bare memory 64 MiB") - tree) / 64.0);
    std::printf("64 MiB above base, tarnel-feed / bare memory parse: %.2f\n",
                above.value("feed: exact 64 MiB") / above.value("bare memory 64 MiB"));
    std::printf("endless body, tarnel-feed / bare libcurl fetch: %.2f (%+.1f MiB)\n",
                double(peak.value("feed: endless body")) / double(peak.value("bare curl: endless")),
                (peak.value("feed: endless body") - peak.value("bare curl: endless")) / 1024.0);
    const double endless = peak.value("feed: endless body") * 1024.0 / 1e6;
    std::printf("endless body: peak %.0f MB, goal under 200 MB: %s\n", endless,
                endless < 200 ? "met" : "MISSED");
    server.kill();
    server.waitForFinished();
    return 0;
}
