#pragma once

#include "features/custom_fields/domain/custom_field.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace lapidor {

class ProviderContainer;

// Saves a definition a dialog holds; throws when it is not saved.
using CustomFieldSave = std::function<QCoro::Task<void>(CustomField field)>;

// The dialogs of the definitions screen. Each checks what was typed with the field rules; a
// refusal shows its message in a snack bar and keeps the dialog open. With save, the dialog
// saves the definition itself and, while that fails, stays open with the input and the reason.
// They give the definition (saved), or none when cancelled. `fields` are all definitions loaded.

// A new definition of the entity.
QCoro::Task<std::optional<CustomField>> askNewCustomField(QWidget *anchor,
    ProviderContainer &container, CustomFieldEntity entity, QList<CustomField> fields,
    CustomFieldSave save = {});

// The field's document code and personal-data mark.
QCoro::Task<std::optional<CustomField>> askCustomFieldDocs(QWidget *anchor,
    ProviderContainer &container, CustomField field, QList<CustomField> fields,
    CustomFieldSave save = {});

// The field's label, options (a select field) and required mark; its type stays.
QCoro::Task<std::optional<CustomField>> askCustomFieldEdit(QWidget *anchor,
    ProviderContainer &container, CustomField field, QList<CustomField> fields,
    CustomFieldSave save = {});

// Whether the user confirms deleting the field.
QCoro::Task<bool> confirmCustomFieldDelete(QWidget *anchor, CustomField field);

} // namespace lapidor
