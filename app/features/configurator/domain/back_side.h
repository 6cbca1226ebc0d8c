#pragma once

#include "features/configurator/domain/monument_section.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace lapidor {

struct ConfiguratorState;

// The back text cut at line feeds, each line trimmed, blank ones dropped.
QStringList backLines(const ConfiguratorState &state);

// "Положение:" with "top", "center", "bottom"; shown only while there are back lines.
ChoiceRowSpec backTextPositionRow();
bool showsBackTextPosition(const ConfiguratorState &state);
// Takes an offered position; any other changes nothing.
void chooseBackTextPosition(ConfiguratorState &state, const QString &position);

// Why picked back picture bytes are refused: none for no bytes at all (nothing is shown then)
// and for a picture that may be stored; "Изображение слишком большое, выберите < 1 МБ" above
// 1 MiB.
std::optional<QString> backImageRefusal(const QByteArray &bytes);
// The notice for a picker or read that failed: "Не удалось выбрать изображение: " + reason.
QString backImagePickFailedText(const QString &reason);
// Stores the picture with its data URL (type from the file name); false, nothing stored, for
// empty or oversized bytes. The picture's offsets and size stay as they were.
bool storeBackImage(ConfiguratorState &state, const QByteArray &bytes, const QString &fileName);
void clearBackImage(ConfiguratorState &state);

// The back decor, from the same list as the front: its offsets go back to 0, its size stays.
void chooseBackDecor(ConfiguratorState &state, const QString &decor);

// Back picture: −0.45…0.45, −0.1…0.9, 0.4…1.5. Back decor: the same with size 0.4…2.0.
void nudgeBackImage(ConfiguratorState &state, double stepDx, double stepDy, double stepScale);
void nudgeBackDecor(ConfiguratorState &state, double stepDx, double stepDy, double stepScale);

} // namespace lapidor
