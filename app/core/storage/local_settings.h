#pragma once

#include <QString>
#include <QVariant>

namespace lapidor {

// The program's own settings that are no secret (the folder a file was last saved to): kept
// across starts in settings.ini of the application's data folder. A file that cannot be read
// gives no value; one that cannot be written keeps nothing, which is only logged.
QVariant localSetting(const QString &key);
void setLocalSetting(const QString &key, const QVariant &value);

} // namespace lapidor
