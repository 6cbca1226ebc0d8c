#pragma once

// The organisation's own extra fields of customers and orders: definitions, the values of one
// record, the change log and the lines printed on documents. These records are plain values
// without equality of their own: the rules find definitions by id.

#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace lapidor {

// The kind of record a field belongs to, in this order.
enum class CustomFieldEntity { customer, order };

QString customFieldEntityCode(CustomFieldEntity entity);
QString customFieldEntityLabel(CustomFieldEntity entity);
// None for none or a code that is not listed.
std::optional<CustomFieldEntity> customFieldEntityFromCode(const std::optional<QString> &code);
// "CustomFieldEntity.customer"
QString toString(CustomFieldEntity entity);
QList<CustomFieldEntity> allCustomFieldEntities();

// The value type of a field, in the order the definitions screen lists them.
enum class CustomFieldType { text, textarea, number, date, select, phone, email, url, checkbox };

QString customFieldTypeCode(CustomFieldType type);
QString customFieldTypeLabel(CustomFieldType type);
// text for none or a code that is not listed.
CustomFieldType customFieldTypeFromCode(const std::optional<QString> &code);
// "CustomFieldType.select"
QString toString(CustomFieldType type);
QList<CustomFieldType> allCustomFieldTypes();

// One field definition.
struct CustomField
{
    QString id; // empty when the server sent none
    CustomFieldEntity entity = CustomFieldEntity::customer;
    QString label;
    CustomFieldType type = CustomFieldType::text;
    QStringList options; // select fields only
    int sort = 0;
    bool active = true;
    QString code; // empty: not printed on documents
    bool sensitive = false; // personal data: masked in the change log
    bool required = false;

    // None for a definition without a known entity or with an empty label. A key present with
    // a value of the wrong JSON type is a TypeError (the whole answer is unreadable).
    static std::optional<CustomField> fromMap(const QString &id, const Json &map);
    // "entity", "label", "type", "options", "sort", "active", "code", "sensitive", "required";
    // no id.
    Json toMap() const;
};

// Field id → value. A field without a value has no entry; never an empty text.
using CustomValues = QMap<QString, QString>;
// Field id → raw typed text, in the order the caller applies them.
using CustomEdits = QList<QPair<QString, QString>>;

// One line of a record's change log. Empty before or after: there was no value.
struct CustomValueChange
{
    QString fieldId;
    QString label; // the field's label at the time of the change
    QString before;
    QString after;
    QString by; // who made the change; empty when not known
    std::optional<DateTime> at;

    // Missing keys give empty texts; a non-text value is a TypeError.
    static CustomValueChange fromMap(const Json &map, std::optional<DateTime> at);
    // "fieldId", "label", "before", "after", "by": the time is the server's to set.
    Json toMap() const;
};

// One custom line printed on an order document.
struct DocCustomLine
{
    QString label;
    QString value; // as displayed
    bool sensitive = false;
};

} // namespace lapidor
