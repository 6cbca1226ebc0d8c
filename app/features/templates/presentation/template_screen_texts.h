#pragma once

#include "features/templates/domain/template_records.h"

#include <QString>

#include <exception>

namespace lapidor {

// The Material icon of a category: "format_quote" for epitaphs, "flourescent" for ornaments...
QString templateCategoryIcon(TemplateCategory category);

// "Ошибка загрузки: " and what a person reads about the failure.
QString templateLoadFailureText(const std::exception_ptr &error);
// "Ошибка: " and what a person reads about the failure of a save or a deletion.
QString templateActionFailureText(const std::exception_ptr &error);

namespace templatetexts {

inline const QString libraryTitle = QStringLiteral("Шаблоны гравировки");
inline const QString detailTitle = QStringLiteral("Детали шаблона");
inline const QString newTitle = QStringLiteral("Новый шаблон");
inline const QString editTitle = QStringLiteral("Редактировать шаблон");
inline const QString searchHint = QStringLiteral("Поиск шаблонов...");
inline const QString allChip = QStringLiteral("Все");
inline const QString nothingFound = QStringLiteral("Ничего не найдено");
inline const QString resetFilter = QStringLiteral("Сбросить фильтр");
inline const QString noTemplates = QStringLiteral("Нет шаблонов");
inline const QString addTemplate = QStringLiteral("Добавить шаблон");
inline const QString popular = QStringLiteral("Популярный");
inline const QString popularHint
    = QStringLiteral("Популярные шаблоны отображаются в отдельном разделе");
inline const QString active = QStringLiteral("Активен");
inline const QString inactive = QStringLiteral("Неактивен");
inline const QString created = QStringLiteral("Шаблон создан");
inline const QString updated = QStringLiteral("Шаблон обновлен");
inline const QString deleted = QStringLiteral("Шаблон удален");
inline const QString deleteTitle = QStringLiteral("Удалить шаблон?");
inline const QString deleteText
    = QStringLiteral("Шаблон будет деактивирован и не будет отображаться в библиотеке.");
inline const QString leaveText
    = QStringLiteral("Изменения в шаблоне не сохранены и будут потеряны.");
inline const QString notLoaded
    = QStringLiteral("Шаблон не загружен — сохранение недоступно. Повторите загрузку.");

} // namespace templatetexts

} // namespace lapidor
