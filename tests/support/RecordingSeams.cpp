/*
 * Records each box, runs the test's hook while it is shown, then answers an Ok box with Ok and
 * others from the script.
 */
#include "support/RecordingSeams.h"

MessageBoxes::Answer RecordingMessageBoxes::show(QWidget*, const QString& text,
                                                 const QString& title, Icon icon, Buttons buttons)
{
    shown.append({text, title, icon, buttons});
    if (whileShown)
        whileShown();
    if (buttons == Buttons::Ok)
        return Answer::Ok;
    return answers.isEmpty() ? defaultAnswer : answers.takeFirst();
}
