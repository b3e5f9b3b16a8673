#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// The small window that asks for a feed's name: a label, the name box, the action button and
// Cancel. It stands on its own (no parent window), so it stays open when the main window
// closes, and it is destroyed when closed, so the next one starts afresh. It has no default
// button; Enter in the name box acts as the action button, and Escape as Cancel.
class FeedNameDialog : public QWidget {
    Q_OBJECT
public:
    struct Texts {
        QString title;
        QString labelName, labelText;
        QString boxName, boxAccessibleName;
        QString actionName, actionText;
    };

    explicit FeedNameDialog(const Texts& texts);

    QLineEdit* nameBox() const { return m_box; }
    QPushButton* actionButton() const { return m_action; }
    QPushButton* cancelButton() const { return m_cancel; }

    // Puts name into the name box, selected, so that typing replaces it.
    void offerName(const QString& name);

    // Shows the window centred over `over` (or brings it to the front when it is already
    // open), with the focus in the name box.
    void present(const QWidget* over);

Q_SIGNALS:
    // The action button was clicked or Enter was typed in the name box.
    void actionRequested();

protected:
    virtual void cancel();
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* m_label = nullptr;
    QLineEdit* m_box = nullptr;
    QPushButton* m_action = nullptr;
    QPushButton* m_cancel = nullptr;
};

class SaveFeedDialog : public FeedNameDialog {
    Q_OBJECT
public:
    SaveFeedDialog();
    QPushButton* saveButton() const { return actionButton(); }
};

class RenameFeedDialog : public FeedNameDialog {
    Q_OBJECT
public:
    RenameFeedDialog();
    QPushButton* renameButton() const { return actionButton(); }

protected:
    void cancel() override;
};
