#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TestRoot::TestRoot()
    : m_root(m_dir.path())
{
}

void TestRoot::write(const QString& relative, const QByteArray& bytes) const
{
    const QString p = path(relative);
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

QByteArray TestRoot::read(const QString& relative) const
{
    return readFile(path(relative));
}

bool TestRoot::exists(const QString& relative) const
{
    return QFileInfo::exists(path(relative));
}

void TestRoot::writeFeedFolder(const QStringList& entries) const
{
    QDir().mkpath(m_root.feedFolder());
    for (const QString& entry : entries) {
        if (entry.endsWith(u'/'))
            QDir().mkpath(m_root.feedFolder() + u'/' + entry);
        else
            write(QStringLiteral("RSS/") + entry.section(u'=', 0, 0),
                  entry.section(u'=', 1).toUtf8());
    }
}

QStringList TestRoot::feedFolderState() const
{
    return folderState(m_root.feedFolder());
}

QString testData(const QString& relative)
{
    return qEnvironmentVariable("TARNEL_TEST_DATA") + u'/' + relative;
}

QByteArray fixture(const QString& path)
{
    QFile file(QDir::isAbsolutePath(path) ? path : testData(path));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(file.fileName()));
    return file.readAll();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList folderState(const QString& folder)
{
    QStringList out;
    const QDir dir(folder);
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        out.append(info.isDir()
                       ? info.fileName() + u'/'
                       : info.fileName() + u'=' + QString::fromUtf8(readFile(info.filePath())));
    out.sort();
    return out;
}

QString whereCorpusWasLookedFor()
{
    return qEnvironmentVariable("TARNEL_CORPUS");
}

QString corpusDir()
{
    const QString dir = whereCorpusWasLookedFor();
    return QFileInfo(dir + QStringLiteral("/manifest.tsv")).isFile() ? dir : QString();
}
