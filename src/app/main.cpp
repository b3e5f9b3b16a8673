#include "app/MainWindow.h"
#include "core/DataRoot.h"
#include "core/DocumentLoader.h"
#include "ui/AddressOpener.h"
#include "ui/MessageBoxes.h"
#include "ui/ProgramIdentity.h"

#include "ProgramInfo.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QNetworkProxyFactory>

#include <cstdio>
#include <unistd.h>

int main(int argc, char* argv[])
{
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

    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Tarnel RSS, a small RSS news reader."));
    options.addHelpOption();
    options.addVersionOption();
    const QCommandLineOption rootOption(
        QStringLiteral("root"),
        QStringLiteral("Keep saved feeds, pages and settings in DIR (default %1).")
            .arg(DataRoot::defaultRootDir()),
        QStringLiteral("DIR"));
    options.addOption(rootOption);
    options.process(app);

    QNetworkProxyFactory::setUseSystemConfiguration(true);
    DocumentLoader loader;
    QtMessageBoxes messages;
    DesktopAddressOpener opener;
    const DataRoot root = DataRoot::orDefault(options.value(rootOption));

    MainWindow window(AppContext{root, loader, messages, opener, {}});
    window.show();
    return app.exec();
}
