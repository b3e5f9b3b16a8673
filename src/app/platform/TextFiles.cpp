/*
 * Small file helpers. Lines are joined with CRLF in the local 8-bit encoding. A whole file is
 * replaced through QSaveFile, so a failed write leaves the old file in place. A file's first line
 * is read without its line ending.
 */
#include "TextFiles.h"

#include "Failure.h"

#include <QFile>
#include <QSaveFile>

namespace TextFiles {

QByteArray crlfLines(const QStringList& lines)
{
    QByteArray out;
    for (const QString& line : lines) {
        out += line.toLocal8Bit();
        out += "\r\n";
    }
    return out;
}

void replaceFile(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file, and only commit() puts it in place; a short write or a
    // failed commit throws with the path and the reason.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw OperationFailed(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw OperationFailed(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
}

// Same as replaceFile, but a failure comes back as false instead of an exception.
bool tryReplaceFile(const QString& path, const QByteArray& bytes)
{
    try {
        replaceFile(path, bytes);
        return true;
    } catch (const OperationFailed&) {
        return false;
    }
}

std::optional<QString> readFirstLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return readFirstLine(file);
}

std::optional<QString> readFirstLine(QIODevice& file)
{
    // A feed address is short; a first line longer than this is no address anyway.
    QByteArray line = file.readLine(64 * 1024);
    // An empty file or a read error gives no line; a lone "\n" gives an empty string, not nullopt.
    if (line.isEmpty())
        return std::nullopt;
    // '\n' is chopped first, then '\r', so both LF and CRLF endings go.
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromLocal8Bit(line);
}

} // namespace TextFiles
