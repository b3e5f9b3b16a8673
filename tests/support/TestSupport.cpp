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

MessageBoxes::Answer RecordingMessageBoxes::show(QWidget*, const QString& text,
                                                 const QString& title, Icon icon, Buttons buttons)
{
    shown.append({text, title, icon, buttons});
    if (buttons == Buttons::Ok)
        return Answer::Ok;
    return answers.isEmpty() ? defaultAnswer : answers.takeFirst();
}

QString testData(const QString& relative)
{
    return qEnvironmentVariable("TARNEL_TEST_DATA") + u'/' + relative;
}

QString corpusDir()
{
    return qEnvironmentVariable("TARNEL_CORPUS");
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
