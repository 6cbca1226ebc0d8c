#pragma once

#include <QString>

namespace lapidor {

// Whether the folder exists and files can be written into it.
bool isWritableFolder(const QString &path);

// Whether path is the application's data folder or lies inside it. Its files (the database
// among them) are the program's own: a dialog that lists them reads and closes them, and
// closing any descriptor of the database drops the program's locks on it.
bool insideDataFolder(const QString &path);

// The folder a save starts in: the one a file was last saved to, else the documents folder,
// else the home folder, the first of them that exists and can be written to and is not the
// data folder. The home folder when none will do (the save then says so).
QString startingSaveFolder();

// The folder the next save starts in, kept across starts.
void rememberSaveFolder(const QString &folder);

} // namespace lapidor
