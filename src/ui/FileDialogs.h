#pragma once

#include <QString>

class QWidget;

// The standard dialogs that ask for a file to open or to save to. A seam, so tests can answer
// them.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // The file chosen, or empty text when the user cancelled. filter is in Qt's form
    // ("OPML files (*.opml)").
    virtual QString openFile(QWidget* parent, const QString& title, const QString& filter) = 0;
    // Where to save, or empty text when the user cancelled; suggested is the name offered first,
    // and a name typed without extension gets defaultSuffix.
    virtual QString saveFile(QWidget* parent, const QString& title, const QString& suggested,
                             const QString& filter, const QString& defaultSuffix) = 0;
};

class QtFileDialogs : public FileDialogs {
public:
    QString openFile(QWidget* parent, const QString& title, const QString& filter) override;
    QString saveFile(QWidget* parent, const QString& title, const QString& suggested,
                     const QString& filter, const QString& defaultSuffix) override;
};
