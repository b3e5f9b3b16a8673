// A writer to be killed: merges copy after copy of one feed into the store of a data root,
// each copy ten items of its own, and says after each that it is in. The test that starts it
// kills it at a moment of its choosing and reads what is left.

#include "core/DataRoot.h"
#include "store/ItemStore.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 1;
    const DataRoot root(args[1]);
    const int merges = args[2].toInt();
    ItemStore store(root);
    StoreSettings keepAll;
    keepAll.keepItems = 1000000;
    const QString filler(2000, u'x');
    for (int copy = 0; copy < merges; ++copy) {
        QList<ItemRecord> records;
        for (int i = 0; i < 10; ++i) {
            ItemRecord r;
            r.key = QStringLiteral("%1-%2").arg(copy).arg(i);
            r.title = r.headline = r.key;
            r.link = QStringLiteral("http://example.org/") + r.key;
            r.description = filler.toUtf8();
            r.published = QStringLiteral("No Information");
            r.contentHash = r.computeContentHash();
            records.append(r);
        }
        store.merge(QStringLiteral("http://example.org/feed.xml"), QStringLiteral("Feed"), records,
                    keepAll);
        std::printf("%d\n", copy);
        std::fflush(stdout);
    }
    return 0;
}
