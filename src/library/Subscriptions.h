#pragma once

#include "library/FeedStore.h"
#include "library/Opml.h"

#include <QDateTime>
#include <QFuture>
#include <QList>

// Subscriptions in and out of the feed folder as OPML. An import saves each feed by the rules
// of the save dialog (the name rules, the clash test that ignores case, exclusive create) and
// never replaces or changes a file that is already there. It takes http and https addresses
// (and feed links, as the web addresses they stand for) and names every outline it leaves out.
// An address saved before the import is left out; inside one document, two names for one
// address both come in, so that an export imported into an empty folder gives the same feeds.
class Subscriptions {
public:
    // An outline left out, and why.
    struct Skipped {
        QString name;
        QString address;
        QString why;
    };
    struct Added {
        QString name;   // the feed's name in the folder
        QString listed; // its name in the document, when it had to be changed
        QString address;
    };
    struct ImportReport {
        QList<Added> added;
        // The address was saved before, under any name, or the outline repeats an earlier one.
        QList<Skipped> alreadySaved;
        QList<Skipped> unusable;
        // Why the import stopped early (a write that failed other than by a clash); empty when
        // every outline was looked at. The outlines after it are left.
        QString stoppedBy;
        qsizetype notReached = 0;
    };
    struct Export {
        QByteArray document;
        qsizetype feeds = 0;
        QList<Skipped> skipped; // feeds that cannot be listed
    };

    explicit Subscriptions(const DataRoot& root);

    // A name made into a valid feed name: each forbidden character becomes "_", spaces around
    // it and trailing dots go, a leading dot becomes "_", a reserved device name gets "_" after
    // it, and it is cut to the length a file name can have. Empty when nothing is left.
    static QString validName(const QString& name);

    // The outlines of the OPML file at path (see Opml::read). Throws OperationFailed when the
    // file cannot be read, is not well-formed or is no OPML document.
    static QList<Opml::Outline> readFile(const QString& path);
    // Reads the OPML file at path and imports its feeds. Throws OperationFailed, having changed
    // nothing, when the file cannot be read, is not well-formed or is no OPML document, or when
    // the feed folder can neither be found nor created.
    ImportReport importFile(const QString& path) const;
    // Imports the feeds of these outlines in their order. Throws OperationFailed, having
    // changed nothing, when the feed folder can neither be found nor created.
    ImportReport importOutlines(const QList<Opml::Outline>& outlines) const;
    // importFile on a thread of Qt's global pool, so that a window's thread stays free; a
    // failure comes as the result's reason.
    static QFuture<Result<ImportReport>> importInBackground(const DataRoot& root,
                                                            const QString& path);

    // The saved feeds in the list's order as an OPML document.
    Export exportFeeds(const QDateTime& created = QDateTime::currentDateTimeUtc()) const;
    // Writes that document to path, replacing it through a temporary file. Throws
    // OperationFailed when it cannot be written; what was at path then stays.
    Export exportToFile(const QString& path) const;

    // What an import did, for people: the counts, then one line per changed name and per
    // outline left out. Each list shows at most maxLines lines (all of them when negative).
    static QString reportText(const ImportReport& report, qsizetype maxLines = -1);
    // The feeds an export left out, one line each; empty when there were none.
    static QString skippedText(const QList<Skipped>& skipped);

private:
    FeedStore m_store;
};
