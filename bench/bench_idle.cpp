// What the reader's window costs while it does nothing but scroll its ticker, beside a bare Qt
// window with a web view doing nothing at all, measured in the same run.
//
//   bench_idle            starts both, lets them settle, then reads the CPU time each takes
//                         (with the web engine's helper processes) over the same 10 s, and
//                         prints the share of one core
//   bench_idle --bare     the bare window: a QWidget with a QWebEngineView, nothing else
//
// The reader gets a data root of its own whose weather comes from a saved answer on disk, so
// the ticker has its forecast to scroll and no fetch is outstanding. QT_QPA_PLATFORM chooses the
// display (offscreen unless set; under Xvfb, set it to xcb).
//
// Goal: the idle reader costs at most 3 % of one core.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <cstdio>
#include <unistd.h>

namespace {

constexpr int SettleMs = 4000;
constexpr int MeasureMs = 10000;

// User and system time, in clock ticks, of a process and of every process below it.
qint64 treeTicks(qint64 pid)
{
    qint64 total = 0;
    const QStringList all = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : all) {
        bool isPid = false;
        const qint64 candidate = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        // Walk up from candidate; count it when pid is on the way.
        qint64 at = candidate;
        bool below = false;
        qint64 ticks = 0;
        for (int depth = 0; at > 1 && depth < 16; ++depth) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(at));
            if (!stat.open(QIODevice::ReadOnly))
                break;
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() < 13)
                break;
            if (at == candidate)
                ticks = fields[11].toLongLong() + fields[12].toLongLong();
            if (at == pid) {
                below = true;
                break;
            }
            at = fields[1].toLongLong();
        }
        if (below)
            total += ticks;
    }
    return total;
}

int bareWindow(QApplication& app)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new QWebEngineView(&window);
    layout->addWidget(view);
    view->setUrl(QUrl(QStringLiteral("about:blank")));
    window.resize(553, 449);
    window.show();
    return app.exec();
}

QByteArray weatherAnswer()
{
    return "<rss version=\"2.0\"><channel><title>Weather</title><item>"
           "<title>Local weather: Bench Town, ST at 9:50 am</title>"
           "<link>http://weather.example/</link><pubDate>Mon, 01 Jan 2024 9:50 am EST</pubDate>"
           "<description>&lt;img src=\"sky.gif\"/&gt;&lt;br /&gt;Light Rain,  48 F&lt;BR /&gt;"
           "&lt;BR /&gt;&lt;b&gt;Forecast:&lt;/b&gt;&lt;BR /&gt;Mon - Showers. High: 55 Low: "
           "41&lt;br /&gt;Tue - Windy. High: 50 Low: 38&lt;br /&gt;&lt;br /&gt;&lt;a "
           "href=\"http://weather.example/\"&gt;Full Forecast&lt;/a&gt;</description>"
           "</item></channel></rss>";
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--bare")))
        return bareWindow(app);

    QTemporaryDir root;
    QDir().mkpath(root.filePath(QStringLiteral("service")));
    QFile answer(root.filePath(QStringLiteral("service/forecastrss?p=10001")));
    if (!answer.open(QIODevice::WriteOnly) || answer.write(weatherAnswer()) < 0)
        return 1;
    answer.close();
    QFile settings(root.filePath(QStringLiteral("tarnel-rss.conf")));
    if (!settings.open(QIODevice::WriteOnly))
        return 1;
    settings.write("[weather]\nservice=" + root.filePath(QStringLiteral("service")).toUtf8() +
                   "\n");
    settings.close();

    QProcess reader;
    QProcess bare;
    reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    bare.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    reader.start(QStringLiteral(TARNEL_RSS), {QStringLiteral("--root"), root.path()});
    bare.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--bare")});
    if (!reader.waitForStarted() || !bare.waitForStarted())
        return 1;
    QThread::msleep(SettleMs);

    const qint64 readerBefore = treeTicks(reader.processId());
    const qint64 bareBefore = treeTicks(bare.processId());
    QElapsedTimer clock;
    clock.start();
    QThread::msleep(MeasureMs);
    const double seconds = double(clock.elapsed()) / 1000.0;
    const double ticksPerSecond = double(sysconf(_SC_CLK_TCK));
    const double readerShare =
        double(treeTicks(reader.processId()) - readerBefore) / ticksPerSecond / seconds * 100.0;
    const double bareShare =
        double(treeTicks(bare.processId()) - bareBefore) / ticksPerSecond / seconds * 100.0;

    std::printf("%-28s %8s\n", "idle window, over 10 s", "% of a core");
    std::printf("%-28s %8.1f\n", "tarnel-rss (ticker running)", readerShare);
    std::printf("%-28s %8.1f\n", "bare Qt window + web view", bareShare);
    std::printf("%-28s %8.1f\n", "difference", readerShare - bareShare);

    for (QProcess* p : {&reader, &bare}) {
        p->terminate();
        if (!p->waitForFinished(5000))
            p->kill();
    }
    return 0;
}
