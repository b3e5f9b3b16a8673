#include "FeedStore.h"

#include "TextFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Kind = FeedStore::Failure::Kind;

[[noreturn]] void fail(Kind kind, const QString& why)
{
    throw FeedStore::Failure(kind, why);
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool isHiddenName(const QString& name)
{
    return name.startsWith(u'.');
}

// Windows gives these names to devices, whatever the letter case and whatever follows the
// first dot; spaces before that dot do not count.
bool isDeviceName(const QString& name)
{
    QStringView base = QStringView(name).left(name.indexOf(u'.'));
    while (base.endsWith(u' '))
        base.chop(1);
    for (const char* device : {"CON", "PRN", "AUX", "NUL"}) {
        if (base.compare(QLatin1StringView(device), Qt::CaseInsensitive) == 0)
            return true;
    }
    if (base.size() != 4 || base[3] < u'1' || base[3] > u'9')
        return false;
    const QStringView stem = base.left(3);
    return stem.compare(QLatin1StringView("COM"), Qt::CaseInsensitive) == 0 ||
           stem.compare(QLatin1StringView("LPT"), Qt::CaseInsensitive) == 0;
}

} // namespace

FeedStore::FeedStore(const DataRoot& root)
    : m_root(root)
{
}

QString FeedStore::trimSpaces(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u' ')
        ++begin;
    while (end > begin && text[end - 1] == u' ')
        --end;
    return text.mid(begin, end - begin);
}

FeedStore::NameCheck FeedStore::checkName(const QString& name)
{
    if (name.isEmpty())
        return NameCheck::Empty;
    if (name == QLatin1StringView(".") || name == QLatin1StringView("..") || isHiddenName(name))
        return NameCheck::Bad;
    // Windows drops a trailing dot or space, so such a name would stand for another file there.
    if (name.endsWith(u'.') || name.endsWith(u' ') || isDeviceName(name))
        return NameCheck::Bad;
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (forbidden.contains(c) || c.category() == QChar::Other_Control)
            return NameCheck::Bad;
        // A lone half of a surrogate pair has no spelling on disk.
        if (c.isHighSurrogate() && (i + 1 == name.size() || !name[i + 1].isLowSurrogate()))
            return NameCheck::Bad;
        if (c.isLowSurrogate() && (i == 0 || !name[i - 1].isHighSurrogate()))
            return NameCheck::Bad;
    }
    if (QFile::encodeName(name).size() > 255)
        return NameCheck::Bad;
    return NameCheck::Valid;
}

QString FeedStore::addressFromLine(const QString& firstLine)
{
    QString address = firstLine;
    address.remove(u'\n');
    address.remove(u'\r');
    return trimSpaces(address);
}

QString FeedStore::pathOfNewName(const QString& name) const
{
    switch (checkName(name)) {
    case NameCheck::Valid:
        break;
    case NameCheck::Empty:
        // The folder itself, as "C:\RSS\" would be: no file to create or rename to.
        fail(Kind::Other, QStringLiteral("no feed name given"));
    case NameCheck::Bad:
        fail(Kind::BadName, QStringLiteral("not a valid feed name: %1").arg(name));
    }
    return m_root.feedFile(name);
}

QString FeedStore::pathOfListedName(const QString& name) const
{
    // Names come from the list, so they are names of entries in the folder; a name that is not
    // could only lead somewhere else.
    if (name.isEmpty() || name == QLatin1StringView(".") || name == QLatin1StringView("..") ||
        name.contains(u'/') || name.contains(QChar(0)))
        fail(Kind::Other, QStringLiteral("no such feed: %1").arg(name));
    return m_root.feedFile(name);
}

void FeedStore::ensureFolder() const
{
    const QFileInfo info(folder());
    if (info.isDir())
        return;
    if (info.exists() || info.isSymLink())
        throw OperationFailed(QStringLiteral("%1 is not a folder").arg(folder()));
    if (!QDir().mkdir(folder()))
        throw OperationFailed(QStringLiteral("cannot create %1").arg(folder()));
}

QStringList FeedStore::names() const
{
    QDir dir(folder());
    if (!dir.exists())
        throw OperationFailed(QStringLiteral("%1 is not a folder").arg(folder()));
    QStringList names = dir.entryList(QDir::Files | QDir::NoSymLinks, QDir::Unsorted);
    names.removeIf(isHiddenName);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int byLetters = QString::compare(a, b, Qt::CaseInsensitive);
        return byLetters != 0 ? byLetters < 0 : a < b;
    });
    return names;
}

FeedStore::Clash FeedStore::clash(const QString& name, const QString& except) const
{
    Clash found;
    const QFileInfoList entries = QDir(folder()).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        if (entry.fileName() == except ||
            QString::compare(entry.fileName(), name, Qt::CaseInsensitive) != 0)
            continue;
        (entry.isFile() ? found.file : found.other) = true;
    }
    return found;
}

QString FeedStore::readAddress(const QString& name) const
{
    const QString path = pathOfListedName(name);
    // Opening a pipe or a device put in the feed's place could block or read forever.
    if (!QFileInfo(path).isFile())
        fail(Kind::Other, QStringLiteral("%1 is no feed file").arg(path));
    const std::optional<QString> line = TextFiles::readFirstLine(path);
    if (!line)
        fail(Kind::Other, QStringLiteral("%1 cannot be read or is empty").arg(path));
    return addressFromLine(*line);
}

void FeedStore::create(const QString& name, const QString& address) const
{
    const QString path = pathOfNewName(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        const QFileInfo there(path);
        if (there.exists() && !there.isDir())
            fail(Kind::AlreadyExists, QStringLiteral("%1 already exists").arg(path));
        fail(Kind::Other, QStringLiteral("cannot create %1: %2").arg(path, file.errorString()));
    }
    const QByteArray bytes = TextFiles::crlfLines({trimSpaces(address)});
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        // The file is the one just created here, so taking it away again loses nothing, and
        // the name is free for the next try.
        QFile::remove(path);
        fail(Kind::Other, QStringLiteral("cannot write %1").arg(path));
    }
}

// Filesystems that do not know RENAME_NOREPLACE get a hard link and an unlink instead, which
// refuses an existing target just the same; where neither works the move fails rather than risk
// a replace.
int FeedStore::moveWithoutReplacing(const QString& fromPath, const QString& toPath)
{
    const QByteArray from = QFile::encodeName(fromPath);
    const QByteArray to = QFile::encodeName(toPath);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    if (::linkat(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), 0) != 0)
        return errno;
    if (::unlink(from.constData()) != 0) {
        const int error = errno;
        // Both names lead to the same file; dropping the new one loses nothing.
        ::unlink(to.constData());
        return error;
    }
    return 0;
}

void FeedStore::rename(const QString& from, const QString& to) const
{
    const QString oldPath = pathOfListedName(from);
    const QString newPath = pathOfNewName(to);
    if (clash(to, from).any())
        fail(Kind::AlreadyExists, QStringLiteral("%1 already exists").arg(newPath));
    if (const int error = moveWithoutReplacing(oldPath, newPath))
        fail(error == EEXIST ? Kind::AlreadyExists : Kind::Other,
             QStringLiteral("cannot rename %1 to %2: %3").arg(oldPath, newPath, errnoText(error)));
}

void FeedStore::remove(const QString& name) const
{
    const QString path = pathOfListedName(name);
    const QFileInfo info(path);
    // The owner's write bit stands for Windows' read-only attribute; it counts also for root,
    // whom the system would let write anyway.
    if (!info.isFile() || !info.isWritable() || !(info.permissions() & QFileDevice::WriteOwner))
        fail(Kind::Other, QStringLiteral("%1 is missing or read-only").arg(path));
    if (::unlink(QFile::encodeName(path).constData()) != 0)
        fail(Kind::Other, QStringLiteral("cannot delete %1: %2").arg(path, errnoText(errno)));
}
