#pragma once

#include "editing/file_identity.h"
#include "editing/file_metadata_change.h"
#include "editing/save_request.h"
#include "editing/trashed_file.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvalen {

// One undoable step of the edit engine.
struct EditRecord {
    enum class Kind { save, skip, trash };

    Kind kind;
    qint64 queueIndex;
    std::optional<SaveRequest> request; // a save's request; absent for skip and trash
    QList<FileMetadataChange> modified;  // files rewritten in place, in the order written
    QStringList created;                 // copies written into the copies folder, in order
    QList<TrashedFile> displaced;        // earlier copies moved into the scratch folder
    QList<TrashedFile> trashed;          // files moved to the Trash
    // The files as the step (or its last undo) left them; the next undo or redo refuses to touch a
    // file that another program has changed since.
    QList<FileIdentity> left;

    friend bool operator==(const EditRecord&, const EditRecord&) = default;
};

// "save", "skip", "trash".
QString toRawValue(EditRecord::Kind kind);

} // namespace corvalen
