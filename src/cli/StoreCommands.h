#pragma once

#include <QCommandLineOption>

class DataRoot;
class DocumentLoader;
class QCommandLineParser;

// The stored items of the saved feeds from the command line: what is unread, marking read,
// listing what the store holds, and fetching a saved feed into the store as the window does.
class StoreCommands {
public:
    // Adds the commands' options to options; --item is the one the address listing has.
    StoreCommands(QCommandLineParser& options, const QCommandLineOption& item);

    bool requested() const;
    int run(const DataRoot& root, DocumentLoader& loader) const;

private:
    int printUnread(const DataRoot& root) const;

    const QCommandLineParser& m_options;
    const QCommandLineOption& m_item;
    QCommandLineOption m_unread;
    QCommandLineOption m_markRead;
    QCommandLineOption m_all;
    QCommandLineOption m_items;
    QCommandLineOption m_feed;
};
