/*
 * Derives each file's path from one root folder, which is made absolute and cleaned once at
 * construction. The names under it are fixed, and only ensureRoot() touches the disk.
 */
#include "core/DataRoot.h"

#include <QDir>
#include <QStandardPaths>

DataRoot::DataRoot(QString rootDir)
    : m_root(QDir::cleanPath(QDir(rootDir).absolutePath()))
{
}

QString DataRoot::defaultRootDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/tarnel-rss");
}

DataRoot DataRoot::orDefault(const QString& rootDir)
{
    // An empty string selects the default folder.
    return DataRoot(rootDir.isEmpty() ? defaultRootDir() : rootDir);
}

QString DataRoot::feedFolder() const
{
    return m_root + QStringLiteral("/RSS");
}

QString DataRoot::pageFolder() const
{
    return m_root + QStringLiteral("/HTML");
}

QString DataRoot::welcomePage() const
{
    return pageFolder() + QStringLiteral("/OstraneRSS.html");
}

QString DataRoot::itemPage() const
{
    return pageFolder() + QStringLiteral("/OstraneFeeds.html");
}

QString DataRoot::weatherPage() const
{
    return m_root + QStringLiteral("/VelmoraFeeds.html");
}

QString DataRoot::locationCodeFile() const
{
    return m_root + QStringLiteral("/Bar.ini");
}

QString DataRoot::settingsFile() const
{
    return m_root + QStringLiteral("/tarnel-rss.conf");
}

QString DataRoot::itemStoreFile() const
{
    return m_root + QStringLiteral("/items.sqlite");
}

QString DataRoot::feedFile(const QString& name) const
{
    // The name is appended as given, with no check.
    return feedFolder() + u'/' + name;
}

Result<void> DataRoot::ensureRoot() const
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(m_root))
        return failed(QStringLiteral("cannot create the data folder %1").arg(m_root));
    return {};
}
