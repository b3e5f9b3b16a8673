#pragma once

#include "AddressOpener.h"
#include "DataRoot.h"
#include "MessageBoxes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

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
    // Files whose names are bytes that need not be valid text: `name` is taken as it is.
    void writeRaw(const QString& folder, const QByteArray& name, const QByteArray& bytes) const;
    // The names of the entries of a folder as bytes, sorted bytewise.
    QList<QByteArray> rawNames(const QString& folder) const;

private:
    QTemporaryDir m_dir;
    DataRoot m_root;
};

// Answers message boxes from a script (Yes when it runs out) and records what was shown.
class RecordingMessageBoxes : public MessageBoxes {
public:
    struct Shown {
        QString text;
        QString title;
        Icon icon;
        Buttons buttons;
    };

    Answer show(QWidget* parent, const QString& text, const QString& title, Icon icon,
                Buttons buttons) override;

    QList<Answer> answers; // taken from the front for Yes/No boxes
    Answer defaultAnswer = Answer::No;
    QList<Shown> shown;
};

class RecordingAddressOpener : public AddressOpener {
public:
    void open(QWidget*, const QString& address) override { opened.append(address); }
    QStringList opened;
};

// Paths of the test fixtures and of the shared feed corpus.
QString testData(const QString& relative);
QString corpusDir();
QByteArray readFile(const QString& path);
