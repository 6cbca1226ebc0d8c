#pragma once

#include "core/utils/private_file.h"

#include <QString>

namespace lapidor {

enum class DatabaseMoveOutcome {
    NothingToMove, // no database at the old place
    Moved,
    // A database is already at the new place: it stays in use, the old one is left untouched.
    KeptBoth,
};

// Moves the database file `from`, and the owner file beside it ("<from>.owner"), to `to`,
// before anything opens either. The old file is opened with SQLite once so that its write-ahead
// log is written into it and removed; the file is then copied to the temporary name below,
// synced, renamed to `to` and the folder synced; only then are the old file, its -wal, -shm
// and owner file removed. A crash before the rename leaves the old file in charge, and the next
// move removes the temporary it left and starts again. Throws when the move cannot be made;
// the old files are then still there. What it writes is owner-only, a folder it creates too.
//
// Not safe against another process moving the same file at once: the program's single-instance
// lock keeps a second copy from starting.
DatabaseMoveOutcome moveDatabaseFile(const QString &from, const QString &to);

// The name a move copies to before the rename: "<to>.moving".
QString databaseMoveTemporary(const QString &to);

} // namespace lapidor
