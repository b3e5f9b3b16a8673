#pragma once

#include "ui/AddressOpener.h"
#include "ui/MessageBoxes.h"

#include <QList>
#include <QStringList>

#include <functional>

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
    // Runs while a box is shown, as the event loop of a real one would: what a test does here
    // happens while the box waits for its answer.
    std::function<void()> whileShown;
};

class RecordingAddressOpener : public AddressOpener {
public:
    QStringList opened;

protected:
    void open(QWidget*, const QString& address) override { opened.append(address); }
};
