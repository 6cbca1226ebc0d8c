/*
 * Converts custom field definitions and change log entries to and from JSON, and maps the entity
 * and type enums to their wire codes and Russian labels. Two constant tables hold the enum
 * mappings, and small templates search them for the public code, label and list functions. Reading
 * is tolerant of unknown codes and odd flags but strict about mistyped text and number keys.
 * Writing uses the same codes, so a definition written by toMap reads back through fromMap.
 */
#include "features/custom_fields/domain/custom_field.h"

#include "core/utils/shown_text.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace lapidor {

namespace {

// Any number, truncated; held within int so that an absurd value cannot overflow.
int truncatedSort(double value)
{
    // NaN needs its own answer: clamp would let it through, and converting it to int is undefined.
    if (std::isnan(value))
        return 0;
    // A double represents both int limits exactly, so the cast after clamping stays in range: 3.9
    // gives 3, -2.7 gives -2 and 1e12 gives 2147483647.
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(std::trunc(value), lowest, highest));
}

// One table row: an enum value with its code on the wire and its label on screen.
template <typename E> struct Wire
{
    E value;
    const char *code;
    const char16_t *label;
};

// Row order is also the order allCustomFieldEntities returns; the same holds for the types below.
constexpr Wire<CustomFieldEntity> entityWires[] = {
    { CustomFieldEntity::customer, "customer", u"Клиент" },
    { CustomFieldEntity::order, "order", u"Заказ" },
};

constexpr Wire<CustomFieldType> typeWires[] = {
    { CustomFieldType::text, "text", u"Текст" },
    { CustomFieldType::textarea, "textarea", u"Многострочный текст" },
    { CustomFieldType::number, "number", u"Число" },
    { CustomFieldType::date, "date", u"Дата" },
    { CustomFieldType::select, "select", u"Список" },
    { CustomFieldType::phone, "phone", u"Телефон" },
    { CustomFieldType::email, "email", u"Почта" },
    { CustomFieldType::url, "url", u"Ссылка" },
    { CustomFieldType::checkbox, "checkbox", u"Флажок" },
};

// Each enumerator must have a row in its table, because the search result is dereferenced without
// a check. Extend the table together with the enum.
template <typename E, std::size_t N> const Wire<E> &wireOf(const Wire<E> (&wires)[N], E value)
{
    return *std::find_if(std::begin(wires), std::end(wires),
        [value](const Wire<E> &wire) { return wire.value == value; });
}

// The comparison is exact, so "Order" or " order" is not recognised. What an unknown code means is
// left to the caller: none for entities, text for types.
template <typename E, std::size_t N>
std::optional<E> fromWire(const Wire<E> (&wires)[N], const std::optional<QString> &code)
{
    if (code) {
        for (const Wire<E> &wire : wires) {
            if (*code == QLatin1String(wire.code))
                return wire.value;
        }
    }
    return std::nullopt;
}

template <typename E, std::size_t N> QList<E> valuesOf(const Wire<E> (&wires)[N])
{
    QList<E> values;
    for (const Wire<E> &wire : wires)
        values.append(wire.value);
    return values;
}

} // namespace

QString customFieldEntityCode(CustomFieldEntity entity)
{
    return QLatin1String(wireOf(entityWires, entity).code);
}

QString customFieldEntityLabel(CustomFieldEntity entity)
{
    return QString::fromUtf16(wireOf(entityWires, entity).label);
}

std::optional<CustomFieldEntity> customFieldEntityFromCode(const std::optional<QString> &code)
{
    return fromWire(entityWires, code);
}

QString toString(CustomFieldEntity entity)
{
    return QStringLiteral("CustomFieldEntity.") + customFieldEntityCode(entity);
}

QList<CustomFieldEntity> allCustomFieldEntities()
{
    return valuesOf(entityWires);
}

QString customFieldTypeCode(CustomFieldType type)
{
    return QLatin1String(wireOf(typeWires, type).code);
}

QString customFieldTypeLabel(CustomFieldType type)
{
    return QString::fromUtf16(wireOf(typeWires, type).label);
}

CustomFieldType customFieldTypeFromCode(const std::optional<QString> &code)
{
    // A type this build does not know still yields a usable field, edited and shown as plain text.
    return fromWire(typeWires, code).value_or(CustomFieldType::text);
}

QString toString(CustomFieldType type)
{
    return QStringLiteral("CustomFieldType.") + customFieldTypeCode(type);
}

QList<CustomFieldType> allCustomFieldTypes()
{
    return valuesOf(typeWires);
}

std::optional<CustomField> CustomField::fromMap(const QString &id, const Json &map)
{
    const std::optional<CustomFieldEntity> entity
        = customFieldEntityFromCode(jsonOptString(map, "entity"));
    // The label is trimmed before the emptiness check below, so one made of spaces drops the
    // definition.
    const QString label = saneText(jsonOptString(map, "label").value_or(QString()).trimmed());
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
    // Options are lenient: a missing or non-array value leaves the list empty, and elements that
    // are not text or are blank are skipped without failing the definition.
    if (const auto options = map.find("options"); options != map.end() && options->is_array()) {
        for (const Json &option : *options) {
            if (!option.is_string())
                continue;
            const QString text = saneText(asString(option).trimmed());
            if (!text.isEmpty())
                field.options.append(text);
        }
    }
    field.sort = sort ? truncatedSort(*sort) : 0;
    const auto active = map.find("active");
    // Only an explicit false switches a field off. A missing key, null or 0 leaves it active.
    field.active = !(active != map.end() && active->is_boolean() && !active->get<bool>());
    field.code = code;
    // The opposite default from "active": only a literal true counts, so a missing key, null or 1
    // reads as false.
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
    // An explicit array makes a field without options send [] rather than null.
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
    // A lambda shared by the five text keys, so a missing one becomes an empty text in the same
    // way for each.
    const auto text
        = [&map](const char *key) { return jsonOptString(map, key).value_or(QString()); };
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
