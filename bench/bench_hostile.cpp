// Peak memory and CPU time of reading documents made to cost a reader dearly: damaged ones that
// go through the repair, big web pages and big feeds. Each is made and read in a process of its
// own (FeedDocument::read, as the reader reads what it fetched), so that the kernel's peak
// resident size of that process is the cost of one reading, the document itself included.
//
//   bench_hostile             runs every case and prints a table
//   bench_hostile --read N    makes case N and reads it (what each measured process does)
//
// Goal: a reading peaks at most at 4 x the document's size plus 64 MB ("allowance" below), and
// ends within 5 s of CPU, read or refused with a reason. Every figure is also given above the
// baseline, a small feed read the same way in the same run.

#include "reader/FeedDocument.h"
#include "support/HostileDocuments.h"
#include "support/MeasuredRun.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

using namespace HostileDocuments;

const QList<Case>& cases()
{
    static const QList<Case> all = [] {
        QList<Case> list{{"baseline: a small feed", smallFeed}};
        list += repairCases();
        list += {{"a page of 63 MiB of style links", pageOfStyleLinks},
                 {"a page of 63 MiB of alternate links", pageOfAlternateLinks},
                 {"one text of 63 MiB", oneBigText},
                 {"a feed of 1.9 million items (62 MiB)", manyItems},
                 {"a feed of 100,000 items (62 MiB)", mostItems}};
        return list;
    }();
    return all;
}

int readCase(int which)
{
    const QByteArray bytes = cases()[which].make();
    const Result<FeedDocument> feed =
        FeedDocument::read(bytes, QStringLiteral("http://bench.example/document"));
    QString outcome;
    if (!feed)
        outcome = QStringLiteral("refused: ") + feed.error();
    else if (feed->isDiscovery())
        outcome = QStringLiteral("feed link: ") + feed->discoveredAddress();
    else
        outcome =
            QStringLiteral("%1 items%2")
                .arg(feed->records().size())
                .arg(feed->repairReason().isEmpty() ? QString() : QStringLiteral(", repaired"));
    std::printf("%lld\t%s\n", static_cast<long long>(bytes.size()), qPrintable(outcome));
    return 0;
}

MeasuredRun measure(const QByteArray& program, int which)
{
    MeasuredRunSetup setup;
    setup.keepOutput = true;
    return measureRun(program, {"--read", QByteArray::number(which)}, setup);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1StringView("--read"))
        return readCase(args[2].toInt());

    const QByteArray self = QCoreApplication::applicationFilePath().toLocal8Bit();
    std::printf("%-38s %9s %9s %9s %10s %6s  %s\n", "case", "size MiB", "peak MiB", "above base",
                "allowance", "CPU s", "outcome");
    double basePeak = 0;
    double baseCpu = 0;
    bool allMet = true;
    for (int i = 0; i < cases().size(); ++i) {
        const MeasuredRun run = measure(self, i);
        const QList<QByteArray> fields = run.output.trimmed().split('\t');
        const double sizeMiB = fields.value(0).toDouble() / MiB;
        if (i == 0) {
            basePeak = run.peakKiB / 1024.0;
            baseCpu = run.cpuSeconds;
        }
        // What the goal allows this document, in MiB: 4 x its size plus 64 MB.
        const double allowance = 4 * sizeMiB + 64e6 / MiB;
        const bool met = run.peakKiB / 1024.0 <= allowance && run.cpuSeconds <= 5;
        allMet = allMet && met;
        std::printf("%-38s %9.1f %9.1f %+10.1f %9.2fx %6.2f  %s%s\n", cases()[i].name, sizeMiB,
                    run.peakKiB / 1024.0, run.peakKiB / 1024.0 - basePeak,
                    run.peakKiB / 1024.0 / allowance, run.cpuSeconds, fields.value(1).constData(),
                    met ? "" : "   (over the goal)");
    }
    std::printf("baseline: %.1f MiB, %.2f s of CPU; the allowance column is peak / (4 x size + "
                "64 MB).\n",
                basePeak, baseCpu);
    std::printf("goal met by every case: %s\n", allMet ? "yes" : "NO");
    return 0;
}
