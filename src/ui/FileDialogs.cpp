/*
 * Shows the standard Qt file dialogs. Saving builds its own dialog, so that a suggested name and a
 * default suffix can be set.
 */
#include "ui/FileDialogs.h"

#include <QFileDialog>

QString QtFileDialogs::openFile(QWidget* parent, const QString& title, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, title, QString(), filter);
}

QString QtFileDialogs::saveFile(QWidget* parent, const QString& title, const QString& suggested,
                                const QString& filter, const QString& defaultSuffix)
{
    QFileDialog dialog(parent, title, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.selectFile(suggested);
    // Cancelling, or accepting with no file selected, gives empty text, which the interface's
    // callers read as a cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}
