#pragma once

#include <QByteArray>
#include <QString>

namespace lapidor {

// What the program writes for the user (a shared document, an exported drawing) may hold
// personal data: only the user reads it. The file is written whole or not at all and ends up
// readable and writable by its owner only (0600), also when it replaced a file that others
// could read. std::runtime_error when it cannot be written.
void writePrivateFile(const QString &path, const QByteArray &bytes);

// A folder of the program's own data: created owner-only (0700) when absent, so that no other
// user ever sees it open, and tightened when it already exists; false (and a log line) on
// failure. Parents it has to create keep the usual mode.
bool makePrivateFolder(const QString &folder);

// Makes an existing file owner-only (0600) when others may read or write it; creates an empty
// one with that mode when absent. False on failure.
bool restrictFileToOwner(const QString &path);

} // namespace lapidor
