/*
 * Joins the texts of bundled licence files in the order given.
 */
#include "features/settings/presentation/licence_texts.h"

#include "core/utils/app_assets.h"

#include <QLoggingCategory>

namespace lapidor {

QString licenceTexts(const QStringList &files)
{
    QStringList parts;
    for (const QString &file : files) {
        // Caught per file, so one unreadable text costs its own part and the rest still appear; an
        // empty list gives an empty string.
        try {
            parts << QString::fromUtf8(readAppAsset(QStringLiteral("assets/licenses/") + file));
        } catch (const std::exception &error) {
            qWarning("Licence text %s unreadable: %s", qPrintable(file), error.what());
            parts << QStringLiteral("Не удалось прочитать текст лицензии (%1).").arg(file);
        }
    }
    return parts.join(QStringLiteral("\n\n"));
}

} // namespace lapidor
