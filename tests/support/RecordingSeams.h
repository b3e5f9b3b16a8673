#pragma once

#include "ui/AddressOpener.h"
#include "ui/MessageBoxes.h"

#include <QList>
#include <QStringList>

// Answers message boxes from a script (No when it runs out, unless told otherwise) and records
// what was shown.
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
    QStringList opened;

protected:
    void open(QWidget*, const QString& address) override { opened.append(address); }
};
