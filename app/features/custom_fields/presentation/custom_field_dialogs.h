#pragma once

#include "features/custom_fields/domain/custom_field.h"

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace lapidor {

class ProviderContainer;

// The dialogs of the definitions screen. Each checks what was typed with the field rules; a
// refusal shows its message in a snack bar and keeps the dialog open. They give the definition
// to save, or none when cancelled. `fields` are all definitions loaded.

// A new definition of the entity.
QCoro::Task<std::optional<CustomField>> askNewCustomField(QWidget *anchor,
    ProviderContainer &container, CustomFieldEntity entity, QList<CustomField> fields);

// The field's document code and personal-data mark.
QCoro::Task<std::optional<CustomField>> askCustomFieldDocs(
    QWidget *anchor, ProviderContainer &container, CustomField field, QList<CustomField> fields);

// The field's label, options (a select field) and required mark; its type stays.
QCoro::Task<std::optional<CustomField>> askCustomFieldEdit(
    QWidget *anchor, ProviderContainer &container, CustomField field, QList<CustomField> fields);

// Whether the user confirms deleting the field.
QCoro::Task<bool> confirmCustomFieldDelete(QWidget *anchor, CustomField field);

} // namespace lapidor
