#pragma once

#include <QPixmap>
#include <QString>

namespace lapidor {

// A picture among the program's files (an absolute path), decoded once and kept for the rest of
// the run: a screen built again (a second home screen, a new shell) reuses it instead of
// decoding the file again. A file that cannot be read gives a null picture, which is remembered
// too. With a box (device pixels), the picture is decoded only as large as it takes to cover the
// box, keeping its aspect ratio, and never above its own size: a picture drawn smaller than its
// file keeps no pixels that are never shown. A picture kept at least that large is reused as it
// is. UI thread only.
QPixmap assetPicture(const QString &path, QSize box = {});

// Starts decoding the picture (for the box, as assetPicture does) on a worker thread, unless it
// is decoded or under way already, so that assetPicture at the first paint finds it ready or
// waits only for the rest. A widget asks for this when it is built or laid out. UI thread only.
void prefetchAssetPicture(const QString &path, QSize box = {});

} // namespace lapidor
