#pragma once

#include <QByteArray>
#include <QString>

// Replaces a file's whole content through a temporary file in the same folder and a rename, so
// a crash or a full disk never leaves the old file empty or half written.
class WholeFile {
public:
    // False when the file could not be written; the old file, if any, is then untouched.
    static bool replace(const QString& path, const QByteArray& bytes);
};
