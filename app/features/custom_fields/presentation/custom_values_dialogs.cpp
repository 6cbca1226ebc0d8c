/*
 * Builds two dialogs for a record's custom values: an edit form and a change log. The form pairs
 * each field id with a function that reads its input. On confirm these texts become edits, the
 * field rules turn them into new values or refuse them, and the difference from the starting
 * values becomes the change list. Both are saved together by a detached coroutine, which closes
 * the dialog on success and frees it for another try on failure. The log dialog observes its
 * provider and replaces its whole body on each state.
 */
#include "features/custom_fields/presentation/custom_values_dialogs.h"

#include "core/async/detached.h"
#include "core/auth/auth_providers.h"
#include "core/state/async_value.h"
#include "core/state/consumer.h"
#include "core/utils/display_time.h"
#include "core/utils/errors.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "features/custom_fields/domain/custom_field_rules.h"
#include "features/custom_fields/presentation/custom_fields_feedback.h"
#include "features/custom_fields/presentation/custom_fields_form_parts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace lapidor {

namespace {

// Reads the text an input holds now.
using TextOf = std::function<QString()>;

// The star marks a required field: "Size" becomes "Size *".
QString inputLabel(const CustomField &field)
{
    return field.required ? field.label + QStringLiteral(" *") : field.label;
}

// One input for the field, filled with its current text; gives how to read its text back.
TextOf addInput(const CustomField &field, const QString &current, QWidget *form, QVBoxLayout *column)
{
    const QString key = QStringLiteral("custom-value-") + field.id;
    switch (field.type) {
    case CustomFieldType::select: {
        QComboBox *box = nullptr;
        column->addWidget(labelledCombo(key, field.label, form, &box));
        box->addItem(QStringLiteral("—"));
        box->addItems(field.options);
        // A stored value no longer among the options starts with nothing chosen, and stays
        // the text (and so is refused) until something is chosen.
        const qsizetype index = field.options.indexOf(current);
        // The dash at index 0 shifts the options by one: with options A and B, a stored B is found
        // at 1 and selected at 2.
        box->setCurrentIndex(index < 0 ? -1 : int(index) + 1);
        // The text lives apart from the box, because a box with nothing chosen could not give back
        // a stored value that left the options.
        auto text = std::make_shared<QString>(current);
        // Connected only after the starting index is set. Otherwise moving from the dash to
        // "nothing chosen" would fire this handler and wipe the stored text.
        QObject::connect(box, &QComboBox::currentIndexChanged, box, [text, box](int chosen) {
            *text = chosen <= 0 ? QString() : box->itemText(chosen);
        });
        return [text] { return *text; };
    }
    case CustomFieldType::checkbox: {
        QCheckBox *box = nullptr;
        column->addWidget(checkRow(key, field.label, QString(), form, &box));
        box->setChecked(current == QLatin1String("1"));
        // An untouched box hands back exactly what was stored, even a text other than "1" that is
        // drawn as unticked, so opening and saving does not alter it. Ticking gives "1", unticking
        // gives an empty text.
        auto text = std::make_shared<QString>(current);
        QObject::connect(box, &QCheckBox::toggled, box,
            [text](bool on) { *text = on ? QStringLiteral("1") : QString(); });
        return [text] { return *text; };
    }
    case CustomFieldType::textarea: {
        auto *area = new FormTextArea(key, form);
        area->setLabel(inputLabel(field));
        area->setText(current);
        column->addWidget(area);
        // The reader holds a bare pointer to the input, so it may be called only while the form
        // exists. The confirm handler meets this, since it is bound to the dialog that holds the
        // form.
        return [area] { return area->text(); };
    }
    // The remaining types share the single-line input built below; the second switch only tunes
    // it.
    default:
        break;
    }
    auto *line = new FormTextField(key, QString(), form);
    line->setLabel(inputLabel(field));
    line->setText(current);
    QLineEdit *edit = line->edit();
    // The hints steer an on-screen keyboard and do not filter a physical one, so the typed text is
    // still judged by applyCustomEdits on confirm.
    switch (field.type) {
    case CustomFieldType::number:
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        break;
    case CustomFieldType::phone:
        edit->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        break;
    case CustomFieldType::email:
        edit->setInputMethodHints(Qt::ImhEmailCharactersOnly);
        break;
    case CustomFieldType::url:
        edit->setInputMethodHints(Qt::ImhUrlCharactersOnly);
        break;
    case CustomFieldType::date:
        edit->setPlaceholderText(QStringLiteral("ГГГГ-ММ-ДД"));
        break;
    default:
        break;
    }
    column->addWidget(line);
    return [line] { return line->text(); };
}

// Gives an empty name when no user is in the session; logRow then leaves the author out of its
// line.
QString authorName(ProviderContainer &container)
{
    const AuthState session = container.read(authProvider);
    return session.user ? session.user->fullName : QString();
}

// Owns its store, values and changes, so the request can finish after the dialog is gone. The
// container is only a reference and is used solely after the dialog has been found alive.
QCoro::Task<void> saveValues(QPointer<InWindowDialog> dialog, ProviderContainer &container,
    std::shared_ptr<CustomFieldsStore> store, CustomRecordKey record, CustomValues values,
    QList<CustomValueChange> changes)
{
    // The exception is kept rather than handled in the catch block, so that success and failure
    // both pass the check for a closed dialog first.
    std::exception_ptr failure;
    try {
        co_await store->saveValues(record.entity, record.recordId, values, changes);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!dialog)
        co_return;
    if (!failure) {
        // Confirming does not close this dialog by itself, so a successful save has to do it.
        dialog->accept();
        co_return;
    }
    dialog->setBusy(false);
    // A rejection carries the server's words; what was typed stays in the dialog.
    const std::optional<QString> refusal = customFieldsRefusal(failure);
    showCustomFieldsNotice(dialog, container,
        refusal ? QStringLiteral("Не сохранено: ") + *refusal : notSavedText(failure));
}

// The compact row of one log line.
QWidget *logRow(const CustomValueChange &change, QWidget *parent)
{
    // An empty side is drawn as a dash: a "Size" first set to L reads "Size: — → L".
    const auto shown = [](const QString &value) {
        return value.isEmpty() ? QStringLiteral("—") : value;
    };
    // Only the parts that exist are collected, so a line without an author or a time shows no
    // stray separator.
    QStringList about;
    if (!change.by.isEmpty())
        about << change.by;
    if (change.at)
        about << displayStamp(*change.at);

    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("custom-values-log-row"));
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(2);
    auto *title = new ThemedLabel(change.label + QStringLiteral(": ") + shown(change.before)
            + QStringLiteral(" → ") + shown(change.after),
        &ColorScheme::onSurface, 14, row);
    title->setObjectName(QStringLiteral("custom-values-log-title"));
    title->setWordWrap(true);
    layout->addWidget(title);
    auto *subtitle = new ThemedLabel(about.join(QStringLiteral(" · ")), &ColorScheme::onSurfaceVariant, 12, row);
    subtitle->setObjectName(QStringLiteral("custom-values-log-subtitle"));
    layout->addWidget(subtitle);
    return row;
}

// The dialog's body for the log's state: progress, a message or the lines.
QWidget *logBody(const AsyncValue<QList<CustomValueChange>> &log)
{
    // Made without a parent: the layout that receives the body takes it over.
    const auto message = [](const QString &text) -> QWidget * {
        auto *label = new ThemedLabel(text, &ColorScheme::onSurfaceVariant, 14, nullptr);
        label->setObjectName(QStringLiteral("custom-values-log-message"));
        label->setWordWrap(true);
        return label;
    };
    // The error is looked at first, so it wins over any lines the state may still carry.
    if (log.hasError())
        return message(failureNotice(QStringLiteral("Журнал не загрузился"), log.error()));
    const QList<CustomValueChange> *lines = log.valueOrNull();
    if (!lines) {
        auto *bar = new QProgressBar;
        bar->setObjectName(QStringLiteral("custom-values-log-progress"));
        // An equal minimum and maximum of 0 makes Qt draw a moving busy bar, as the length of the
        // read is unknown.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setMaximumHeight(4);
        return bar;
    }
    if (lines->isEmpty())
        return message(QStringLiteral("Правок ещё не было"));
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const CustomValueChange &change : *lines)
        column->addWidget(logRow(change, list));
    column->addStretch(1);
    return new DialogFormScroll(list, QStringLiteral("custom-values-log-list"));
}

} // namespace

QCoro::Task<bool> editCustomValues(QWidget *anchor, ProviderContainer &container,
    CustomRecordKey record, QList<CustomField> fields, CustomValues current)
{
    // Checked before any widget is made, so leaving here has nothing to clean up.
    if (!container.read(customFieldsStoreProvider))
        co_return false;

    QVBoxLayout *column = nullptr;
    QWidget *form = newDialogForm(&column);
    // Kept in the order of the fields; each id travels with its reader, so the handler needs no
    // access to the widgets themselves.
    QList<QPair<QString, TextOf>> inputs;
    for (const CustomField &field : fields)
        inputs.append({ field.id, addInput(field, current.value(field.id), form, column) });
    column->addStretch(1);

    auto *dialog = new InWindowDialog(anchor);
    dialog->setObjectName(QStringLiteral("custom-values-dialog"));
    dialog->setTitle(QStringLiteral("Дополнительно"));
    dialog->setContent(new DialogFormScroll(form, QStringLiteral("custom-values-form")));
    dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel)
        ->setObjectName(QStringLiteral("custom-values-cancel"));
    dialog->addAction(QStringLiteral("Сохранить"), InWindowDialog::ActionRole::Confirm)
        ->setObjectName(QStringLiteral("custom-values-save"));
    // The dialog must stay open until the server has answered, or a refused save would lose what
    // was typed.
    dialog->setCloseOnConfirm(false);

    QPointer<InWindowDialog> guard(dialog);
    // Captured as a pointer, because a by-copy capture of the reference would copy the container
    // itself.
    ProviderContainer *held = &container;
    QObject::connect(dialog, &InWindowDialog::confirmRequested, dialog,
        [guard, held, record, fields, current, inputs] {
            CustomEdits edits;
            for (const auto &[fieldId, textOf] : inputs)
                edits.append({ fieldId, textOf() });
            CustomValues values;
            // A refusal by the rules ends the handler before anything is sent, with the dialog and
            // its inputs left as they are.
            try {
                values = applyCustomEdits(fields, current, edits, record.entity);
            } catch (const ArgumentError &refusal) {
                showCustomFieldsNotice(guard, *held, refusal.message());
                return;
            }
            // Read again rather than kept from the opening, since the store may have gone while
            // the dialog was open.
            const auto store = held->read(customFieldsStoreProvider);
            if (!store)
                return;
            // Compared with the values the dialog was opened with, not with what the server holds
            // at this moment.
            QList<CustomValueChange> changes
                = customValueChanges(fields, current, values, record.entity);
            const QString author = authorName(*held);
            for (CustomValueChange &change : changes)
                change.by = author;
            // Set before the launch: a save that failed without waiting would clear the flag
            // first, and the dialog would then stay busy for good.
            guard->setBusy(true);
            launchDetached(saveValues(guard, *held, store, record, values, changes),
                QStringLiteral("save custom values"));
        });
    // The handler's captures are copies, but the container behind the pointer must live as long as
    // the dialog.
    co_return co_await showInWindow(dialog);
}

void showCustomValuesLog(QWidget *anchor, ProviderContainer &container, CustomRecordKey record)
{
    auto *dialog = new InWindowDialog(anchor);
    dialog->setObjectName(QStringLiteral("custom-values-log"));
    dialog->setTitle(QStringLiteral("Журнал правок"));
    // The panel is 420 wide at most and otherwise leaves 32 of the window free: a window of 1000
    // gives 420, one of 400 gives 368.
    dialog->setPanelShape([](int windowWidth) { return std::min(420, windowWidth - 32); }, 28, 24);
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    dialog->setContent(holder);
    dialog->addAction(QStringLiteral("Закрыть"), InWindowDialog::ActionRole::Cancel)
        ->setObjectName(QStringLiteral("custom-values-log-close"));
    // Bound to the dialog rather than the anchor, because the callback writes into a layout that
    // dies with the dialog.
    observe(dialog, container, customValuesLogProvider(record),
        [layout](const AsyncValue<QList<CustomValueChange>> &log) {
            // Taking an item out of a layout deletes neither the item nor its widget, so both are
            // deleted here; otherwise the old body would stay beside the new one.
            while (QLayoutItem *item = layout->takeAt(0)) {
                delete item->widget();
                delete item;
            }
            layout->addWidget(logBody(log));
        });
    dialog->open();
}

} // namespace lapidor
