#pragma once

#include <QString>

class QAbstractButton;
class QMessageBox;
class QWidget;

namespace corvalen::ReviewPromptDialog {

enum class Answer { write, later, never };

// The request: title, the count and web-site lines, and the three buttons in their order. Escape is
// "Remind Me Later"; Return presses nothing.
QMessageBox* makeAlert(qint64 count, const QString& websiteHost, QWidget* parent);

// The answer of the button that closed the alert; any other way of closing it is "later".
Answer answer(const QMessageBox& alert, const QAbstractButton* clicked);

} // namespace corvalen::ReviewPromptDialog
