// Loads and lists generated feeds of 1,000, 10,000 and 50,000 items (about 1 KB each), from a
// file and from a loopback HTTP server, through the reader's own load (the headline list
// included), and times a bare libxml2 parse of the same bytes beside it. The same for an Atom
// feed of 10,000 entries that carry what the RSS items carry (title, link, HTML content, date,
// id), in Atom's form.
//
//   bench_feedlisting                   runs every case, each in a process of its own, and prints
//                                       a table
//   bench_feedlisting N SOURCE [atom]   one case (SOURCE: file or http), one result line
//   bench_feedlisting --serve N [atom]  serves the feed of N items on 127.0.0.1 and prints its
//                                       port; http cases fetch from such a server in a process of
//                                       its own, so serving does not take the reader's thread
//
// Goal: listing 10,000 items takes at most 1.5 times the bare parse, in RSS and in Atom, and
// over http at most 1.3 times the bare parse; the Atom case's peak memory stays within 10 % of
// the RSS case's. Peak memory is the whole process's, runs included. "fetch ms" is the fetch
// of the bytes alone (from the file, or over http through the reader's loader), best of the
// runs.

#include "core/DataRoot.h"
#include "core/DocumentLoader.h"
#include "reader/FeedReader.h"
#include "reader/view/FeedReaderView.h"
#include "support/GeneratedFeeds.h"
#include "support/LoopbackHttpServer.h"
#include "ui/HtmlView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <libxml/parser.h>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr int Runs = 11;

enum class Format { Rss, Atom };

QByteArray generatedFeed(int items, Format format)
{
    return format == Format::Atom ? GeneratedFeeds::atom(items) : GeneratedFeeds::rss(items);
}

double bareParseMs(const QByteArray& bytes)
{
    QElapsedTimer t;
    t.start();
    xmlDocPtr doc = xmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    const double ms = t.nsecsElapsed() / 1e6;
    xmlFreeDoc(doc);
    return ms;
}

long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int serve(int items, Format format)
{
    LoopbackHttpServer server;
    server.answer(QStringLiteral("/feed.xml"), generatedFeed(items, format));
    std::printf("%s\n", qPrintable(server.base()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

const char* formatName(Format format)
{
    return format == Format::Atom ? "atom" : "rss";
}

int runCase(int items, const QString& sourceKind, Format format)
{
    const QByteArray bytes = generatedFeed(items, format);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("feed.xml"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(bytes);
    }
    QProcess server;
    QString address = path;
    if (sourceKind == QLatin1StringView("http")) {
        server.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--serve"), QString::number(items),
                      QString::fromLatin1(formatName(format))});
        if (!server.waitForReadyRead(30000))
            return 1;
        address = QString::fromUtf8(server.readLine().trimmed()) + QStringLiteral("/feed.xml");
    }

    const DataRoot root(dir.path());
    DocumentLoader loader;

    // A load into a fresh window (what "listing" means here) and a reload, which also lets go
    // of the feed listed before, are timed in turns with the bare parse; the best of each is
    // kept, so that a slow moment of the machine favours none of them.
    double first = 1e18;
    double reload = 1e18;
    double bare = 1e18;
    double fetch = 1e18; // the bytes alone, from the file or over http
    for (int run = 0; run < Runs; ++run) {
        QLineEdit addressBar;
        QPushButton button;
        QListWidget list;
        AddressOnlyHtmlView view;
        FeedReader feed(root, loader);
        FeedReaderView reader({&addressBar, &button, &list, &view}, feed);
        QEventLoop listed;
        QObject::connect(&feed, &FeedReader::loaded, &listed, &QEventLoop::quit);
        for (double* best : {&first, &reload}) {
            QElapsedTimer t;
            t.start();
            reader.loadFeed(address);
            listed.exec();
            *best = std::min(*best, t.nsecsElapsed() / 1e6);
            if (list.count() != items) {
                std::fprintf(stderr, "listed %d of %d\n", list.count(), items);
                return 1;
            }
        }
        bare = std::min(bare, bareParseMs(bytes));
        QElapsedTimer t;
        t.start();
        if (loader.fetch(address).value().size() != bytes.size())
            return 1;
        fetch = std::min(fetch, t.nsecsElapsed() / 1e6);
    }
    std::printf("%s %d %s %.1f %.1f %.1f %.2f %ld %.1f %.1f\n", formatName(format), items,
                qPrintable(sourceKind), first, reload, bare, first / bare, peakKiB() / 1024,
                bytes.size() / 1048576.0, fetch);
    server.kill();
    server.waitForFinished();
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const Format format =
        args.size() == 4 && args[3] == QLatin1StringView("atom") ? Format::Atom : Format::Rss;
    if (args.size() >= 3 && args[1] == QLatin1StringView("--serve"))
        return serve(args[2].toInt(), format);
    if (args.size() >= 3)
        return runCase(args[1].toInt(), args[2], format);

    std::printf("%-6s %-7s %-5s %8s %10s %14s %6s %9s %9s %9s\n", "format", "items", "from",
                "list ms", "reload ms", "bare parse ms", "ratio", "peak MiB", "feed MiB",
                "fetch ms");
    const std::pair<const char*, int> cases[] = {
        {"rss", 1000}, {"rss", 10000}, {"rss", 50000}, {"atom", 10000}};
    for (const auto& [formatText, items] : cases) {
        for (const char* kind : {"file", "http"}) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(app.applicationFilePath(), {QString::number(items), QLatin1StringView(kind),
                                                    QLatin1StringView(formatText)});
            child.waitForFinished(-1);
            const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
            if (child.exitCode() != 0 || f.size() < 10) {
                std::printf("%-6s %-7d %-5s failed\n", formatText, items, kind);
                continue;
            }
            std::printf("%-6s %-7s %-5s %8s %10s %14s %6s %9s %9s %9s\n", f[0].constData(),
                        f[1].constData(), f[2].constData(), f[3].constData(), f[4].constData(),
                        f[5].constData(), f[6].constData(), f[7].constData(), f[8].constData(),
                        f[9].constData());
        }
    }
    return 0;
}
