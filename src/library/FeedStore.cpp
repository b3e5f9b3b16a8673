#include "library/FeedStore.h"

#include "core/TextFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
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

// The length of the valid UTF-8 sequence at the start of `p` (shortest form, no surrogates, at
// most U+10FFFF), or 0 when the first byte starts none.
int utf8SequenceLength(const unsigned char* p, qsizetype available)
{
    const unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0)
            low = 0xA0;
        else if (c == 0xED)
            high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0)
            low = 0x90;
        else if (c == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (available < length || p[1] < low || p[1] > high)
        return 0;
    for (int i = 2; i < length; ++i) {
        if (p[i] < 0x80 || p[i] > 0xBF)
            return 0;
    }
    return length;
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// Calls `onEntry(rawName, dirFd)` for every entry of the folder but "." and "..". False when
// the folder cannot be read.
template <typename OnEntry> bool forEachEntry(const QByteArray& folder, OnEntry onEntry)
{
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.constData()));
    if (!dir)
        return false;
    while (const dirent* entry = ::readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            onEntry(name, ::dirfd(dir.get()));
    }
    return true;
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

FeedStore::Entry FeedStore::Entry::named(const QString& name)
{
    return {name, QFile::encodeName(name)};
}

FeedStore::FeedStore(const DataRoot& root)
    : m_root(root)
{
}

QString FeedStore::displayName(const QByteArray& fileName)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(fileName.constData());
    const qsizetype size = fileName.size();
    QString out;
    qsizetype runStart = 0;
    qsizetype i = 0;
    const auto takeRun = [&](qsizetype end) {
        if (end > runStart)
            out += QString::fromUtf8(fileName.constData() + runStart, end - runStart);
    };
    while (i < size) {
        if (const int length = utf8SequenceLength(bytes + i, size - i)) {
            i += length;
            continue;
        }
        takeRun(i);
        out += QChar(QChar::ReplacementCharacter);
        runStart = ++i;
    }
    takeRun(size);
    return out;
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

Result<void> FeedStore::checkAddress(const QString& address)
{
    if (address.contains(u'\n') || address.contains(u'\r'))
        return failed(QStringLiteral("the address holds a line break"));
    if (trimSpaces(address).toLocal8Bit().size() > MaxAddressBytes)
        return failed(QStringLiteral("the address is longer than 65,535 bytes"));
    return {};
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

QByteArray FeedStore::pathOfListedFile(const Entry& feed) const
{
    // Entries come from the list, so they name entries in the folder; a name that does not
    // could only lead somewhere else.
    const QByteArray& name = feed.fileName;
    if (name.isEmpty() || name == "." || name == ".." || name.contains('/') || name.contains('\0'))
        fail(Kind::Other, QStringLiteral("no such feed: %1").arg(feed.name));
    return QFile::encodeName(folder()) + '/' + name;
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

QList<FeedStore::Entry> FeedStore::entries() const
{
    QList<Entry> found;
    const bool listed =
        forEachEntry(QFile::encodeName(folder()), [&](const QByteArray& name, int dirFd) {
            struct stat info {};
            if (name.startsWith('.') ||
                ::fstatat(dirFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISREG(info.st_mode))
                return;
            found.append({displayName(name), name});
        });
    if (!listed)
        throw OperationFailed(QStringLiteral("%1 is not a folder").arg(folder()));
    std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) {
        if (const int byLetters = QString::compare(a.name, b.name, Qt::CaseInsensitive))
            return byLetters < 0;
        return a.name != b.name ? a.name < b.name : a.fileName < b.fileName;
    });
    return found;
}

QStringList FeedStore::names() const
{
    QStringList names;
    for (const Entry& entry : entries())
        names.append(entry.name);
    return names;
}

FeedStore::Clash FeedStore::clash(const QString& name, const QString& except) const
{
    return except.isEmpty() ? clash(name, Entry{}) : clash(name, Entry::named(except));
}

FeedStore::Clash FeedStore::clash(const QString& name, const Entry& except) const
{
    Clash found;
    forEachEntry(QFile::encodeName(folder()), [&](const QByteArray& entry, int dirFd) {
        if ((!except.fileName.isEmpty() && entry == except.fileName) ||
            QString::compare(displayName(entry), name, Qt::CaseInsensitive) != 0)
            return;
        // A link counts as what it leads to, as it would for anyone opening the name.
        struct stat info {};
        const bool isFile =
            ::fstatat(dirFd, entry.constData(), &info, 0) == 0 && S_ISREG(info.st_mode);
        (isFile ? found.file : found.other) = true;
    });
    return found;
}

QString FeedStore::readAddress(const Entry& feed) const
{
    const QByteArray path = pathOfListedFile(feed);
    const QString shown = QFile::decodeName(path);
    // Opening a pipe or a device put in the feed's place could block or read forever; the
    // second look is at what was actually opened.
    struct stat info {};
    if (::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        fail(Kind::Other, QStringLiteral("%1 is no feed file").arg(shown));
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    QFile file;
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        fail(Kind::Other, QStringLiteral("%1 cannot be read").arg(shown));
    }
    // Room for the longest address a save writes, and its CR LF.
    QByteArray line = file.readLine(MaxAddressBytes + 3);
    if (line.isEmpty())
        fail(Kind::Other, QStringLiteral("%1 cannot be read or is empty").arg(shown));
    if (!line.endsWith('\n') && !file.atEnd())
        fail(Kind::Other,
             QStringLiteral("%1 holds a first line longer than an address can be").arg(shown));
    return addressFromLine(QString::fromLocal8Bit(line));
}

void FeedStore::create(const QString& name, const QString& address) const
{
    const QString path = pathOfNewName(name);
    if (const Result<void> fits = checkAddress(address); !fits)
        fail(Kind::Other, fits.error());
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
namespace {

// The system's error number of one attempt to move from to to, or 0.
int tryMoveWithoutReplacing(const QByteArray& from, const QByteArray& to)
{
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

} // namespace

void FeedStore::moveWithoutReplacing(const QByteArray& from, const QByteArray& to)
{
    if (const int error = tryMoveWithoutReplacing(from, to))
        fail(error == EEXIST ? Kind::AlreadyExists : Kind::Other,
             QStringLiteral("cannot rename %1 to %2: %3")
                 .arg(QFile::decodeName(from), QFile::decodeName(to), errnoText(error)));
}

void FeedStore::rename(const Entry& from, const QString& to) const
{
    const QByteArray oldPath = pathOfListedFile(from);
    const QString newPath = pathOfNewName(to);
    if (clash(to, from).any())
        fail(Kind::AlreadyExists, QStringLiteral("%1 already exists").arg(newPath));
    moveWithoutReplacing(oldPath, QFile::encodeName(newPath));
}

void FeedStore::replaceAddress(const Entry& feed, const QString& address) const
{
    const QByteArray path = pathOfListedFile(feed);
    const QString shown = QFile::decodeName(path);
    struct stat info {};
    if (::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
        ::access(path.constData(), W_OK) != 0 || !(info.st_mode & S_IWUSR))
        fail(Kind::Other, QStringLiteral("%1 is missing or read-only").arg(shown));
    QSaveFile file(shown);
    const QByteArray bytes = TextFiles::crlfLines({trimSpaces(address)});
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        fail(Kind::Other, QStringLiteral("cannot write %1: %2").arg(shown, file.errorString()));
}

void FeedStore::remove(const Entry& feed) const
{
    const QByteArray path = pathOfListedFile(feed);
    struct stat info {};
    // The owner's write bit stands for Windows' read-only attribute; it counts also for root,
    // whom the system would let write anyway.
    if (::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
        ::access(path.constData(), W_OK) != 0 || !(info.st_mode & S_IWUSR))
        fail(Kind::Other,
             QStringLiteral("%1 is missing or read-only").arg(QFile::decodeName(path)));
    if (::unlink(path.constData()) != 0)
        fail(Kind::Other,
             QStringLiteral("cannot delete %1: %2").arg(QFile::decodeName(path), errnoText(errno)));
}
