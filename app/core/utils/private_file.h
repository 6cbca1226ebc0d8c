#pragma once

#include <QByteArray>
#include <QString>

namespace lapidor {

// What the program writes for the user (a shared document, an exported drawing) may hold
// personal data: only the user reads it. The file is written whole or not at all and ends up
// readable and writable by its owner only (0600), also when it replaced a file that others
// could read. std::runtime_error when it cannot be written.
void writePrivateFile(const QString &path, const QByteArray &bytes);

} // namespace lapidor
