/*
 * Gives each test a temporary data root with helpers that write, read and list its files,
 * including names that are raw bytes, plus lookups for test data, the shared corpus and spy
 * arguments. The destructor empties the root through byte-level directory calls, so files that
 * writeRaw() named with invalid UTF-8 are removed too; QTemporaryDir then removes the emptied
 * folder when m_dir is destroyed.
 */
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Removes a folder's content by the bytes of its names: Qt's own removal reads names as text
// and cannot reach a file whose name is no valid UTF-8.
void removeContent(int dirFd)
{
    // fdopendir takes over dirFd, so the closedir below closes it as well.
    DIR* dir = ::fdopendir(dirFd);
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        // Unlinking is tried first; when it fails, the entry is treated as a folder, emptied, then
        // removed.
        if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0)
            continue;
        // O_DIRECTORY makes the open fail for anything that is not a folder, and such an entry is
        // left in place.
        const int sub = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (sub >= 0) {
            removeContent(sub);
            ::unlinkat(::dirfd(dir), entry->d_name, AT_REMOVEDIR);
        }
    }
    ::closedir(dir);
}

} // namespace

TestRoot::TestRoot()
    : m_root(m_dir.path())
{
}

TestRoot::~TestRoot()
{
    // Runs before QTemporaryDir's own removal, which happens after this body when m_dir is
    // destroyed.
    const int fd = ::open(QFile::encodeName(m_dir.path()).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0)
        removeContent(fd);
}

void TestRoot::write(const QString& relative, const QByteArray& bytes) const
{
    const QString p = path(relative);
    // Missing parent folders are made first: "RSS/a/b.xml" gets RSS/a.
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

void TestRoot::writeRaw(const QString& folder, const QByteArray& name,
                        const QByteArray& bytes) const
{
    QDir().mkpath(path(folder));
    // The name is joined as bytes and never passes through QString, so the file system gets it
    // unchanged.
    const QByteArray file = QFile::encodeName(path(folder)) + '/' + name;
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    // A short write only warns; the test then finds the shorter file.
    if (::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size())
        qWarning("short write to a test file");
    ::close(fd);
}

QList<QByteArray> TestRoot::rawNames(const QString& folder) const
{
    QList<QByteArray> names;
    if (DIR* dir = ::opendir(QFile::encodeName(path(folder)).constData())) {
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names.append(name);
        }
        ::closedir(dir);
    }
    // readdir gives no set order, so sorting gives tests a stable one.
    std::sort(names.begin(), names.end());
    return names;
}

void TestRoot::writeFeedFolder(const QStringList& entries) const
{
    QDir().mkpath(m_root.feedFolder());
    for (const QString& entry : entries) {
        // "sub/" makes a folder; "a.xml=<x/>" writes "<x/>" to RSS/a.xml. Only the first '='
        // splits, so the content may hold more.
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
    // A relative path is looked up under the folder named by TARNEL_TEST_DATA.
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
    // Hidden and system entries count too; subfolders appear by name only and are not entered.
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
    // The corpus counts as present only when its manifest.tsv is a file.
    return QFileInfo(dir + QStringLiteral("/manifest.tsv")).isFile() ? dir : QString();
}

QStringList firstArguments(const QSignalSpy& spy)
{
    QStringList out;
    // Each caught signal must have at least one argument.
    for (const QList<QVariant>& signal : spy)
        out.append(signal.first().toString());
    return out;
}
