// Imports an OPML document of 1,000 feeds (in categories of ten) into an empty data root, and
// beside it creates 1,000 plain files of the same content with QFile in the same kind of
// folder: the least an import that writes one file per feed can cost.
//
//   bench_opmlimport [N] [--same]
//                          N feeds (default 1000); prints the median of each and their ratio.
//                          Both work under $TMPDIR (a tmpfs there leaves out the disk). With
//                          --same, every outline has the name "same", so that the import
//                          numbers them "same (2)" up to "same (N)".
//
// Goal: 1,000 feeds import in under a second, every file created new.

#include "core/DataRoot.h"
#include "library/FeedStore.h"
#include "library/Subscriptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Runs = 9;

QByteArray outlines(int n, bool same)
{
    QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\">\n"
                     "<head><title>Bench</title></head>\n<body>\n";
    for (int i = 0; i < n; ++i) {
        if (i % 10 == 0)
            doc += "<outline text=\"Category " + QByteArray::number(i / 10) + "\">\n";
        const QByteArray name =
            same ? QByteArray("same") : "Feed number " + QByteArray::number(i) + " &amp; more";
        doc += "  <outline type=\"rss\" text=\"" + name + "\" xmlUrl=\"https://feeds.example/" +
               QByteArray::number(i) + "/rss.xml?format=full&amp;lang=en\"/>\n";
        if (i % 10 == 9 || i == n - 1)
            doc += "</outline>\n";
    }
    return doc + "</body>\n</opml>\n";
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool same = args.contains(QStringLiteral("--same"));
    const int n =
        argc > 1 && args[1] != QLatin1StringView("--same") ? std::max(1, atoi(argv[1])) : 1000;
    QTemporaryDir scratch;
    const QString document = scratch.filePath(QStringLiteral("subscriptions.opml"));
    {
        QFile file(document);
        if (!file.open(QIODevice::WriteOnly) || file.write(outlines(n, same)) < 0)
            return 1;
    }

    std::vector<double> imports;
    std::vector<double> baselines;
    for (int run = 0; run < Runs; ++run) {
        // Turn about, each in a fresh folder, so that neither always comes first.
        const QString importRoot = scratch.filePath(QStringLiteral("import-%1").arg(run));
        const QString plainFolder = scratch.filePath(QStringLiteral("plain-%1/RSS").arg(run));
        QDir().mkpath(importRoot);
        QDir().mkpath(plainFolder);

        QElapsedTimer timer;
        timer.start();
        const Subscriptions::ImportReport report =
            Subscriptions(DataRoot(importRoot)).importFile(document);
        imports.push_back(timer.nsecsElapsed() / 1e6);
        if (report.added.size() != n || FeedStore(DataRoot(importRoot)).names().size() != n) {
            std::fprintf(stderr, "imported %lld of %d\n", qlonglong(report.added.size()), n);
            return 1;
        }

        timer.restart();
        for (int i = 0; i < n; ++i) {
            QFile file(plainFolder + (same ? QStringLiteral("/same (%1)")
                                           : QStringLiteral("/Feed number %1 & more"))
                                         .arg(i));
            if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                return 1;
            file.write("https://feeds.example/" + QByteArray::number(i) +
                       "/rss.xml?format=full&lang=en\r\n");
        }
        baselines.push_back(timer.nsecsElapsed() / 1e6);
    }

    const double import = median(imports);
    const double baseline = median(baselines);
    std::printf("feeds  import ms  %d plain files ms  ratio  goal\n", n);
    std::printf("%-6d %9.1f %17.1f %6.2f  %s\n", n, import, baseline, import / baseline,
                import < 1000.0 ? "under 1 s: met" : "under 1 s: MISSED");
    return 0;
}
