#pragma once

#include <QString>

namespace corvalen {

// Where a file was and where it was moved to (the Trash, or the engine's scratch folder).
struct TrashedFile {
    QString original;
    QString trashed;

    friend bool operator==(const TrashedFile&, const TrashedFile&) = default;
};

} // namespace corvalen
