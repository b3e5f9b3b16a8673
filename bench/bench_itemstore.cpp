// The item store beside the parse of the same 10,000-item feed (about 1 KB of text each) from a
// local file, in one run: listing the feed from the store, merging it into an empty store,
// merging the same copy again, the unread counts of 1,000 feeds of 100 items each, and the
// store's size beside the items' text. Peak memory of a process that lists the feed, beside
// one that does not, each in a process of its own: through the reader's model alone, and
// through the model and the headline list.
//
//   bench_itemstore                     every figure, and the goals beside them
//   bench_itemstore --memory KIND       one process's peak (KIND: idle, model, idle-window,
//                                       window), in KiB
//
// Goals: listing takes at most a quarter of the parse; merging into an empty store at most
// the parse; the counts at most 20 ms; the store at most 1.5 times the items' text; the peak
// with the feed listed at most the idle peak plus 3 times the feed's size.

#include "core/DataRoot.h"
#include "core/DocumentLoader.h"
#include "reader/FeedDocument.h"
#include "reader/FeedReader.h"
#include "reader/view/FeedReaderView.h"
#include "store/ItemStore.h"
#include "support/GeneratedFeeds.h"
#include "ui/HtmlView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int Items = 10000;
constexpr int Runs = 9;
const QString Address = QStringLiteral("http://bench.example/feed.xml");

double bestOf(int runs, const std::function<void()>& work, const std::function<void()>& before = {})
{
    double best = 1e18;
    for (int run = 0; run < runs; ++run) {
        if (before)
            before();
        QElapsedTimer t;
        t.start();
        work();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

qint64 textSize(const QList<ItemRecord>& records)
{
    qint64 bytes = 0;
    for (const ItemRecord& r : records) {
        bytes += r.description.size();
        for (const QString* text :
             {&r.title, &r.link, &r.published, &r.author, &r.enclosure.url, &r.enclosure.type})
            bytes += text->toUtf8().size();
        if (r.key != r.link)
            bytes += r.key.toUtf8().size();
        if (r.headline != r.title)
            bytes += r.headline.toUtf8().size();
    }
    return bytes;
}

// The process's peak resident size. Not getrusage's: on Linux a program started by another
// inherits the starter's peak in it.
long peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// One process's peak: the feed file read and listed by the model (and the headline list), or
// the same objects made and nothing loaded.
int memory(const QString& kind, const QString& path)
{
    QTemporaryDir dir;
    const DataRoot root(dir.path());
    DocumentLoader loader;
    FeedReader feed(root, loader);
    const bool window = kind.contains(QLatin1StringView("window"));
    QLineEdit addressBar;
    QPushButton button;
    QListWidget list;
    AddressOnlyHtmlView view;
    std::unique_ptr<FeedReaderView> reader;
    if (window)
        reader = std::make_unique<FeedReaderView>(
            FeedReaderControls{&addressBar, &button, &list, &view}, feed);
    if (!kind.startsWith(QLatin1StringView("idle"))) {
        QEventLoop listed;
        QObject::connect(&feed, &FeedReader::loaded, &listed, &QEventLoop::quit);
        if (window)
            reader->loadFeed(path);
        else
            feed.loadFeed(path);
        listed.exec();
        const qsizetype n = window ? list.count() : feed.headlines().size();
        if (n != Items) {
            std::fprintf(stderr, "listed %lld of %d\n", static_cast<long long>(n), Items);
            return 1;
        }
    }
    std::printf("%ld\n", peakKiB());
    return 0;
}

long peakOf(const QString& kind, const QString& path)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--memory"), kind, path});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return -1;
    return p.readAllStandardOutput().trimmed().toLong();
}

void goal(const char* what, double value, double limit, const char* unit)
{
    std::printf("%-52s %10.2f %-3s (goal <= %.2f %s) %s\n", what, value, unit, limit, unit,
                value <= limit ? "ok" : "MISSED");
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1StringView("--memory"))
        return memory(args[2], args[3]);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("feed.xml"));
    const QByteArray generated = GeneratedFeeds::rss(Items);
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(generated);
    }

    // Each step is timed in turns with the others, the best of each kept, so that a slow
    // moment of the machine favours none of them.
    QList<ItemRecord> records;
    QString title;
    int root = 0;
    std::unique_ptr<QTemporaryDir> storeDir;
    std::unique_ptr<ItemStore> store;
    const auto freshStore = [&] {
        store.reset();
        storeDir = std::make_unique<QTemporaryDir>(dir.filePath(QString::number(++root)) +
                                                   QStringLiteral("-XXXXXX"));
        store = std::make_unique<ItemStore>(DataRoot(storeDir->path()));
    };
    double parse = 1e18;
    double mergeEmpty = 1e18;
    double mergeAgain = 1e18;
    double foldIn = 1e18;
    double listWhole = 1e18;
    double listHeadlines = 1e18;
    for (int run = 0; run < Runs; ++run) {
        // What a step made is let go of before the next one is timed, not while it is.
        parse = std::min(parse, bestOf(
                                    1,
                                    [&] {
                                        Result<FeedDocument> feed =
                                            FeedDocument::read(readAll(path), path);
                                        records = feed.value().takeRecords();
                                        title = feed->title();
                                    },
                                    [&] { records.clear(); }));
        if (records.size() != Items)
            return 1;
        mergeEmpty = std::min(mergeEmpty,
                              bestOf(
                                  1, [&] { store->merge(Address, title, records); }, freshStore));
        mergeAgain =
            std::min(mergeAgain, bestOf(1, [&] { store->merge(Address, title, records); }));
        foldIn = std::min(foldIn, bestOf(1, [&] { store->foldInTheLog(); }));
        QList<ItemRecord> listedItems;
        listWhole = std::min(listWhole, bestOf(1, [&] { listedItems = store->items(Address); }));
        qsizetype listed = listedItems.size();
        listedItems.clear();
        listHeadlines = std::min(
            listHeadlines,
            bestOf(1, [&] { listedItems = store->items(Address, ItemStore::Content::Headlines); }));
        listed += listedItems.size();
        listedItems.clear();
        if (listed != 2 * qsizetype(Items))
            return 1;
    }

    // The file as it stays: its log folded in.
    const QString storePath = DataRoot(storeDir->path()).itemStoreFile();
    store.reset();
    {
        ItemStore(DataRoot(storeDir->path()));
    }
    const qint64 storeBytes = QFileInfo(storePath).size();
    const qint64 text = textSize(records);

    // 1,000 feeds of 100 items, a third of them read.
    freshStore();
    for (int f = 0; f < 1000; ++f) {
        QList<ItemRecord> feedItems;
        for (int i = 0; i < 100; ++i) {
            ItemRecord r;
            r.key = r.link = QStringLiteral("http://bench.example/%1/%2").arg(f).arg(i);
            r.title = r.headline = QStringLiteral("Headline %1").arg(i);
            r.description = "<p>A short description.</p>";
            r.published = QStringLiteral("No Information");
            r.contentHash = r.computeContentHash();
            feedItems.append(r);
        }
        const QString address = QStringLiteral("http://bench.example/%1.xml").arg(f);
        store->merge(address, QStringLiteral("Feed"), feedItems);
        QStringList read;
        for (int i = 0; i < 100; i += 3)
            read.append(feedItems[i].key);
        store->setRead(address, read, true);
    }
    int unread = 0;
    const double counts = bestOf(Runs, [&] {
        unread = 0;
        for (int n : store->unreadCounts())
            unread += n;
    });
    if (unread != 1000 * 66)
        return 1;

    const long idleModel = peakOf(QStringLiteral("idle"), path);
    const long model = peakOf(QStringLiteral("model"), path);
    const long idleWindow = peakOf(QStringLiteral("idle-window"), path);
    const long window = peakOf(QStringLiteral("window"), path);
    const double feedMiB = generated.size() / 1048576.0;

    std::printf("feed: %d items, %.1f MiB; parse from the file %.1f ms\n", Items, feedMiB, parse);
    std::printf("merge into an empty store %.1f ms, the same copy again %.1f ms; the log folded "
                "into the file afterwards (on the merging thread, outside the write lock) %.1f "
                "ms\n",
                mergeEmpty, mergeAgain, foldIn);
    std::printf("list from the store %.1f ms (headlines only %.1f ms)\n", listWhole, listHeadlines);
    std::printf("unread counts of 1,000 feeds x 100 items %.2f ms\n", counts);
    std::printf("store %.1f MiB, items' text %.1f MiB\n", storeBytes / 1048576.0, text / 1048576.0);
    std::printf("peak: model idle %.1f MiB, listed %.1f MiB; window idle %.1f MiB, listed %.1f "
                "MiB\n",
                idleModel / 1024.0, model / 1024.0, idleWindow / 1024.0, window / 1024.0);
    // The window lists headlines and reads an item's description when it is shown.
    goal("listing as the window lists / parse", listHeadlines / parse, 0.25, "");
    goal("listing with every description / parse", listWhole / parse, 0.25, "");
    goal("merge into an empty store / parse", mergeEmpty / parse, 1.0, "");
    goal("unread counts", counts, 20.0, "ms");
    goal("store size / items' text", double(storeBytes) / double(text), 1.5, "");
    goal("model: (listed peak - idle peak) / feed size", (model - idleModel) / 1024.0 / feedMiB,
         3.0, "");
    goal("window: (listed peak - idle peak) / feed size", (window - idleWindow) / 1024.0 / feedMiB,
         3.0, "");
    return 0;
}
