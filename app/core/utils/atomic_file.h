#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace lapidor {

// Flushes the file's buffers and, where the system allows, its data to the disk; throws
// std::runtime_error when either fails.
void flushToDisk(QFile &file);

// Writes text to path + ".part", flushed to the disk, and renames it over path: a reader sees
// the old file or the new one, never a part. The ".part" file does not remain after a failure,
// which is thrown as std::runtime_error and leaves the file at path as it was.
void writeFileAtomic(const QString &path, const QByteArray &text);

} // namespace lapidor
