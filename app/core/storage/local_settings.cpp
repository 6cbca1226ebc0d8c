#include "core/storage/local_settings.h"

#include "core/utils/private_file.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>

#include <optional>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcLocalSettings, "lapidor.storage.settings", QtWarningMsg)

std::optional<QString> settingsFile()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (data.isEmpty())
        return std::nullopt;
    return QDir(data).filePath(QStringLiteral("settings.ini"));
}

} // namespace

QVariant localSetting(const QString &key)
{
    const std::optional<QString> file = settingsFile();
    if (!file)
        return {};
    return QSettings(*file, QSettings::IniFormat).value(key);
}

void setLocalSetting(const QString &key, const QVariant &value)
{
    const std::optional<QString> file = settingsFile();
    // The settings lie beside the database and are as private: the folder 0700, the file 0600
    // before the first write (a rewrite keeps the mode of the file it replaces).
    if (!file || !makePrivateFolder(QFileInfo(*file).absolutePath())
        || !restrictFileToOwner(*file)) {
        qCWarning(lcLocalSettings) << "No private data folder to keep the setting" << key << "in";
        return;
    }
    QSettings settings(*file, QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qCWarning(lcLocalSettings) << "The setting" << key << "was not kept:" << settings.status();
}

} // namespace lapidor
