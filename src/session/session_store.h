#pragma once

#include "session/session_state.h"

#include <QString>

namespace corvalen::SessionStore {

// Hidden, so the folder scan never lists it.
inline const QString filename = QStringLiteral(".corvalen-session.json");

// The folder's session; a missing, unreadable, undecodable or newer file gives a fresh state.
// Writes nothing; the save that later replaces an undecodable or newer file first moves it aside
// as ".corvalen-session-discarded-<seconds>.json" ("-<n>" before ".json" when that name is taken).
SessionState load(const QString& folder);

// Replaces the folder's session file atomically, pretty printed with sorted keys. Throws
// StoreWriteError when it cannot be written (the old file then stays whole), also when an unreadable
// file it would replace cannot be moved aside.
void save(const SessionState& state, const QString& folder);

} // namespace corvalen::SessionStore
