// tarnel-feed: the reader's feed loading without a window, for scripts and for checking a feed.

#include "cli/ArticleCommand.h"
#include "cli/LibraryCommands.h"
#include "cli/RefreshCommands.h"
#include "cli/StoreCommands.h"
#include "cli/WeatherCommands.h"
#include "core/DataRoot.h"
#include "core/DocumentLoader.h"
#include "core/XmlDocument.h"
#include "reader/FeedDocument.h"
#include "reader/FeedItems.h"
#include "reader/ItemPages.h"
#include "weather/WeatherModel.h"
#include "weather/WeatherSource.h"

#include "ProgramInfo.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkProxyFactory>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int ExitUsage = 1;
// Also used for --weather when the answer cannot be loaded.
constexpr int ExitNothingRead = 2; // a failed fetch, or no feed in what it brought

// Writes the bytes to stdout unchanged, with no line end added.
void out(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

// The message goes to stderr with the program prefix, and code is returned unchanged as the exit
// status.
int fail(int code, const QString& message)
{
    std::fprintf(stderr, "tarnel-feed: %s\n", qPrintable(message));
    return code;
}

// A weather answer fetched beforehand, whatever the code.
class LoadedWeatherSource : public WeatherSource {
public:
    explicit LoadedWeatherSource(XmlDocument document)
        : m_document(std::move(document))
    {
    }
    // The address and the cancel flag are ignored; every call returns a copy of the same document.
    Result<XmlDocument> fetch(const QString&, const std::atomic_bool&) override
    {
        return m_document;
    }

private:
    XmlDocument m_document;
};

// Reads a weather answer as start-up does and prints what the panel then shows.
int printWeatherPanel(const QString& address, DocumentLoader& loader)
{
    // The answer is loaded with the same repairing XML read as any other document, before the
    // panel sees it.
    Result<XmlDocument> document = XmlDocument::loadRepairing(address, loader);
    if (!document)
        return fail(ExitNothingRead,
                    QStringLiteral("cannot load %1: %2").arg(address, document.error()));
    // The panel writes its page as it goes; here that goes to a folder thrown away afterwards,
    // never to the reader's own files.
    QTemporaryDir scratch;
    // The weather model writes under this root. The temporary folder is removed when scratch goes
    // out of scope at the end of the function.
    const DataRoot root(scratch.path());
    LoadedWeatherSource source(std::move(document).value());
    WeatherModel weather(root, source);
    QEventLoop refresh;
    // The loop ends on the model's refreshed signal, so captions are read only after one refresh
    // has finished.
    QObject::connect(&weather, &WeatherModel::refreshed, &refresh, &QEventLoop::quit);
    weather.refreshWeather();
    refresh.exec();
    const WeatherCaptions& c = weather.captions();
    // With no ticker colour set, "default" is printed.
    const QString colour = c.tickerColour ? WeatherDescriptionReader::colourText(*c.tickerColour)
                                          : QStringLiteral("default");
    QString text;
    // Six lines in a fixed order; the no-data icon prints an empty value instead of its number.
    for (const auto& [name, value] :
         {std::pair{"city", c.city}, std::pair{"temperature", c.temperature},
          std::pair{"conditions", c.conditions}, std::pair{"forecast", c.forecast},
          std::pair{"icon", c.icon == WeatherDescriptionReader::NoDataIcon
                                ? QString()
                                : QString::number(c.icon)},
          std::pair{"colour", colour}})
        text += QLatin1StringView(name) + u'\t' + value + u'\n';
    out(text.toUtf8());
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    // The application object comes first, because the parser's process() and the event loops used
    // by the commands need it.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarnel-feed"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(ProgramInfo::Version));

    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral(
        "Loads a feed (RSS, RDF or Atom, or the feed a web page links to) as Tarnel RSS does and "
        "prints its headlines, one per line, as the headline list shows them.\nExit status: 0 "
        "done, 1 bad arguments, 2 nothing could be read (the fetch failed, or the answer is no "
        "feed), 3 a saved-feed command was refused, or the item store could not be read or "
        "written."));
    options.addHelpOption();
    options.addVersionOption();
    options.addPositionalArgument(QStringLiteral("ADDRESS"),
                                  QStringLiteral("http or https address, file: URL or local path"));
    const QCommandLineOption itemOption(
        QStringLiteral("item"),
        QStringLiteral("Print the item page of headline N (counted from 0) instead."),
        QStringLiteral("N"));
    options.addOption(itemOption);
    const QCommandLineOption weatherOption(
        QStringLiteral("weather"),
        QStringLiteral("Read a weather answer from ADDRESS as the weather panel does at start-up "
                       "and print what the panel shows, one name<TAB>value line each."),
        QStringLiteral("ADDRESS"));
    options.addOption(weatherOption);
    const WeatherSourceCommand weatherSource;
    weatherSource.addOptions(options);
    const ArticleCommand article;
    article.addOptions(options);
    const QCommandLineOption rootOption(
        QStringLiteral("root"),
        QStringLiteral("The reader's data root, for its settings and saved feeds (default %1).")
            .arg(DataRoot::defaultRootDir()),
        QStringLiteral("DIR"));
    options.addOption(rootOption);
    // Each command object adds its options in its constructor, and every option must be on the
    // parser before process() runs.
    const LibraryCommands library(options);
    const StoreCommands store(options, itemOption);
    const RefreshCommands refresh(options);
    // process() handles --help and --version, and stops on an unknown option, before any command
    // runs.
    options.process(app);
    // Commands are tried in this order: library, refresh, store, weather, weather source, article,
    // and last the plain ADDRESS. When options from several of them are given, the first in this
    // order wins.
    if (library.requested())
        return library.run(DataRoot::orDefault(options.value(rootOption)));

    // From here on, every network fetch uses the system's proxy settings.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    if (refresh.requested())
        return refresh.run(DataRoot::orDefault(options.value(rootOption)));
    // One loader is shared by every command that fetches.
    DocumentLoader loader;
    if (store.requested())
        return store.run(DataRoot::orDefault(options.value(rootOption)), loader);
    if (options.isSet(weatherOption))
        return printWeatherPanel(options.value(weatherOption), loader);
    if (weatherSource.isWanted(options))
        return weatherSource.run(options, DataRoot::orDefault(options.value(rootOption)), loader);
    if (article.isWanted(options))
        return article.run(options, DataRoot::orDefault(options.value(rootOption)), loader);

    const QStringList args = options.positionalArguments();
    if (args.size() != 1)
        return fail(ExitUsage, QStringLiteral("give exactly one ADDRESS (see --help)"));
    const QString address = args.first();

    // -1 means no --item was given, so the headlines are listed.
    int itemIndex = -1;
    if (options.isSet(itemOption)) {
        bool ok = false;
        itemIndex = options.value(itemOption).toInt(&ok);
        if (!ok || itemIndex < 0)
            return fail(ExitUsage, QStringLiteral("--item takes a whole number from 0"));
    }

    const Result<FeedDocument> feed = FeedDocument::load(address, loader);
    if (!feed)
        return fail(ExitNothingRead,
                    QStringLiteral("cannot load %1: %2").arg(address, feed.error()));
    if (!feed->repairReason().isEmpty())
        std::fprintf(stderr, "repaired: %s\n", qPrintable(feed->repairReason()));

    // The items keep the feed's own order, so N counts from 0 in the order of the listing.
    const QList<ItemRecord>& items = feed->records();
    if (itemIndex < 0) {
        QByteArray listing;
        for (const ItemRecord& item : items)
            listing += item.headlineEntry().toUtf8() + '\n';
        out(listing);
        return 0;
    }
    // With 5 headlines, --item 5 is a usage error; indexes 0 to 4 print a page.
    if (itemIndex >= items.size())
        return fail(ExitUsage, QStringLiteral("the feed has %1 headlines; there is no headline %2")
                                   .arg(items.size())
                                   .arg(itemIndex));
    out(ItemPages::itemPage(items[itemIndex]));
    return 0;
}
