/*
 * Supplies the wording of the epitaph library in three languages and turns a failed load into a
 * sentence. The text functions keep no state: each hands its variants to pick() on the given S, so
 * a widget has to ask again after a language change. errorText() is the one that decides
 * something, setting a missing organisation apart from other failures.
 */
#include "features/templates/presentation/epitaph_texts.h"

#include "core/widgets/user_error_text.h"
#include "features/templates/domain/epitaph_records.h"
#include "l10n/s.h"

namespace lapidor::epitaphtexts {

// The order is Russian, Dutch, English here and in the functions below. All three are plain
// strings, so swapping two would compile and show the wrong language.
QString title(const S &s)
{
    return s.pick(QStringLiteral("Шаблоны эпитафий"), QStringLiteral("Epitaafsjablonen"),
        QStringLiteral("Epitaph templates"));
}

QString retry(const S &s)
{
    return s.pick(
        QStringLiteral("Повторить"), QStringLiteral("Opnieuw proberen"), QStringLiteral("Retry"));
}

QString all(const S &s)
{
    // Used both when the first chip is made and when it is relabelled, so the two agree.
    return s.pick(QStringLiteral("Все"), QStringLiteral("Alle"), QStringLiteral("All"));
}

QString copyTooltip(const S &s)
{
    return s.pick(QStringLiteral("Скопировать эпитафию"), QStringLiteral("Epitaaf kopiëren"),
        QStringLiteral("Copy epitaph"));
}

QString copied(const S &s)
{
    return s.pick(QStringLiteral("Эпитафия скопирована в буфер обмена"),
        QStringLiteral("Epitaaf gekopieerd naar klembord"),
        QStringLiteral("Epitaph copied to clipboard"));
}

QString copyFailed(const S &s)
{
    return s.pick(QStringLiteral("Не удалось скопировать эпитафию"),
        QStringLiteral("Kan epitaaf niet kopiëren"), QStringLiteral("Could not copy the epitaph"));
}

QString emptyTitle(const S &s)
{
    return s.pick(QStringLiteral("Шаблонов пока нет"), QStringLiteral("Nog geen sjablonen"),
        QStringLiteral("No templates yet"));
}

QString emptyText(const S &s)
{
    return s.pick(QStringLiteral("Библиотека эпитафий заполняется администратором организации"),
        QStringLiteral("De epitaafbibliotheek wordt gevuld door de beheerder van uw organisatie"),
        QStringLiteral("The epitaph library is filled in by your organization's administrator"));
}

// Meant as the tenantText of errorText(). The list has its own variant, so the message names what
// failed to load.
QString categoriesTenantMissing(const S &s)
{
    return s.pick(QStringLiteral("Не удалось загрузить категории: организация не выбрана. "
                                 "Выйдите и войдите заново."),
        QStringLiteral("Kan categorieën niet laden: geen organisatie geselecteerd. Meld u af en "
                       "weer aan."),
        QStringLiteral("Could not load categories: no organization selected. Sign out and sign "
                       "in again."));
}

QString listTenantMissing(const S &s)
{
    // The literals are joined as they stand; the space before a closing quote keeps the words
    // apart.
    return s.pick(QStringLiteral("Не удалось загрузить эпитафии: организация не выбрана. "
                                 "Выйдите и войдите заново."),
        QStringLiteral("Kan epitafen niet laden: geen organisatie geselecteerd. Meld u af en weer "
                       "aan."),
        QStringLiteral("Could not load epitaphs: no organization selected. Sign out and sign in "
                       "again."));
}

QString errorText(const S &s, const std::exception_ptr &error, const QString &tenantText)
{
    // An exception_ptr does not reveal its type, so the error is rethrown and caught by type. A
    // null pointer throws nothing and, like any other exception, goes on to the general text.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const EpitaphTenantMissingException &) {
        // A complete sentence, returned without the error prefix.
        return tenantText;
    } catch (...) { }
    return s.errorText(userErrorText(error));
}

} // namespace lapidor::epitaphtexts
