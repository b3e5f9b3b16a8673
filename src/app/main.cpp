#include "app/MainWindow.h"
#include "core/AddressHandOver.h"
#include "core/DataRoot.h"
#include "core/DocumentLoader.h"
#include "core/FeedAddress.h"
#include "core/Logging.h"
#include "ui/AddressOpener.h"
#include "ui/MessageBoxes.h"
#include "ui/ProgramIdentity.h"

#include "ProgramInfo.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QIcon>
#include <QNetworkProxyFactory>

#include <cstdio>
#include <unistd.h>

namespace {

// The options, described once for both ways of starting; returns the data root's option.
QCommandLineOption describeOptions(QCommandLineParser& options)
{
    options.setApplicationDescription(QStringLiteral("Tarnel RSS, a small RSS news reader."));
    options.addHelpOption();
    options.addVersionOption();
    const QCommandLineOption rootOption(
        QStringLiteral("root"),
        QStringLiteral("Keep saved feeds, pages and settings in DIR (default %1).")
            .arg(DataRoot::defaultRootDir()),
        QStringLiteral("DIR"));
    options.addOption(rootOption);
    options.addPositionalArgument(
        QStringLiteral("ADDRESS"),
        QStringLiteral("Load this feed after start-up: an http or https address, a feed: link or "
                       "a local file. A reader already running for the same data root loads it "
                       "instead."),
        QStringLiteral("[ADDRESS]"));
    return rootOption;
}

// Whether the command line asks for help or the version, before any "--".
bool asksOnlyForText(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArrayView arg(argv[i]);
        if (arg == "--")
            return false;
        if (arg == "-h" || arg == "--help" || arg == "-?" || arg == "--help-all" || arg == "-v" ||
            arg == "--version")
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    QCommandLineParser options;
    const QCommandLineOption rootOption = describeOptions(options);
    // Help and the version are text for a terminal: they need no display, so no window system
    // is asked for them. (Other options wait for the window system, which takes its own, such as
    // -platform, out of the command line first.)
    if (asksOnlyForText(argc, argv)) {
        QCoreApplication text(argc, argv);
        setProgramName();
        options.process(text);
        return 0;
    }

    // The web view's sandbox refuses to start as root. Pages here run no script, so the
    // reader turns the sandbox off for itself in that case, and says so.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        std::fputs("tarnel-rss: running as root, so the web view's sandbox is off "
                   "(pages run no scripts)\n",
                   stderr);
    }
    // The web view draws through Qt Quick. With Quick's software renderer the window stays an
    // ordinary one; with the GPU renderer, the whole window is composed through the graphics
    // stack for every change anywhere in it, and the forecast ticker changes sixty times a
    // second. Pages here are simple, and software draws them well. QT_QUICK_BACKEND still rules.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    setProgramIdentity();
    options.process(app);

    const QStringList arguments = options.positionalArguments();
    if (arguments.size() > 1) {
        std::fputs("tarnel-rss: give at most one ADDRESS\n", stderr);
        return 1;
    }
    QString address;
    if (!arguments.isEmpty()) {
        const std::optional<QString> resolved =
            FeedAddress::fromArgument(arguments.first(), QDir::currentPath());
        if (!resolved) {
            std::fprintf(stderr,
                         "tarnel-rss: cannot load %s: not an http or https address, a feed link "
                         "to one, or a local file\n",
                         qPrintable(arguments.first()));
            return 1;
        }
        address = *resolved;
    }

    QNetworkProxyFactory::setUseSystemConfiguration(true);
    DocumentLoader loader;
    QtMessageBoxes messages;
    DesktopAddressOpener opener;
    const DataRoot root = DataRoot::orDefault(options.value(rootOption));

    // A later start with an address hands it to the reader that runs for the same data root,
    // and ends.
    const QString serverName = AddressHandOver::serverName(root.root());
    if (!address.isEmpty() && AddressHandOver::handOver(serverName, address))
        return 0;
    AddressHandOver handOver(serverName);
    if (const Result<void> listening = handOver.listen(); !listening)
        qCInfo(lcApp, "%s", qPrintable(listening.error()));

    MainWindow window(AppContext{root, loader, messages, opener, {}}, address);
    QObject::connect(&handOver, &AddressHandOver::addressReceived, &window,
                     [&window](const QString& received) {
                         window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
                         window.show();
                         window.raise();
                         window.activateWindow();
                         window.openAddress(received);
                     });
    handOver.startDelivering();
    window.show();
    return app.exec();
}
