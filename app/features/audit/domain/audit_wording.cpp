/*
 * Builds a Russian phrase from the server's action and kind words. The kind is normalised and
 * looked up as a noun with its gender, the action gives four participle forms, and the gender
 * picks the one that agrees. Both lookups can come back empty, and auditActionPhrase() supplies a
 * general word for whichever is missing, so a new server word changes the wording but never breaks
 * it.
 */
#include "features/audit/domain/audit_wording.h"

#include <QHash>

#include <array>

namespace lapidor {

namespace {

// The order matters: a value is used as the index into the array participles() returns, so both
// must list masculine, feminine, neuter and plural alike.
enum class Gender { Masculine, Feminine, Neuter, Plural };

// A phrase shown in the nominative, with the gender of its main word: "позиция заказа" is feminine
// because of "позиция".
struct Noun
{
    QString text;
    Gender gender;
};

// Keys must be written as normalizedKind() returns them, in lower case with underscores; a key in
// another form would never be found. Several keys may share one noun.
const QHash<QString, Noun> &nouns()
{
    // Built on the first call and kept for the rest of the run, so the reference returned stays
    // valid.
    static const QHash<QString, Noun> table {
        { QStringLiteral("customer"), { QStringLiteral("клиент"), Gender::Masculine } },
        { QStringLiteral("order"), { QStringLiteral("заказ"), Gender::Masculine } },
        { QStringLiteral("order_item"), { QStringLiteral("позиция заказа"), Gender::Feminine } },
        { QStringLiteral("order_line"), { QStringLiteral("позиция заказа"), Gender::Feminine } },
        { QStringLiteral("catalog_item"),
            { QStringLiteral("позиция каталога"), Gender::Feminine } },
        { QStringLiteral("deceased"), { QStringLiteral("запись об усопшем"), Gender::Feminine } },
        { QStringLiteral("payment"), { QStringLiteral("платёж"), Gender::Masculine } },
        { QStringLiteral("document"), { QStringLiteral("документ"), Gender::Masculine } },
        { QStringLiteral("task"), { QStringLiteral("задача"), Gender::Feminine } },
        { QStringLiteral("lead"), { QStringLiteral("обращение"), Gender::Neuter } },
        { QStringLiteral("user"), { QStringLiteral("пользователь"), Gender::Masculine } },
        { QStringLiteral("staff"), { QStringLiteral("сотрудник"), Gender::Masculine } },
        { QStringLiteral("employee"), { QStringLiteral("сотрудник"), Gender::Masculine } },
        { QStringLiteral("service"), { QStringLiteral("услуга"), Gender::Feminine } },
        { QStringLiteral("bundle"), { QStringLiteral("комплект"), Gender::Masculine } },
        { QStringLiteral("template"), { QStringLiteral("шаблон"), Gender::Masculine } },
        { QStringLiteral("epitaph"), { QStringLiteral("эпитафия"), Gender::Feminine } },
        { QStringLiteral("tenant"), { QStringLiteral("организация"), Gender::Feminine } },
        { QStringLiteral("organization"), { QStringLiteral("организация"), Gender::Feminine } },
        { QStringLiteral("invite"), { QStringLiteral("приглашение"), Gender::Neuter } },
        { QStringLiteral("shift"), { QStringLiteral("смена"), Gender::Feminine } },
        { QStringLiteral("site_visit"), { QStringLiteral("выезд"), Gender::Masculine } },
        { QStringLiteral("supplier"), { QStringLiteral("поставщик"), Gender::Masculine } },
        { QStringLiteral("material"), { QStringLiteral("материал"), Gender::Masculine } },
        { QStringLiteral("custom_field"),
            { QStringLiteral("дополнительное поле"), Gender::Neuter } },
        { QStringLiteral("settings"), { QStringLiteral("настройки"), Gender::Plural } },
        { QStringLiteral("media"), { QStringLiteral("файл"), Gender::Masculine } },
    };
    return table;
}

// "catalogItem", "CatalogItem", "catalog-item" and " catalog_item " all give "catalog_item".
QString normalizedKind(const QString &entity)
{
    QString key;
    const QString trimmed = entity.trimmed();
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        // An underscore goes in only where a capital follows a small letter. "SiteVisit" becomes
        // "site_visit", while "ORDER" becomes "order" with no breaks between its letters.
        if (c.isUpper() && i > 0 && trimmed.at(i - 1).isLower())
            key += QLatin1Char('_');
        key += (c == QLatin1Char('-') || c == QLatin1Char(' ')) ? QChar(QLatin1Char('_'))
                                                                : c.toLower();
    }
    return key;
}

std::optional<Noun> nounOf(const std::optional<QString> &entity)
{
    if (!entity)
        return std::nullopt;
    const QString key = normalizedKind(*entity);
    const auto &table = nouns();
    // The whole key is tried before an "s" is cut off, because "settings" is itself an entry and
    // "setting" is not.
    if (const auto it = table.constFind(key); it != table.cend())
        return *it;
    // A plural kind ("orders") names the same record.
    if (key.endsWith(QLatin1Char('s'))) {
        // Just one letter is removed: "orders" finds "order", but a plural that changes its stem,
        // such as "ies" for "y", finds nothing.
        if (const auto it = table.constFind(key.chopped(1)); it != table.cend())
            return *it;
    }
    return std::nullopt;
}

// The participle of an action for each gender: masculine, feminine, neuter, plural.
std::optional<std::array<QString, 4>> participles(const std::optional<QString> &action)
{
    if (!action)
        return std::nullopt;
    // Blanks and case are dropped first, so " update " matches "UPDATE".
    const QString word = action->trimmed().toUpper();
    if (word == QLatin1String("CREATE"))
        return std::array { QStringLiteral("Создан"), QStringLiteral("Создана"),
            QStringLiteral("Создано"), QStringLiteral("Созданы") };
    if (word == QLatin1String("UPDATE"))
        return std::array { QStringLiteral("Изменён"), QStringLiteral("Изменена"),
            QStringLiteral("Изменено"), QStringLiteral("Изменены") };
    if (word == QLatin1String("DELETE"))
        return std::array { QStringLiteral("Удалён"), QStringLiteral("Удалена"),
            QStringLiteral("Удалено"), QStringLiteral("Удалены") };
    return std::nullopt;
}

} // namespace

std::optional<QString> auditEntityNoun(const QString &entity)
{
    if (const std::optional<Noun> noun = nounOf(entity))
        return noun->text;
    return std::nullopt;
}

QString auditActionPhrase(
    const std::optional<QString> &action, const std::optional<QString> &entity)
{
    const std::optional<Noun> noun = nounOf(entity);
    const auto forms = participles(action);
    // Without a participle there is nothing to agree with, so the noun follows a colon: ("LOGIN",
    // "user") gives "Событие: пользователь", and an unknown kind gives "Событие" alone.
    if (!forms)
        return noun ? QStringLiteral("Событие: ") + noun->text : QStringLiteral("Событие");
    // An unknown kind is "запись", a feminine noun.
    const Noun shown = noun.value_or(Noun { QStringLiteral("запись"), Gender::Feminine });
    // ("CREATE", "settings") takes index 3, the plural, and gives "Созданы настройки"; ("DELETE",
    // "widget") falls back to the feminine "запись" and gives "Удалена запись".
    return forms->at(std::size_t(shown.gender)) + QLatin1Char(' ') + shown.text;
}

} // namespace lapidor
