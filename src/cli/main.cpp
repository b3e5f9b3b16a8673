// tarnel-feed: the reader's feed loading without a window, for scripts and for checking a feed.

#include "DocumentLoader.h"
#include "FeedItems.h"
#include "ItemPages.h"
#include "XmlDocument.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QNetworkProxyFactory>

#include <cstdio>

namespace {

constexpr int ExitUsage = 1;
constexpr int ExitFetchFailed = 2;

void out(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

int fail(int code, const QString& message)
{
    std::fprintf(stderr, "tarnel-feed: %s\n", qPrintable(message));
    return code;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarnel-feed"));

    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral(
        "Loads an RSS feed as Tarnel RSS does and prints its headlines, one per line, as the "
        "headline list shows them.\nExit status: 0 done, 1 bad arguments, 2 the feed could not be "
        "fetched or is not well-formed XML."));
    options.addHelpOption();
    options.addPositionalArgument(QStringLiteral("ADDRESS"),
                                  QStringLiteral("http or https address, file: URL or local path"));
    const QCommandLineOption itemOption(
        QStringLiteral("item"),
        QStringLiteral("Print the item page of headline N (counted from 0) instead."),
        QStringLiteral("N"));
    options.addOption(itemOption);
    options.process(app);

    const QStringList args = options.positionalArguments();
    if (args.size() != 1)
        return fail(ExitUsage, QStringLiteral("give exactly one ADDRESS (see --help)"));
    const QString address = args.first();

    int itemIndex = -1;
    if (options.isSet(itemOption)) {
        bool ok = false;
        itemIndex = options.value(itemOption).toInt(&ok);
        if (!ok || itemIndex < 0)
            return fail(ExitUsage, QStringLiteral("--item takes a whole number from 0"));
    }

    QNetworkProxyFactory::setUseSystemConfiguration(true);
    DocumentLoader loader;
    XmlDocument document;
    if (!document.load(address, loader))
        return fail(ExitFetchFailed,
                    QStringLiteral("cannot load %1: %2").arg(address, document.lastError()));

    const XmlNodeList items = FeedItems::items(document);
    if (itemIndex < 0) {
        QByteArray listing;
        for (const XmlNode& item : items)
            listing += FeedItems::headlineEntry(item).toUtf8() + '\n';
        out(listing);
        return 0;
    }
    if (itemIndex >= items.size())
        return fail(ExitUsage, QStringLiteral("the feed has %1 headlines; there is no headline %2")
                                   .arg(items.size())
                                   .arg(itemIndex));
    out(ItemPages::itemPage(FeedItems::fieldsOf(items[itemIndex])));
    return 0;
}
