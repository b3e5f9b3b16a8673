#pragma once

#include <QCommandLineOption>

class DataRoot;
class DocumentLoader;
class QCommandLineParser;

// tarnel-feed --article NAME INDEX: the whole article of item INDEX of the saved feed NAME, as
// the item view shows it. The web engine that reads it runs in a helper program (tarnel-article),
// so tarnel-feed itself links no graphics library.
class ArticleCommand {
public:
    ArticleCommand();

    void addOptions(QCommandLineParser& options) const;
    bool isWanted(const QCommandLineParser& options) const;
    // The exit status: 0 printed, 1 bad arguments, 2 no article (the feed or the page could not
    // be read, or the page holds no article), 3 no saved feed of that name.
    int run(const QCommandLineParser& options, const DataRoot& root, DocumentLoader& loader) const;

private:
    QCommandLineOption m_article;
};
