#include "ui/MessageBoxes.h"

#include <QMessageBox>
#include <QPointer>

MessageBoxes::Answer QtMessageBoxes::show(QWidget* parent, const QString& text,
                                          const QString& title, Icon icon, Buttons buttons)
{
    // The box lives on the heap: its parent may go while the box waits for the answer, and
    // takes the box with it; that counts as No.
    const QPointer<QMessageBox> box = new QMessageBox(
        icon == Icon::Question ? QMessageBox::Question : QMessageBox::Information, title, text,
        buttons == Buttons::YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    if (buttons == Buttons::YesNo)
        box->setDefaultButton(QMessageBox::Yes);
    const int answer = box->exec();
    delete box.data();
    if (buttons == Buttons::Ok)
        return Answer::Ok;
    return answer == QMessageBox::Yes ? Answer::Yes : Answer::No;
}
