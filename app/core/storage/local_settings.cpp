#include "core/storage/local_settings.h"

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
    if (!file || !QDir().mkpath(QFileInfo(*file).absolutePath())) {
        qCWarning(lcLocalSettings) << "No data folder to keep the setting" << key << "in";
        return;
    }
    QSettings settings(*file, QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qCWarning(lcLocalSettings) << "The setting" << key << "was not kept:" << settings.status();
}

} // namespace lapidor
