#pragma once

#include "storage/atomic_file.h"
#include "support/small_file_system.h"

#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>

#include <climits>
#include <optional>

namespace corvalen::test {

// One row of a table-driven fault test of a file we write: a step of the checked write made to fail
// as a full disk makes it fail, or (no fault) a really full disk, where one can be mounted.
struct FaultRow {
    QString name;
    std::optional<AtomicFile::Fault> fault;
};

inline QList<FaultRow> faultRows()
{
    return {
        {"creating the scratch file", AtomicFile::Fault{AtomicFile::Step::create, 0, INT_MAX, ENOSPC}},
        {"writing the bytes", AtomicFile::Fault{AtomicFile::Step::write, 0, INT_MAX, ENOSPC}},
        {"flushing them to disk", AtomicFile::Fault{AtomicFile::Step::sync, 0, INT_MAX, EIO}},
        {"closing the file", AtomicFile::Fault{AtomicFile::Step::close, 0, INT_MAX, EDQUOT}},
        {"renaming over the old file", AtomicFile::Fault{AtomicFile::Step::rename, 0, INT_MAX, EIO}},
        {"a really full disk", std::nullopt},
    };
}

// Where a row's files live: a fresh folder, or the small file system of a full-disk row. Empty when
// that row cannot run here (no right to mount).
class FaultFolder {
public:
    explicit FaultFolder(const FaultRow& row, qint64 diskBytes = 1024 * 1024)
        : m_row(row)
    {
        if (!row.fault)
            m_disk.emplace(diskBytes);
    }
    ~FaultFolder() { AtomicFile::injectFault(std::nullopt); }

    bool usable() const { return m_row.fault || m_disk->mounted(); }
    QString path() const { return m_row.fault ? m_dir.path() : m_disk->path(); }
    // From now on writes fail: the fault is injected, or the disk filled up to `leave` bytes.
    void failWrites(qint64 leave = 0) const
    {
        if (m_row.fault)
            AtomicFile::injectFault(m_row.fault);
        else
            m_disk->fill(leave);
    }

private:
    FaultRow m_row;
    QTemporaryDir m_dir;
    std::optional<SmallFileSystem> m_disk;
};

// Our hidden working files (".corvalen-write-", ".corvalen-kept-", ".corvalen-saving-") in a folder.
inline QStringList strayFiles(const QString& folder)
{
    return QDir(folder).entryList({".corvalen-write-*", ".corvalen-kept-*", ".corvalen-saving-*"},
                                  QDir::Files | QDir::Hidden);
}

} // namespace corvalen::test
