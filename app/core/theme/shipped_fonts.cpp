/*
 * Loads the .ttf and .otf files of one folder on the first call and keeps the sorted family names
 * in a static for later calls.
 */
#include "core/theme/shipped_fonts.h"

#include "core/utils/app_assets.h"

#include <QDir>
#include <QFontDatabase>
#include <QLoggingCategory>

namespace lapidor {

Q_LOGGING_CATEGORY(lcShippedFonts, "lapidor.fonts")

namespace {

QStringList loadShippedFontFiles()
{
    const QDir folder(QDir(appDataDir()).filePath(QStringLiteral("assets/web3d/fonts")));
    QStringList families;
    const QStringList files = folder.entryList(
        { QStringLiteral("*.ttf"), QStringLiteral("*.otf") }, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        const int id = QFontDatabase::addApplicationFont(folder.filePath(file));
        const QStringList loaded
            = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (loaded.isEmpty())
            qCWarning(lcShippedFonts) << "Cannot load the font" << folder.filePath(file);
        // Several files can carry one family, such as its regular and bold faces, so a name is
        // added once.
        for (const QString &family : loaded) {
            if (!families.contains(family))
                families.append(family);
        }
    }
    // The files were read by file name, which need not be the order of their families.
    families.sort();
    return families;
}

} // namespace

QStringList registerShippedFonts()
{
    static const QStringList families = loadShippedFontFiles();
    return families;
}

} // namespace lapidor
