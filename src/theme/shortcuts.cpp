/*
 * Builds each key sequence on request. Qt maps Qt::CTRL to the Command key on macOS, and
 * NativeText writes a sequence the way the running platform shows it.
 */
#include "theme/shortcuts.h"

namespace corvalen::Shortcuts {

QKeySequence settings() { return QKeySequence(Qt::CTRL | Qt::Key_Comma); }
QKeySequence previousPhoto() { return QKeySequence(Qt::CTRL | Qt::Key_BracketLeft); }
QKeySequence nextPhoto() { return QKeySequence(Qt::CTRL | Qt::Key_BracketRight); }
QKeySequence useLastDate() { return QKeySequence(Qt::CTRL | Qt::Key_L); }
QKeySequence moveToTrash() { return QKeySequence(Qt::CTRL | Qt::Key_Backspace); }

QString text(const QKeySequence& sequence) { return sequence.toString(QKeySequence::NativeText); }

} // namespace corvalen::Shortcuts
