/*
 * Maps a locale to one of three shared text objects by its language alone, and lets pick() choose
 * a text by the object's class.
 */
#include "l10n/s.h"

#include "core/utils/errors.h"
#include "l10n/s_en.h"
#include "l10n/s_nl.h"
#include "l10n/s_ru.h"

namespace lapidor {

namespace {

const SRu russian;
const SNl dutch;
const SEn english;

} // namespace

S::~S() = default;

bool S::isSupported(const QLocale &locale)
{
    switch (locale.language()) {
    case QLocale::English:
    case QLocale::Dutch:
    case QLocale::Russian:
        return true;
    default:
        return false;
    }
}

const S &S::load(const QLocale &locale)
{
    // Keep these cases equal to those of isSupported(): of() calls load() only after that test, so
    // a language listed only there would throw here instead of falling back to English.
    switch (locale.language()) {
    case QLocale::English:
        return english;
    case QLocale::Dutch:
        return dutch;
    case QLocale::Russian:
        return russian;
    default:
        throw ArgumentError(
            QStringLiteral("Unsupported locale for the texts: %1").arg(locale.bcp47Name()));
    }
}

const S &S::of(const QLocale &locale)
{
    return isSupported(locale) ? load(locale) : english;
}

QString S::pick(const QString &ru, const QString &nl, const QString &en) const
{
    if (dynamic_cast<const SRu *>(this))
        return ru;
    if (dynamic_cast<const SNl *>(this))
        return nl;
    return en;
}

} // namespace lapidor
