/*
 * Builds the window that asks for a feed's name from a Texts set: a label, the name box, the
 * action button and Cancel, each at a fixed place given in twips. Save and Rename differ only in
 * their texts and object names, and Rename's cancel also empties the box. Enter in the box and a
 * click on the action button both emit actionRequested. Cancel and Escape both go through
 * cancel(), which closes the window and so also destroys it.
 */
#include "library/view/FeedNameDialog.h"

#include "ui/Layout.h"

#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

FeedNameDialog::FeedNameDialog(const Texts& texts)
{
    // Closing destroys the window, so a QPointer that holds it becomes null and the next request
    // builds a fresh dialog.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(texts.title);
    setWindowIcon(QIcon(QStringLiteral(":/icons/tarnel.svg")));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(twips(5535), twips(1200));

    m_label = new QLabel(texts.labelText, this);
    m_label->setObjectName(texts.labelName);
    // As wide as the name box: the prompt's font on this system may be wider than the one the
    // window was drawn with.
    m_label->setGeometry(twipsRect(120, 120, 5295, 255));

    m_box = new QLineEdit(this);
    m_box->setObjectName(texts.boxName);
    m_box->setAccessibleName(texts.boxAccessibleName);
    m_box->setGeometry(twipsRect(120, 360, 5295, 285));

    m_action = new QPushButton(texts.actionText, this);
    m_action->setObjectName(texts.actionName);
    m_action->setGeometry(twipsRect(2880, 720, 1215, 375));

    m_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setGeometry(twipsRect(4200, 720, 1215, 375));

    // With no default or auto-default button, Enter acts only through the name box's
    // returnPressed, so one Enter emits actionRequested once.
    for (QPushButton* b : {m_action, m_cancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    m_label->setFocusPolicy(Qt::NoFocus);
    setTabOrder(m_box, m_action);
    setTabOrder(m_action, m_cancel);

    connect(m_box, &QLineEdit::returnPressed, this, &FeedNameDialog::actionRequested);
    connect(m_action, &QPushButton::clicked, this, &FeedNameDialog::actionRequested);
    // Goes through the virtual cancel() so that RenameFeedDialog's override runs for the Cancel
    // button too.
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
}

void FeedNameDialog::keyPressEvent(QKeyEvent* event)
{
    // Escape reaches the window from whichever control has the focus, as in a dialog box.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FeedNameDialog::offerName(const QString& name)
{
    m_box->setText(name);
    m_box->selectAll();
}

void FeedNameDialog::present(const QWidget* over)
{
    // A hidden window is centred over `over` and shown with the focus in the name box; a visible
    // one is only raised, keeping its place and focus.
    if (!isVisible()) {
        if (over) {
            QRect place = geometry();
            place.moveCenter(over->geometry().center());
            setGeometry(place);
        }
        show();
        m_box->setFocus(Qt::OtherFocusReason);
    } else {
        raise();
    }
    activateWindow();
}

void FeedNameDialog::cancel()
{
    close();
}

SaveFeedDialog::SaveFeedDialog()
    : FeedNameDialog({.title = QStringLiteral("Save new feed"),
                      .labelName = QStringLiteral("promptLabel"),
                      .labelText = QStringLiteral("Enter name for new feed"),
                      .boxName = QStringLiteral("nameBox"),
                      .boxAccessibleName = QStringLiteral("Name for the new feed"),
                      .actionName = QStringLiteral("saveButton"),
                      .actionText = QStringLiteral("&Save")})
{
    setObjectName(QStringLiteral("SaveFeedDialog"));
}

RenameFeedDialog::RenameFeedDialog()
    : FeedNameDialog({.title = QStringLiteral("Rename feed"),
                      .labelName = QStringLiteral("promptLabel"),
                      .labelText = QStringLiteral("Enter new name"),
                      .boxName = QStringLiteral("nameBox"),
                      .boxAccessibleName = QStringLiteral("New name of the feed"),
                      .actionName = QStringLiteral("renameButton"),
                      .actionText = QStringLiteral("&Rename")})
{
    setObjectName(QStringLiteral("RenameFeedDialog"));
}

void RenameFeedDialog::cancel()
{
    // Whatever reads the name box after a cancelled rename finds it empty.
    nameBox()->clear();
    FeedNameDialog::cancel();
}
