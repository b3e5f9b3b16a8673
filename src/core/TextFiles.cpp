/*
 * Writes and reads the reader's CR LF text files: crlfLines builds the bytes, replaceFile writes
 * them through QSaveFile, and readFirstLine reads one line back.
 */
#include "core/TextFiles.h"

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

Result<void> replaceFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    // A short write fails too, and commit() runs only after a full write.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return failed(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    return {};
}

Result<QString> readFirstLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    Result<QString> line = readFirstLine(file);
    if (!line)
        return failed(QStringLiteral("%1 is empty").arg(path));
    return line;
}

Result<QString> readFirstLine(QIODevice& file)
{
    // A feed address is short; a first line longer than this is no address anyway.
    QByteArray line = file.readLine(64 * 1024);
    // Only an empty device fails here: a first line of just "\n" comes back as an empty string.
    if (line.isEmpty())
        return failed(QStringLiteral("the file holds no line"));
    // LF is chopped before CR, so both "a\r\n" and "a\n" give "a".
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromLocal8Bit(line);
}

} // namespace TextFiles
