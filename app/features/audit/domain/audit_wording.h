#pragma once

#include <QString>

#include <optional>

namespace lapidor {

// What a change did to which kind of record, as a Russian phrase whose participle agrees with
// the noun: ("DELETE", "customer") → "Удалён клиент", ("UPDATE", "catalog_item") → "Изменена
// позиция каталога". Actions and kinds are matched without regard to case, and "catalogItem",
// "CatalogItem" and "catalog-item" name one kind. An unknown kind reads as "запись", an unknown
// action as "Событие"; raw server words are never part of the phrase.
QString auditActionPhrase(
    const std::optional<QString> &action, const std::optional<QString> &entity);

// The noun of a known kind of record ("клиент", "позиция каталога"); none for an unknown one.
std::optional<QString> auditEntityNoun(const QString &entity);

} // namespace lapidor
