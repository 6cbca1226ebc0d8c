#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace lapidor {

// The folder the program's shipped files live in: the environment variable LAPIDOR_DATA_DIR
// when it is set and not empty (tests, development runs), else the folder of the application
// library itself. The files sit under "assets/" in it.
QString appDataDir();

// The contents of a shipped file given by its path under the data folder
// ("assets/vessan-reviewed-preview.json"). std::runtime_error naming the file when it cannot be
// read.
QByteArray readAppAsset(const QString &relativePath);

// The asset manifest: the path of every shipped file under "assets/" in the data folder,
// relative to it with "/" between parts ("assets/web3d/decor/angel.png"), sorted. Empty when
// there is no such folder.
QStringList appAssetManifest();

} // namespace lapidor
