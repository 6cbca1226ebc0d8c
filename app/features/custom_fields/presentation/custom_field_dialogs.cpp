/*
 * Builds the modal forms that create or change a custom field definition, and the question asked
 * before a delete. Each ask function lays out its inputs, wraps them with formDialog, gives
 * guardWith a rule that reads the inputs on confirming, and lets answerOf run the dialog. The
 * rule, the optional save and the waiting coroutine share one heap-held result: the rule fills it,
 * the save sends it and answerOf returns it. The inputs are reached by plain pointers, so they may
 * be read only while the dialog lives.
 */
#include "features/custom_fields/presentation/custom_field_dialogs.h"

#include "core/utils/errors.h"
#include "core/utils/uuid.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/in_window_dialog.h"
#include "features/custom_fields/domain/custom_field_rules.h"
#include "features/custom_fields/presentation/custom_fields_feedback.h"
#include "features/custom_fields/presentation/custom_fields_form_parts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace lapidor {

namespace {

const QString optionsLabel = QStringLiteral("Варианты через «|»");

// The code and personal-data inputs the add and the documents dialogs share.
struct DocInputs
{
    FormTextField *code = nullptr;
    QCheckBox *sensitive = nullptr;
};

// Appends both inputs to the column in display order. The form owns them as their parent; the
// returned pointers own nothing and are valid only as long as the form.
DocInputs docInputs(QWidget *form, QVBoxLayout *column)
{
    DocInputs inputs;
    inputs.code = new FormTextField(QStringLiteral("custom-field-code"), QString(), form);
    inputs.code->setLabel(QStringLiteral("Код для документов"));
    inputs.code->setHelperText(QStringLiteral("С кодом поле печатается в договор и смету"));
    inputs.code->edit()->setPlaceholderText(QStringLiteral("например, passport_number"));
    column->addWidget(inputs.code);
    column->addWidget(checkRow(QStringLiteral("custom-field-sensitive"),
        QStringLiteral("Персональные данные"), QStringLiteral("Не в смете и не в журнале правок"),
        form, &inputs.sensitive));
    return inputs;
}

// The input starts empty and is not placed anywhere: the caller adds it to its column, which
// decides the order on screen.
FormTextField *textInput(const QString &key, const QString &label, QWidget *form)
{
    auto *field = new FormTextField(key, QString(), form);
    field->setLabel(label);
    return field;
}

// A dialog over the anchor's window holding the form; its buttons carry the kit's names.
InWindowDialog *formDialog(QWidget *anchor, const QString &title, QWidget *form,
    const QString &confirmText)
{
    auto *dialog = new InWindowDialog(anchor);
    dialog->setObjectName(QStringLiteral("custom-field-dialog"));
    dialog->setTitle(title);
    // The form arrives here without a parent; the scroll area takes ownership of it, so it goes
    // together with the dialog.
    dialog->setContent(new DialogFormScroll(form, QStringLiteral("custom-field-form")));
    dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel)
        ->setObjectName(QStringLiteral("custom-field-cancel"));
    dialog->addAction(confirmText, InWindowDialog::ActionRole::Confirm)
        ->setObjectName(QStringLiteral("custom-field-save"));
    return dialog;
}

// Runs the rule on confirming: its refusal is shown and keeps the dialog open, its result is
// what the dialog gives.
void guardWith(InWindowDialog *dialog, ProviderContainer &container,
    std::shared_ptr<std::optional<CustomField>> result, std::function<CustomField()> rule)
{
    // The guard is stored inside the dialog, so it refers to the dialog weakly. The container is
    // held by plain address and must outlive the dialog.
    QPointer<InWindowDialog> guard(dialog);
    ProviderContainer *store = &container;
    dialog->setAcceptGuard([guard, store, result, rule] {
        // The assignment takes place only once the rule has returned, so a refusal leaves the
        // result as it was. Exceptions other than ArgumentError are not caught here and leave the
        // guard.
        try {
            *result = rule();
            return true;
        } catch (const ArgumentError &refusal) {
            showCustomFieldsNotice(guard, *store, refusal.message());
            return false;
        }
    });
}

QCoro::Task<std::optional<CustomField>> answerOf(InWindowDialog *dialog,
    std::shared_ptr<std::optional<CustomField>> result, CustomFieldSave save)
{
    if (save) {
        // Dereferencing the result relies on the accept guard having filled it first. The
        // definition is passed by value, so a running save keeps its own copy. On failure a
        // refusal is shown word for word, while anything else gets the "Не сохранено: " prefix.
        dialog->setSend([result, save] { return save(**result); }, QString(),
            [](const std::exception_ptr &failure) {
                const std::optional<QString> refusal = customFieldsRefusal(failure);
                return refusal ? *refusal : notSavedText(failure);
            });
    }
    // The dialog's outcome decides, not the result: after a confirmed but failed save the result
    // already holds a definition, and cancelling then must still give none.
    if (!co_await showInWindow(dialog))
        co_return std::nullopt;
    co_return *result;
}

QString lowerLabel(CustomFieldEntity entity)
{
    return customFieldEntityLabel(entity).toLower();
}

} // namespace

// The fields are taken by value because the coroutine is suspended while the dialog is open, and
// the rule compares with this copy even if the caller's list changes meanwhile.
QCoro::Task<std::optional<CustomField>> askNewCustomField(QWidget *anchor,
    ProviderContainer &container, CustomFieldEntity entity, QList<CustomField> fields,
    CustomFieldSave save)
{
    QVBoxLayout *column = nullptr;
    QWidget *form = newDialogForm(&column);
    FormTextField *label = textInput(QStringLiteral("custom-field-label"), QStringLiteral("Название"), form);
    column->addWidget(label);
    QComboBox *type = nullptr;
    column->addWidget(labelledCombo(QStringLiteral("custom-field-type"), QStringLiteral("Тип"), form, &type));
    // The combo's rows follow this list, so a row index is also an index into it. Both the
    // visibility handler and the rule translate back through the same copy; sorting or filtering
    // one alone would pick wrong types.
    const QList<CustomFieldType> types = allCustomFieldTypes();
    for (CustomFieldType each : types)
        type->addItem(customFieldTypeLabel(each));
    type->setCurrentIndex(0);
    FormTextField *options = textInput(QStringLiteral("custom-field-options"), optionsLabel, form);
    // Hidden by hand, since the handler that follows the chosen type is connected only after the
    // combo has been filled.
    options->hide();
    column->addWidget(options);
    const DocInputs doc = docInputs(form, column);
    QCheckBox *required = nullptr;
    column->addWidget(checkRow(QStringLiteral("custom-field-required"),
        QStringLiteral("Обязательное в карточке"), QString(), form, &required));
    // Only a list has options; what was typed there stays while another type is chosen.
    QObject::connect(type, &QComboBox::currentIndexChanged, options, [options, types](int index) {
        // The index is -1 when nothing is chosen, and value() would answer that with a default
        // type, so the index is tested first.
        options->setVisible(index >= 0 && types.value(index) == CustomFieldType::select);
    });

    auto *dialog = formDialog(anchor, QStringLiteral("Новое поле: ") + lowerLabel(entity), form,
        QStringLiteral("Добавить"));
    auto result = std::make_shared<std::optional<CustomField>>();
    // Captures by copy: the widget pointers, the type list and the known fields. The inputs
    // themselves are read at each confirmation, so a corrected text is seen after a refusal.
    guardWith(dialog, container, result, [=] {
        CustomFieldDraft draft;
        draft.id = uuidV4();
        draft.entity = entity;
        draft.label = label->text();
        // Falls back to text when the combo has no current row.
        draft.type = types.value(type->currentIndex(), CustomFieldType::text);
        // Handed over whatever the type is, even while the input is hidden.
        draft.options = options->text();
        draft.code = doc.code->text();
        draft.required = required->isChecked();
        draft.sensitive = doc.sensitive->isChecked();
        return newCustomField(draft, fields);
    });
    co_return co_await answerOf(dialog, result, std::move(save));
}

QCoro::Task<std::optional<CustomField>> askCustomFieldDocs(QWidget *anchor,
    ProviderContainer &container, CustomField field, QList<CustomField> fields, CustomFieldSave save)
{
    QVBoxLayout *column = nullptr;
    QWidget *form = newDialogForm(&column);
    const DocInputs doc = docInputs(form, column);
    doc.code->setText(field.code);
    doc.sensitive->setChecked(field.sensitive);

    auto *dialog = formDialog(anchor, field.label, form, QStringLiteral("Сохранить"));
    auto result = std::make_shared<std::optional<CustomField>>();
    // Starts from a copy of the whole definition, so whatever this dialog does not show, such as
    // the label, options and sort, is saved back unchanged.
    guardWith(dialog, container, result, [=] {
        CustomField changed = field;
        // The field's own id goes along so that its present code does not count as taken: saving
        // "passport_number" again on the same field is no duplicate.
        changed.code = normalizeFieldCode(doc.code->text(), field.entity, fields, field.id);
        changed.sensitive = doc.sensitive->isChecked();
        return changed;
    });
    co_return co_await answerOf(dialog, result, std::move(save));
}

QCoro::Task<std::optional<CustomField>> askCustomFieldEdit(QWidget *anchor,
    ProviderContainer &container, CustomField field, QList<CustomField> fields, CustomFieldSave save)
{
    QVBoxLayout *column = nullptr;
    QWidget *form = newDialogForm(&column);
    FormTextField *label = textInput(QStringLiteral("custom-field-label"), QStringLiteral("Название"), form);
    label->setText(field.label);
    column->addWidget(label);
    // Stays null unless the field is a select. The rule tests the same flag before it touches the
    // pointer.
    FormTextField *options = nullptr;
    const bool select = field.type == CustomFieldType::select;
    if (select) {
        options = textInput(QStringLiteral("custom-field-options"), optionsLabel, form);
        // Options A and B appear as "A | B", using the separator that editCustomOptions splits at.
        options->setText(field.options.join(QStringLiteral(" | ")));
        // The server refuses to drop an option that cards still hold.
        options->setHelperText(QStringLiteral("Занятый вариант убрать нельзя"));
        column->addWidget(options);
    }
    QCheckBox *required = nullptr;
    column->addWidget(checkRow(QStringLiteral("custom-field-required"),
        QStringLiteral("Обязательное в карточке"), QString(), form, &required));
    required->setChecked(field.required);

    auto *dialog = formDialog(anchor,
        QStringLiteral("Поле: ") + customFieldTypeLabel(field.type).toLower(), form,
        QStringLiteral("Сохранить"));
    auto result = std::make_shared<std::optional<CustomField>>();
    guardWith(dialog, container, result, [=] {
        // The steps build on one another: the options are applied to the renamed copy, as starting
        // again from the field would lose the new label. A refusal in either step throws before
        // anything is stored, so no half-edited definition comes out.
        CustomField changed = renameCustomField(field, label->text(), fields);
        if (select)
            changed = editCustomOptions(changed, options->text());
        changed.required = required->isChecked();
        return changed;
    });
    co_return co_await answerOf(dialog, result, std::move(save));
}

// Only asks; deleting is left to the caller. The text tells the user beforehand that a field with
// values can merely be switched off.
QCoro::Task<bool> confirmCustomFieldDelete(QWidget *anchor, CustomField field)
{
    ConfirmSpec spec;
    spec.title = QStringLiteral("Удалить поле «") + field.label + QStringLiteral("»?");
    spec.text = QStringLiteral(
        "Удалится, только если ни в одной карточке нет значения. Иначе поле можно только отключить.");
    spec.confirmText = QStringLiteral("Удалить");
    spec.destructive = true;
    co_return co_await confirmInWindow(anchor, spec);
}

} // namespace lapidor
