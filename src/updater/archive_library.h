/*
 * Names once, in a macro list, the libarchive functions that unpacking calls, and builds from that
 * list a class whose members stand for them. Types, constants and signatures come from the two
 * libarchive headers at compile time, while the functions are reached through the object that
 * get() returns. ReleaseArchive::extract asks for that object first and refuses the archive when
 * it is null; its unpacker then keeps a reference and makes its libarchive calls through it. Code
 * that needs another function adds its name to the list before it can call it that way.
 */
#pragma once

#include "storage/runtime_library.h"

#include <archive.h>
#include <archive_entry.h>

// The libarchive functions an update's install uses.
#define CORVALEN_ARCHIVE_FUNCTIONS(X)                                                                      \
    X(archive_error_string)                                                                                \
    X(archive_read_new)                                                                                    \
    X(archive_read_free)                                                                                   \
    X(archive_read_support_filter_xz)                                                                      \
    X(archive_read_support_format_tar)                                                                     \
    X(archive_read_open_filename)                                                                          \
    X(archive_read_next_header)                                                                            \
    X(archive_read_data_block)                                                                             \
    X(archive_write_disk_new)                                                                              \
    X(archive_write_free)                                                                                  \
    X(archive_write_disk_set_options)                                                                      \
    X(archive_write_header)                                                                                \
    X(archive_write_data_block)                                                                            \
    X(archive_write_finish_entry)                                                                          \
    X(archive_write_close)                                                                                 \
    X(archive_entry_pathname)                                                                              \
    X(archive_entry_set_pathname)                                                                          \
    X(archive_entry_perm)                                                                                  \
    X(archive_entry_set_perm)                                                                              \
    X(archive_entry_filetype)                                                                              \
    X(archive_entry_size)                                                                                  \
    X(archive_entry_hardlink)                                                                              \
    X(archive_entry_set_hardlink)                                                                          \
    X(archive_entry_symlink)

namespace corvalen {

// libarchive, opened when the first update is unpacked.
class ArchiveLibrary {
public:
    // Null when the library or one of its functions cannot be found. Safe from any thread.
    static const ArchiveLibrary* get() { return RuntimeLibrary::instance<ArchiveLibrary>(); }

    // One member for each listed name, called just as the function would be. The unpacker also
    // passes the archive_read_free and archive_write_free members to its smart pointers as
    // deleters, so they have to stay plain function pointers of the header's type. A name taken
    // off the list breaks its callers at compile time, while a name added is one more function
    // that has to be found before get() returns an object.
    CORVALEN_RUNTIME_POINTERS(CORVALEN_ARCHIVE_FUNCTIONS)

    // Loads the library and fills the pointers; called once, by get().
    bool open();
};

} // namespace corvalen
