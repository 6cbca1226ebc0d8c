/*
 * Loads Qt's base texts into a translator and installs it, with failure of either step reported as
 * false.
 */
#include "core/startup/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace lapidor {

bool installQtTranslations(QObject *owner, const QLocale &locale, const QString &folder)
{
    const QString from
        = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    auto *translator = new QTranslator(owner);
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), from)
        || !QCoreApplication::installTranslator(translator)) {
        // Otherwise the unused translator would stay with owner until owner is destroyed.
        delete translator;
        return false;
    }
    return true;
}

} // namespace lapidor
