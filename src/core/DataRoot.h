#pragma once

#include "core/Failure.h"

#include <QString>

// The one place that knows where the reader keeps its files. Everything lives under one data
// root folder (by default $XDG_DATA_HOME/tarnel-rss; `--root DIR` picks another):
//   RSS/                 saved feeds, one file each
//   HTML/OstraneRSS.html the welcome page
//   HTML/OstraneFeeds.html the page of the item shown
//   VelmoraFeeds.html    the page of the weather item
//   Bar.ini              the location code of the weather panel
//   tarnel-rss.conf      the program's own settings
//   items.sqlite         the items of the saved feeds and what has been read
class DataRoot {
public:
    explicit DataRoot(QString rootDir);

    static QString defaultRootDir();
    // The folder given, or the default one when none is.
    static DataRoot orDefault(const QString& rootDir);

    const QString& root() const { return m_root; }
    QString feedFolder() const;
    QString pageFolder() const;
    QString welcomePage() const;
    QString itemPage() const;
    QString weatherPage() const;
    QString locationCodeFile() const;
    QString settingsFile() const;
    QString itemStoreFile() const;
    // The path of a saved feed; the name must already be a checked feed name.
    QString feedFile(const QString& name) const;

    // Creates the root folder (with its parents) when missing.
    Result<void> ensureRoot() const;

private:
    QString m_root;
};
