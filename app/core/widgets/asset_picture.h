#pragma once

#include <QPixmap>
#include <QString>

namespace lapidor {

// A picture among the program's files (an absolute path), decoded once and kept for the rest of
// the run: a screen built again (a second home screen, a new shell) reuses it instead of
// decoding the file again. A file that cannot be read gives a null picture, which is remembered
// too. UI thread only.
QPixmap assetPicture(const QString &path);

// Starts decoding the picture on a worker thread, unless it is decoded or under way already, so
// that assetPicture at the first paint finds it ready or waits only for the rest. A widget asks
// for this when it is built. UI thread only.
void prefetchAssetPicture(const QString &path);

} // namespace lapidor
