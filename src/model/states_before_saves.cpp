/*
 * Moves each print's earlier states between two stacks: undoing a save shifts the newest one to
 * the undone stack, redoing shifts it back.
 */
#include "model/states_before_saves.h"

namespace corvalen {

void StatesBeforeSaves::saved(const QString& print, PhotoState before)
{
    m_beforeSaves[print].append(before);
    stepTaken();
}

void StatesBeforeSaves::stepTaken()
{
    // Empties the undone saves of every print, not just the one saved.
    m_beforeUndoneSaves.clear();
}

std::optional<PhotoState> StatesBeforeSaves::undone(const QString& print)
{
    // An unknown print gets an empty list here, so one check covers both cases.
    QList<PhotoState>& states = m_beforeSaves[print];
    if (states.isEmpty())
        return std::nullopt;
    const PhotoState before = states.takeLast();
    m_beforeUndoneSaves[print].append(before);
    return before;
}

void StatesBeforeSaves::redone(const QString& print)
{
    QList<PhotoState>& states = m_beforeUndoneSaves[print];
    if (!states.isEmpty())
        m_beforeSaves[print].append(states.takeLast());
}

void StatesBeforeSaves::clear()
{
    m_beforeSaves.clear();
    m_beforeUndoneSaves.clear();
}

} // namespace corvalen
