/*
 * Builds the alert of the review request and translates the button that closed it into an answer.
 * Each button carries its answer as a dynamic property, so reading it back depends neither on the
 * label nor on the position.
 */
#include "reviewprompt/review_prompt_dialog.h"

#include "reviewprompt/review_prompt.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace corvalen::ReviewPromptDialog {

namespace {

const char* const answerProperty = "corvalenReviewAnswer";

QPushButton* addAnswer(QMessageBox& alert, const QString& text, Answer answer)
{
    // One role for all three keeps them in the order they were added.
    QPushButton* button = alert.addButton(text, QMessageBox::ActionRole);
    button->setProperty(answerProperty, static_cast<int>(answer));
    // Push buttons in a dialog are auto-default unless told otherwise, and Return would then press
    // one of them.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

} // namespace

QMessageBox* makeAlert(qint64 count, const QString& websiteHost, QWidget* parent)
{
    auto* alert = new QMessageBox(parent);
    alert->setObjectName("reviewPrompt");
    alert->setIcon(QMessageBox::Information);
    alert->setText(ReviewPrompt::title);
    alert->setTextFormat(Qt::PlainText);
    // An alert's message stands out from its informative text.
    if (auto* message = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        QFont bold = message->font();
        bold.setBold(true);
        message->setFont(bold);
    }
    alert->setInformativeText(ReviewPrompt::countLine(count) + "\n" + ReviewPrompt::helpedLine + "\n"
                              + ReviewPrompt::websiteLine(websiteHost) + "\n\n" + ReviewPrompt::menuLine);
    addAnswer(*alert, ReviewPrompt::writeButton, Answer::write)->setObjectName("write");
    QPushButton* later = addAnswer(*alert, ReviewPrompt::laterButton, Answer::later);
    later->setObjectName("later");
    addAnswer(*alert, ReviewPrompt::neverButton, Answer::never)->setObjectName("never");
    // With three buttons of the action role Qt finds no escape button by itself, and Escape or the
    // close box would do nothing.
    alert->setEscapeButton(later);
    return alert;
}

Answer answer(const QMessageBox& alert, const QAbstractButton* clicked)
{
    // The pointer is only compared with the alert's own buttons before it is used, so null or
    // another dialog's button gives "later" without being read.
    if (!clicked || !alert.buttons().contains(const_cast<QAbstractButton*>(clicked)))
        return Answer::later;
    const QVariant value = clicked->property(answerProperty);
    return value.isValid() ? static_cast<Answer>(value.toInt()) : Answer::later;
}

} // namespace corvalen::ReviewPromptDialog
