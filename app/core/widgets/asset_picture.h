#pragma once

#include <QPixmap>
#include <QString>

namespace lapidor {

// A picture among the program's files (an absolute path), decoded the first time it is asked
// for and kept for the rest of the run: a screen built again (a second home screen, a new
// shell) reuses it instead of decoding the file again. A file that cannot be read gives a null
// picture, which is remembered too. UI thread only.
QPixmap assetPicture(const QString &path);

} // namespace lapidor
