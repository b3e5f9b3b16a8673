#pragma once

#include "core/Failure.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

// Text files of the reader: 8-bit text in the locale's encoding, no byte-order mark, every line
// ended by CR LF.
namespace TextFiles {

QByteArray crlfLines(const QStringList& lines);

// Replaces the whole file through a temporary file and a rename, so a failed write leaves the
// old content in place.
Result<void> replaceFile(const QString& path, const QByteArray& bytes);

// The first line of a file (the text before the first LF or CR LF); a failure when the file
// cannot be read or holds no line at all.
Result<QString> readFirstLine(const QString& path);
// The same for a file already open for reading.
Result<QString> readFirstLine(QIODevice& file);

} // namespace TextFiles
