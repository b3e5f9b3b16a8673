// tarnel-article: reads the whole article of one feed item for tarnel-feed, which stays free of
// the web engine and the graphics libraries it needs.
//
// Standard input: the item as a JSON object (title, link, published, description). Standard
// output: one JSON object, {"page": ...} with the article page, or {"reason": ...} saying why
// there is none. Exit status 0 when the article was read, 2 when it was not, 1 for bad input.

#include "article/ArticleReader.h"
#include "core/DocumentLoader.h"

#include "ProgramInfo.h"

#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxyFactory>

#include <cstdio>
#include <unistd.h>

namespace {

void answer(const QJsonObject& object)
{
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    // The web engine's sandbox refuses to start as root. The page an article is read in runs
    // none of its own scripts and reaches nothing, so the helper goes without the sandbox then.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Nothing is drawn on a screen: without a display, the offscreen platform does.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "qt.webenginecontext=false");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarnel-article"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(ProgramInfo::Version));

    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral(
        "Reads the whole article of one feed item for tarnel-feed --article: the item as a JSON "
        "object on standard input, the article page or the reason as a JSON object on standard "
        "output."));
    options.addHelpOption();
    options.addVersionOption();
    options.process(app);

    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return 1;
    const QJsonObject fields = QJsonDocument::fromJson(input.readAll()).object();
    if (fields.isEmpty()) {
        std::fputs("tarnel-article: give the item as a JSON object on standard input\n", stderr);
        return 1;
    }
    ItemFields item;
    item.title = fields.value(QLatin1StringView("title")).toString();
    item.link = fields.value(QLatin1StringView("link")).toString();
    item.published = fields.value(QLatin1StringView("published")).toString();
    item.description = fields.value(QLatin1StringView("description")).toString();

    QNetworkProxyFactory::setUseSystemConfiguration(true);
    DocumentLoader loader;
    ArticleReader reader(loader);
    ArticleJob* job = reader.start(item);
    QObject::connect(job, &ArticleJob::finished, &app, &QCoreApplication::quit);
    app.exec();
    if (!job->result()) {
        answer({{QStringLiteral("reason"), job->result().error()}});
        return 2;
    }
    answer({{QStringLiteral("page"), QString::fromUtf8(job->page())}});
    return 0;
}
