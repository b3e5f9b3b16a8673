#pragma once

#include <QString>

class QWidget;

// Everything the user is told comes through here: fixed texts and titles, an OK button or Yes
// and No. A seam, so tests can answer and read the boxes.
class MessageBoxes {
public:
    enum class Icon { Information, Question };
    enum class Buttons { Ok, YesNo };
    enum class Answer { Ok, Yes, No };

    virtual ~MessageBoxes() = default;
    // With Yes and No, Yes is the default button.
    virtual Answer show(QWidget* parent, const QString& text, const QString& title, Icon icon,
                        Buttons buttons) = 0;

    void notice(QWidget* parent, const QString& text, const QString& title)
    {
        show(parent, text, title, Icon::Information, Buttons::Ok);
    }
};

class QtMessageBoxes : public MessageBoxes {
public:
    Answer show(QWidget* parent, const QString& text, const QString& title, Icon icon,
                Buttons buttons) override;
};
