#pragma once

#include <QKeySequence>
#include <QString>

namespace corvalen {

// The key sequences the menus carry, kept in one place so every tooltip, hint and chip that names a
// shortcut writes the same sequence, in the words of the running platform.
namespace Shortcuts {

QKeySequence settings();
QKeySequence previousPhoto();
QKeySequence nextPhoto();
QKeySequence useLastDate();
QKeySequence moveToTrash();

// The platform's own text of a sequence, as the menus show it ("Ctrl+[" here).
QString text(const QKeySequence& sequence);

} // namespace Shortcuts
} // namespace corvalen
