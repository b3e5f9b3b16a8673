// Refreshing 1,000 saved feeds of 30 items from loopback servers, beside Debian's newsboat on
// the same feeds in the same run:
//   first    an empty store: every feed is fetched, read and stored
//   second   at once again: every server answers 304 Not Modified, nothing is read
// Each is a whole process (tarnel-feed --refresh, newsboat -x reload with reload-threads 6),
// measured by its wall time and the kernel's peak resident size (wait4). The servers run in a
// process of their own and count what they were asked.
//
// Then the window: the reader's main window, in a process of its own (--window-run ROOT) with
// an empty store, first idle for 4 s (the baseline), then while it refreshes the same feeds;
// over each stretch the ticker timer's intervals are recorded (99th percentile), and a click on
// a random saved feed every 250 ms is timed until its headlines are listed.
//
//   bench_refresh [--feeds N] [--items M] [--servers S]   everything; defaults 1000, 30, 10
//   bench_refresh --serve N M S   the servers: prints their base addresses, one a line; a line
//                                 "counts" on stdin prints the requests since the last one
//
// The feeds are spread over S servers (ports of 127.0.0.1), as a reader's subscriptions are
// spread over hosts; each program fetches at most 2 at a time from one server and 6 at once.
//
// Goals: each refresh in at most half newsboat's time, with no more memory; while the window
// refreshes, frames under 50 ms at the 99th percentile and a click listed within 100 ms.

#include "app/MainWindow.h"
#include "core/DocumentLoader.h"
#include "library/view/FeedLibraryView.h"
#include "refresh/BackgroundRefresh.h"
#include "support/FeedFarm.h"
#include "support/MeasuredRun.h"
#include "ui/AddressOpener.h"
#include "ui/HtmlView.h"
#include "ui/MessageBoxes.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <random>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

int serve(int feeds, int items, int servers)
{
    std::vector<std::unique_ptr<FeedFarm>> farms;
    for (int s = 0; s < servers; ++s)
        farms.push_back(std::make_unique<FeedFarm>(feeds / servers + (s < feeds % servers), items));
    for (const auto& farm : farms)
        std::printf("%s %d\n", qPrintable(farm->base()), farm->feedCount());
    std::fflush(stdout);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        FeedFarm::Counts sum;
        for (const auto& farm : farms) {
            const FeedFarm::Counts& c = farm->counts();
            sum.requests += c.requests;
            sum.conditional += c.conditional;
            sum.notModified += c.notModified;
            sum.full += c.full;
            sum.connections += c.connections;
            sum.maxInFlight = std::max(sum.maxInFlight, c.maxInFlight);
            farm->resetCounts();
        }
        std::printf("%d %d %d %d %d %d\n", sum.requests, sum.conditional, sum.notModified, sum.full,
                    sum.connections, sum.maxInFlight);
        std::fflush(stdout);
    });
    return QCoreApplication::exec();
}

// Writes a data root of saved feeds, one per address, with the weather asked of a loopback
// address (so nothing leaves the machine).
bool writeRoot(const QString& root, const QStringList& addresses, const QString& weather)
{
    QDir().mkpath(root + QStringLiteral("/RSS"));
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        QFile file(root + QStringLiteral("/RSS/Feed %1").arg(i, 4, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(addresses[i].toUtf8() + "\r\n");
    }
    QFile settings(root + QStringLiteral("/tarnel-rss.conf"));
    if (!settings.open(QIODevice::WriteOnly))
        return false;
    settings.write("[weather]\nservice=" + weather.toUtf8() + "\n[notify]\nnew-items=false\n");
    return true;
}

class SilentBoxes : public MessageBoxes {
public:
    Answer show(QWidget*, const QString&, const QString&, Icon, Buttons) override
    {
        return Answer::No;
    }
};

class NoOpener : public AddressOpener {
protected:
    void open(QWidget*, const QString&) override {}
};

double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype at =
        std::min(values.size() - 1, qsizetype(p * double(values.size() - 1) + 0.5));
    return values[at];
}

// What the window does over one stretch of time: the ticker's frame intervals and the times
// from a click on a saved feed to its headlines listed.
struct WindowFigures {
    QList<double> frameMs;
    QList<double> clickMs;
};

// The window of root, in this process: first idle for a few seconds (the baseline), then while
// every saved feed refreshes. Prints both.
int windowRun(int argc, char* argv[], const QString& root)
{
    QApplication app(argc, argv);
    DocumentLoader loader;
    SilentBoxes boxes;
    NoOpener opener;
    AppContext context{DataRoot(root), loader, boxes, opener, [](QWidget* parent) -> HtmlView* {
                           return new AddressOnlyHtmlView(parent);
                       }};
    context.refreshInBackground = false;
    MainWindow window(context);
    window.show();
    const MainWindow::Controls& ui = window.controls();

    QElapsedTimer clock;
    clock.start();
    WindowFigures* now = nullptr;
    qint64 lastFrame = -1;
    QObject::connect(ui.tickerTimer, &QTimer::timeout, [&] {
        const qint64 t = clock.nsecsElapsed();
        if (now && lastFrame >= 0)
            now->frameMs.append(double(t - lastFrame) / 1e6);
        lastFrame = t;
    });
    qint64 clickedAt = -1;
    QObject::connect(ui.headlineList->model(), &QAbstractItemModel::rowsInserted, [&] {
        if (now && clickedAt >= 0) {
            now->clickMs.append(double(clock.nsecsElapsed() - clickedAt) / 1e6);
            clickedAt = -1;
        }
    });
    std::mt19937 random(5);
    QTimer clicker;
    clicker.setInterval(250);
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        if (clickedAt >= 0 || ui.savedFeedList->count() == 0)
            return;
        const int row = int(random() % unsigned(ui.savedFeedList->count()));
        clickedAt = clock.nsecsElapsed();
        ui.savedFeedList->setCurrentRow(row);
    });

    const auto wait = [&](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    wait(1500); // start-up settles: the first feed, the weather answer
    WindowFigures idle, busy;
    now = &idle;
    lastFrame = -1;
    clicker.start();
    wait(4000);
    clicker.stop();
    wait(300);

    now = &busy;
    lastFrame = -1;
    QEventLoop refreshed;
    QObject::connect(&window.backgroundRefresh(), &BackgroundRefresh::roundFinished, &refreshed,
                     &QEventLoop::quit);
    QElapsedTimer round;
    round.start();
    window.library().refreshAllAction()->trigger();
    if (qEnvironmentVariableIsEmpty("BENCH_REFRESH_NO_CLICKS"))
        clicker.start();
    QTimer::singleShot(600000, &refreshed, &QEventLoop::quit);
    refreshed.exec();
    const double roundSeconds = double(round.nsecsElapsed()) / 1e9;
    clicker.stop();
    now = nullptr;

    std::printf("window: refresh of every saved feed took %.2f s\n", roundSeconds);
    std::printf("%-34s %8s %8s %8s %8s\n", "", "frames", "p50 ms", "p99 ms", "max ms");
    for (const auto& [name, f] : {std::pair{"ticker frames, idle", &idle},
                                  std::pair{"ticker frames, while refreshing", &busy}})
        std::printf("%-34s %8lld %8.1f %8.1f %8.1f\n", name, qlonglong(f->frameMs.size()),
                    percentile(f->frameMs, 0.5), percentile(f->frameMs, 0.99),
                    percentile(f->frameMs, 1.0));
    std::printf("%-34s %8s %8s %8s %8s\n", "", "clicks", "p50 ms", "p99 ms", "max ms");
    for (const auto& [name, f] : {std::pair{"click to listed, idle", &idle},
                                  std::pair{"click to listed, while refreshing", &busy}})
        std::printf("%-34s %8lld %8.1f %8.1f %8.1f\n", name, qlonglong(f->clickMs.size()),
                    percentile(f->clickMs, 0.5), percentile(f->clickMs, 0.99),
                    percentile(f->clickMs, 1.0));
    const double frames = percentile(busy.frameMs, 0.99);
    const double clicks = percentile(busy.clickMs, 1.0);
    std::printf("while refreshing: frame p99 %.1f ms (goal under 50: %s; %.2f x idle), slowest "
                "click %.1f ms (goal within 100: %s; %.2f x idle's slowest)\n",
                frames, frames < 50 ? "met" : "MISSED",
                frames / std::max(0.001, percentile(idle.frameMs, 0.99)), clicks,
                clicks <= 100 ? "met" : "MISSED",
                clicks / std::max(0.001, percentile(idle.clickMs, 1.0)));
    std::fflush(stdout);
    return 0;
}

using Run = MeasuredRun;

// Runs a program in `directory` with its output thrown away; its exit code, time and peak
// memory.
Run measure(const QByteArray& program, const QList<QByteArray>& arguments,
            const QByteArray& directory, const QList<QByteArray>& environment = {})
{
    MeasuredRunSetup setup;
    setup.directory = directory;
    setup.environment = environment;
    setup.dropErrors = true;
    return measureRun(program, arguments, setup);
}

struct Counts {
    int requests = 0, conditional = 0, notModified = 0, full = 0, connections = 0, maxInFlight = 0;
};

Counts countsOf(QProcess& servers)
{
    servers.write("counts\n");
    servers.waitForBytesWritten();
    Counts c;
    if (!servers.waitForReadyRead(30000))
        return c;
    const QList<QByteArray> f = servers.readLine().trimmed().split(' ');
    if (f.size() == 6)
        c = {f[0].toInt(), f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt(), f[5].toInt()};
    return c;
}

void printRun(const char* name, const Run& run, const Counts& counts)
{
    std::printf("%-26s %5d %8.2f %9.1f %9d %12d %6d %6d %6d\n", name, run.exitCode, run.seconds,
                double(run.peakKiB) / 1024.0, counts.requests, counts.conditional,
                counts.notModified, counts.full, counts.connections);
    std::fflush(stdout);
}

QString intArgument(const QStringList& args, const QString& name, int fallback)
{
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args[at + 1] : QString::number(fallback);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 3 && QByteArray(argv[1]) == "--window-run") {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return windowRun(argc, argv, QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == QLatin1StringView("--serve"))
        return serve(args[2].toInt(), args[3].toInt(), args[4].toInt());

    const int feeds = intArgument(args, QStringLiteral("--feeds"), 1000).toInt();
    const int items = intArgument(args, QStringLiteral("--items"), 30).toInt();
    const int serverCount = intArgument(args, QStringLiteral("--servers"), 10).toInt();
    qputenv("no_proxy", "127.0.0.1");
    qputenv("NO_PROXY", "127.0.0.1");

    QProcess servers;
    servers.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    servers.start(app.applicationFilePath(),
                  {QStringLiteral("--serve"), QString::number(feeds), QString::number(items),
                   QString::number(serverCount)});
    QStringList addresses;
    for (int s = 0; s < serverCount; ++s) {
        if (!servers.canReadLine() && !servers.waitForReadyRead(30000))
            return 1;
        const QList<QByteArray> line = servers.readLine().trimmed().split(' ');
        const QString base = QString::fromLatin1(line.value(0));
        for (int n = 0; n < line.value(1).toInt(); ++n)
            addresses.append(base + QStringLiteral("/feed/%1.xml").arg(n));
    }

    QTemporaryDir dir;
    // The reader's data root: one saved feed per address.
    const QString weather = addresses.first().section(u'/', 0, 2) + QStringLiteral("/weather");
    const QString root = dir.filePath(QStringLiteral("root"));
    if (!writeRoot(root, addresses, weather))
        return 1;
    // newsboat's own folder: its configuration, its list of addresses, its cache.
    const QString boat = dir.filePath(QStringLiteral("newsboat"));
    QDir().mkpath(boat);
    {
        QFile config(boat + QStringLiteral("/config"));
        QFile urls(boat + QStringLiteral("/urls"));
        if (!config.open(QIODevice::WriteOnly) || !urls.open(QIODevice::WriteOnly))
            return 1;
        config.write("reload-threads 6\nshow-read-feeds yes\n");
        for (const QString& address : std::as_const(addresses))
            urls.write(address.toUtf8() + '\n');
    }

    std::printf("%lld feeds of %d items on %d loopback servers\n\n", qlonglong(addresses.size()),
                items, serverCount);
    std::printf("%-26s %5s %8s %9s %9s %12s %6s %6s %6s\n", "run", "exit", "seconds", "peak MiB",
                "requests", "conditional", "304", "200", "conns");
    countsOf(servers);

    const QByteArray feedProgram = TARNEL_FEED;
    const QList<QByteArray> feedArguments{"--root", root.toLocal8Bit(), "--refresh"};
    const QByteArray boatDir = boat.toLocal8Bit();
    const QList<QByteArray> boatArguments{"-C", boatDir + "/config",   "-u", boatDir + "/urls",
                                          "-c", boatDir + "/cache.db", "-x", "reload"};
    const QList<QByteArray> boatEnvironment{"HOME=" + boatDir, "XDG_CONFIG_HOME=" + boatDir,
                                            "XDG_DATA_HOME=" + boatDir};

    // newsboat keeps a new feed's validators only from its second reload on, so its first
    // reload that the servers can answer with 304 is its third; each program's first such
    // reload is compared.
    struct Pair {
        Run run;
        Counts counts;
    };
    constexpr int Rounds = 3;
    Pair ours[Rounds], theirs[Rounds];
    for (int round = 0; round < Rounds; ++round) {
        const QString label = QStringLiteral(", reload %1").arg(round + 1);
        ours[round].run = measure(feedProgram, feedArguments, root.toLocal8Bit());
        ours[round].counts = countsOf(servers);
        printRun(qPrintable(QStringLiteral("tarnel-feed") + label), ours[round].run,
                 ours[round].counts);
        theirs[round].run = measure("newsboat", boatArguments, boatDir, boatEnvironment);
        theirs[round].counts = countsOf(servers);
        printRun(qPrintable(QStringLiteral("newsboat") + label), theirs[round].run,
                 theirs[round].counts);
    }

    std::printf("\n");
    const auto compare = [](const char* what, const Pair& a, const Pair& b) {
        const double time = a.run.seconds / b.run.seconds;
        const double memory = double(a.run.peakKiB) / double(b.run.peakKiB);
        std::printf("%s, tarnel-feed / newsboat: time %.2f (goal at most 0.5: %s), "
                    "peak memory %.2f (goal at most 1: %s)\n",
                    what, time, time <= 0.5 ? "met" : "MISSED", memory,
                    memory <= 1.0 ? "met" : "MISSED");
    };
    compare("first refresh (empty store)", ours[0], theirs[0]);
    compare("unchanged feeds (first reload answered 304: ours 2, newsboat's 3)", ours[1],
            theirs[2]);

    // The window, on a data root of its own with an empty store: the heavier first refresh.
    std::printf("\n");
    std::fflush(stdout);
    const QString windowRoot = dir.filePath(QStringLiteral("window"));
    if (!writeRoot(windowRoot, addresses, weather))
        return 1;
    QProcess window;
    window.setProcessChannelMode(QProcess::ForwardedChannels);
    window.start(app.applicationFilePath(), {QStringLiteral("--window-run"), windowRoot});
    window.waitForFinished(-1);

    servers.closeWriteChannel();
    servers.waitForFinished(10000);
    return 0;
}
