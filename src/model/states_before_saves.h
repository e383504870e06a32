#pragma once

#include "values/photo_state.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace corvalen {

// The state each print had before its saves, so that undoing a save gives the print its state back
// and redoing it makes the print dated again. Kept per print, newest last, in step with the edit
// history: undo and redo take the newest save of the print, as the history does.
class StatesBeforeSaves {
public:
    void saved(const QString& print, PhotoState before);
    // A save, skip or trash empties the redo history, and with it the undone saves.
    void stepTaken();
    // The state to give back, or nothing when no save of the print is known.
    std::optional<PhotoState> undone(const QString& print);
    void redone(const QString& print);
    // The history was emptied.
    void clear();

private:
    QHash<QString, QList<PhotoState>> m_beforeSaves;
    QHash<QString, QList<PhotoState>> m_beforeUndoneSaves;
};

} // namespace corvalen
