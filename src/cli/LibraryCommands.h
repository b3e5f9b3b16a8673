#pragma once

#include "library/FeedStore.h"

#include <QCommandLineOption>

class DataRoot;
class FeedLibrary;
class QCommandLineParser;

// The saved feeds from the command line: listing, saving, renaming and deleting them, and
// importing and exporting OPML, by the rules of the reader's dialogs and with their words.
class LibraryCommands {
public:
    // Exit status of a command the library refused: a bad or blank name, a name taken, a feed
    // that is missing or read-only, a file that cannot be written.
    static constexpr int ExitRefused = 3;

    // Adds the commands' options to options.
    explicit LibraryCommands(QCommandLineParser& options);

    // Whether the command line names one of these commands.
    bool requested() const;
    // Runs it on the saved feeds of root and returns the exit status.
    int run(const DataRoot& root) const;

    // The saved feed a typed name means: the feed of that name, or else the one feed whose name
    // differs only in letter case, as Windows would find it. Only listed feeds count, so no
    // other file or folder can be reached this way. Names on disk that are no valid text can
    // show alike ("a\uFFFDb" for two of them): a name that shows for more than one feed means
    // none. Throws FeedStore::Failure.
    static FeedStore::Entry listedFeed(const FeedLibrary& library, const DataRoot& root,
                                       const QString& typed);
    // The saved feeds, none when there is no feed folder.
    static QList<FeedStore::Entry> savedFeeds(const FeedLibrary& library, const DataRoot& root);
    // A refusal on stderr, in the words the dialogs use for it where they have some; returns
    // ExitRefused.
    static int refuse(const OperationFailed& failure);

private:
    const QCommandLineParser& m_options;
    QCommandLineOption m_saved;
    QCommandLineOption m_save;
    QCommandLineOption m_rename;
    QCommandLineOption m_delete;
    QCommandLineOption m_import;
    QCommandLineOption m_export;
};
