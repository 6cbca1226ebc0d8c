#include "features/custom_fields/domain/custom_field.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lapidor {

namespace {

// Any number, truncated; held within int so that an absurd value cannot overflow.
int truncatedSort(double value)
{
    if (std::isnan(value))
        return 0;
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(std::trunc(value), lowest, highest));
}

} // namespace

QString customFieldEntityCode(CustomFieldEntity entity)
{
    switch (entity) {
    case CustomFieldEntity::customer:
        return QStringLiteral("customer");
    case CustomFieldEntity::order:
        return QStringLiteral("order");
    }
    return {};
}

QString customFieldEntityLabel(CustomFieldEntity entity)
{
    switch (entity) {
    case CustomFieldEntity::customer:
        return QStringLiteral("Клиент");
    case CustomFieldEntity::order:
        return QStringLiteral("Заказ");
    }
    return {};
}

std::optional<CustomFieldEntity> customFieldEntityFromCode(const std::optional<QString> &code)
{
    if (!code)
        return std::nullopt;
    for (const CustomFieldEntity entity : allCustomFieldEntities()) {
        if (customFieldEntityCode(entity) == *code)
            return entity;
    }
    return std::nullopt;
}

QString toString(CustomFieldEntity entity)
{
    return QStringLiteral("CustomFieldEntity.") + customFieldEntityCode(entity);
}

QList<CustomFieldEntity> allCustomFieldEntities()
{
    return { CustomFieldEntity::customer, CustomFieldEntity::order };
}

QString customFieldTypeCode(CustomFieldType type)
{
    switch (type) {
    case CustomFieldType::text:
        return QStringLiteral("text");
    case CustomFieldType::textarea:
        return QStringLiteral("textarea");
    case CustomFieldType::number:
        return QStringLiteral("number");
    case CustomFieldType::date:
        return QStringLiteral("date");
    case CustomFieldType::select:
        return QStringLiteral("select");
    case CustomFieldType::phone:
        return QStringLiteral("phone");
    case CustomFieldType::email:
        return QStringLiteral("email");
    case CustomFieldType::url:
        return QStringLiteral("url");
    case CustomFieldType::checkbox:
        return QStringLiteral("checkbox");
    }
    return {};
}

QString customFieldTypeLabel(CustomFieldType type)
{
    switch (type) {
    case CustomFieldType::text:
        return QStringLiteral("Текст");
    case CustomFieldType::textarea:
        return QStringLiteral("Многострочный текст");
    case CustomFieldType::number:
        return QStringLiteral("Число");
    case CustomFieldType::date:
        return QStringLiteral("Дата");
    case CustomFieldType::select:
        return QStringLiteral("Список");
    case CustomFieldType::phone:
        return QStringLiteral("Телефон");
    case CustomFieldType::email:
        return QStringLiteral("Почта");
    case CustomFieldType::url:
        return QStringLiteral("Ссылка");
    case CustomFieldType::checkbox:
        return QStringLiteral("Флажок");
    }
    return {};
}

CustomFieldType customFieldTypeFromCode(const std::optional<QString> &code)
{
    if (code) {
        for (const CustomFieldType type : allCustomFieldTypes()) {
            if (customFieldTypeCode(type) == *code)
                return type;
        }
    }
    return CustomFieldType::text;
}

QString toString(CustomFieldType type)
{
    return QStringLiteral("CustomFieldType.") + customFieldTypeCode(type);
}

QList<CustomFieldType> allCustomFieldTypes()
{
    return { CustomFieldType::text, CustomFieldType::textarea, CustomFieldType::number,
        CustomFieldType::date, CustomFieldType::select, CustomFieldType::phone,
        CustomFieldType::email, CustomFieldType::url, CustomFieldType::checkbox };
}

std::optional<CustomField> CustomField::fromMap(const QString &id, const Json &map)
{
    const std::optional<CustomFieldEntity> entity
        = customFieldEntityFromCode(jsonOptString(map, "entity"));
    const QString label = jsonOptString(map, "label").value_or(QString()).trimmed();
    // Every typed key is read before anything is dropped, so a mistyped key always fails.
    const CustomFieldType type = customFieldTypeFromCode(jsonOptString(map, "type"));
    const std::optional<double> sort = jsonOptNum(map, "sort");
    const QString code = jsonOptString(map, "code").value_or(QString()).trimmed();
    if (!entity || label.isEmpty())
        return std::nullopt;

    CustomField field;
    field.id = id;
    field.entity = *entity;
    field.label = label;
    field.type = type;
    if (const auto options = map.find("options"); options != map.end() && options->is_array()) {
        for (const Json &option : *options) {
            if (!option.is_string())
                continue;
            const QString text = asString(option).trimmed();
            if (!text.isEmpty())
                field.options.append(text);
        }
    }
    field.sort = sort ? truncatedSort(*sort) : 0;
    const auto active = map.find("active");
    field.active = !(active != map.end() && active->is_boolean() && !active->get<bool>());
    field.code = code;
    const auto isTrue = [&map](const char *key) {
        const auto it = map.find(key);
        return it != map.end() && it->is_boolean() && it->get<bool>();
    };
    field.sensitive = isTrue("sensitive");
    field.required = isTrue("required");
    return field;
}

Json CustomField::toMap() const
{
    Json optionList = Json::array();
    for (const QString &option : options)
        optionList.push_back(option);
    return Json {
        { "entity", customFieldEntityCode(entity) },
        { "label", label },
        { "type", customFieldTypeCode(type) },
        { "options", optionList },
        { "sort", sort },
        { "active", active },
        { "code", code },
        { "sensitive", sensitive },
        { "required", required },
    };
}

CustomValueChange CustomValueChange::fromMap(const Json &map, std::optional<DateTime> at)
{
    const auto text = [&map](const char *key) {
        return jsonOptString(map, key).value_or(QString());
    };
    return CustomValueChange { text("fieldId"), text("label"), text("before"), text("after"),
        text("by"), at };
}

Json CustomValueChange::toMap() const
{
    return Json {
        { "fieldId", fieldId },
        { "label", label },
        { "before", before },
        { "after", after },
        { "by", by },
    };
}

} // namespace lapidor
