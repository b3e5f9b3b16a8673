#pragma once

#include "core/DataRoot.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class QSignalSpy;

// A data root of its own for each test, removed afterwards.
class TestRoot {
public:
    TestRoot();
    ~TestRoot();
    TestRoot(const TestRoot&) = delete;
    TestRoot& operator=(const TestRoot&) = delete;
    const DataRoot& root() const { return m_root; }
    QString path(const QString& relative) const { return m_dir.path() + u'/' + relative; }
    void write(const QString& relative, const QByteArray& bytes) const;
    QByteArray read(const QString& relative) const;
    bool exists(const QString& relative) const;
    // Fills the feed folder: "name=content" makes a file, "name/" a folder.
    void writeFeedFolder(const QStringList& entries) const;
    // folderState() of the feed folder.
    QStringList feedFolderState() const;
    // Files whose names are bytes that need not be valid text: `name` is taken as it is.
    void writeRaw(const QString& folder, const QByteArray& name, const QByteArray& bytes) const;
    // The names of the entries of a folder as bytes, sorted bytewise.
    QList<QByteArray> rawNames(const QString& folder) const;

private:
    QTemporaryDir m_dir;
    DataRoot m_root;
};

// The path of a file in tests/data.
QString testData(const QString& relative);
// The bytes of a fixture the test depends on: a path in tests/data, or an absolute one. The
// test program stops when it is missing.
QByteArray fixture(const QString& path);
// The bytes of a file, or nothing when it cannot be read.
QByteArray readFile(const QString& path);

// The first argument of every signal a spy caught, as text, oldest first.
QStringList firstArguments(const QSignalSpy& spy);

// Every entry of a folder with its content ("name=content", "name/" for a folder), sorted, so
// that a test sees anything lost, added or replaced.
QStringList folderState(const QString& folder);

// The shared feed corpus, or empty text when it is not there; whereCorpusWasLookedFor() says
// where it was looked for.
QString corpusDir();
QString whereCorpusWasLookedFor();

// Skips the test, naming where it looked, when the shared feed corpus is not there.
#define TARNEL_SKIP_WITHOUT_CORPUS()                                                               \
    do {                                                                                           \
        if (corpusDir().isEmpty())                                                                 \
            QSKIP(qPrintable(QStringLiteral("the shared feed corpus is not at %1")                 \
                                 .arg(whereCorpusWasLookedFor())));                                \
    } while (false)
