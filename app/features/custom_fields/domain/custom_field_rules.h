#pragma once

// The rules every piece of the custom fields feature applies. All are pure; a refusal is an
// ArgumentError whose message is a Russian text for the user, and nothing changes on a refusal.

#include "features/custom_fields/domain/custom_field.h"

#include <QSet>

namespace lapidor {

// Longest value a field holds, in UTF-16 code units after trimming.
inline constexpr int customValueMaxLength = 500;

// The active definitions of the entity, ascending by sort (equal sorts keep their order).
QList<CustomField> activeFieldsFor(const QList<CustomField> &fields, CustomFieldEntity entity);

// "—" without a value, "да" for a set check box, dd.MM.yyyy for a date, else the value as stored.
QString displayCustomValue(const CustomField &field, const std::optional<QString> &value);

// The value to store for the typed text; empty means no value. Refuses a text the type does
// not accept.
QString normalizeCustomValue(const CustomField &field, const std::optional<QString> &raw);

// The record's values after the edits: values of fields not among the definitions (inactive
// ones, the other entity's) stay as they are; edits of unknown fields are ignored. The first
// refusal ends the whole operation.
CustomValues applyCustomEdits(const QList<CustomField> &fields, const CustomValues &oldValues,
    const CustomEdits &edits, CustomFieldEntity entity);

// One change per field of the entity whose value differs, in the definitions' order; values of
// sensitive fields are masked as "•••". The author is left empty.
QList<CustomValueChange> customValueChanges(const QList<CustomField> &fields,
    const CustomValues &oldValues, const CustomValues &newValues, CustomFieldEntity entity);

// The lines a document prints: active fields of the entity with a code and a value, by sort.
QList<DocCustomLine> documentCustomLines(
    const QList<CustomField> &fields, const CustomValues &values, CustomFieldEntity entity);

// The code to store (trimmed, lower case; empty: no code). Refuses a malformed code and one that
// another field of the same entity already carries.
QString normalizeFieldCode(const QString &rawCode, CustomFieldEntity entity,
    const QList<CustomField> &fields, const QString &editedFieldId);

// What the user typed for a new definition.
struct CustomFieldDraft
{
    QString id; // a new version-4 UUID
    CustomFieldEntity entity = CustomFieldEntity::customer;
    QString label;
    CustomFieldType type = CustomFieldType::text;
    QString options; // choices separated by "|"
    QString code;
    bool required = false;
    bool sensitive = false;
};

// A new active definition placed after the entity's others.
CustomField newCustomField(const CustomFieldDraft &draft, const QList<CustomField> &fields);

// The definition with the new trimmed label, unless another field of its entity has it.
CustomField renameCustomField(
    const CustomField &field, const QString &rawLabel, const QList<CustomField> &fields);

// The select field with the "|"-separated options. An old option dropped from the list while it
// is among optionsInUse is refused; the client does not know every record's values, so its
// callers pass none and the server guards the options still held.
CustomField editCustomOptions(
    const CustomField &field, const QString &rawOptions, const QSet<QString> &optionsInUse = {});

// Moves the field one place up (step -1) or down (+1) among its entity's fields and renumbers
// them 1, 2, 3 …; gives only the definitions whose sort changed, with their new sort. Empty when
// the field cannot move that way.
QList<CustomField> moveCustomField(
    const QList<CustomField> &fields, const CustomField &moved, int step);

} // namespace lapidor
