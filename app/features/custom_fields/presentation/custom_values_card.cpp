/*
 * Shows one record's custom values as rows of label and value, with buttons that open an edit
 * dialog and a change log. Two observers, one on the field definitions and one on the record's
 * values, copy what was last loaded into members and then call showState, which rebuilds the rows
 * from both, so the two may arrive in either order. An edit runs as a detached coroutine. After a
 * save it leaves the card's own copies alone and invalidates the providers, so the new values
 * return through the same observer.
 */
#include "features/custom_fields/presentation/custom_values_card.h"

#include "core/async/detached.h"
#include "core/state/async_value.h"
#include "core/state/consumer.h"
#include "core/widgets/card.h"
#include "core/widgets/card_header.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "core/widgets/user_error_text.h"
#include "features/custom_fields/data/custom_fields_providers.h"
#include "features/custom_fields/domain/custom_field_rules.h"
#include "features/custom_fields/presentation/custom_values_dialogs.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// One compact row: the field's label, its value at the end.
QWidget *valueRow(const CustomField &field, const QString &value, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("custom-value-row-") + field.id);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(16);
    auto *label = new ThemedLabel(field.label, &ColorScheme::onSurfaceVariant, 14, row);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    auto *shown = new ThemedLabel(value, &ColorScheme::onSurface, 14, row);
    shown->setObjectName(QStringLiteral("custom-value-text"));
    shown->setWordWrap(true);
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Label and value have equal stretch, so two long texts share the width and wrap instead of
    // one squeezing out the other.
    layout->addWidget(shown, 1);
    return row;
}

} // namespace

CustomValuesCard::CustomValuesCard(
    ProviderContainer &container, CustomFieldEntity entity, QString recordId, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_entity(entity)
    , m_recordId(std::move(recordId))
{
    setObjectName(QStringLiteral("custom-values-card"));
    auto *card = new Card(this);
    auto *column = new QVBoxLayout(card);
    column->setSpacing(0);

    auto *header = new CardHeader(QStringLiteral("Дополнительно"), card);
    QPushButton *log
        = textButton(QStringLiteral("Журнал"), QStringLiteral("custom-values-log-open"), card);
    header->addTrailing(log);
    m_edit = textButton(QStringLiteral("Изменить"), QStringLiteral("custom-values-edit"), card);
    header->addTrailing(m_edit);
    column->addWidget(header);

    m_valuesFailedRow
        = new ThemedLabel(QStringLiteral("Значения не загрузились"), &ColorScheme::error, 14, card);
    m_valuesFailedRow->setObjectName(QStringLiteral("custom-values-failed"));
    m_valuesFailedRow->setContentsMargins(0, 4, 0, 4);
    column->addWidget(m_valuesFailedRow);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(0);
    column->addLayout(m_rows);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);

    const CustomRecordKey record { m_entity, m_recordId };
    connect(log, &QPushButton::clicked, this,
        [this, record] { showCustomValuesLog(this, m_container, record); });
    // The button is enabled by the values alone, so the definitions are checked here as well. Both
    // go into the coroutine as copies: a reload that replaces the members while the dialog is open
    // does not change what the edit started from.
    connect(m_edit, &QPushButton::clicked, this, [this] {
        if (!m_fields || !m_values)
            return;
        launchDetached(edit(activeFieldsFor(*m_fields, m_entity), *m_values),
            QStringLiteral("edit custom values"));
    });

    observe(this, container, customFieldsProvider,
        [this](const AsyncValue<QList<CustomField>> &fields) {
            // A state that carries no value leaves the last definitions in place, so the rows stay
            // up during such a state.
            if (const QList<CustomField> *loaded = fields.valueOrNull())
                m_fields = *loaded;
            showState();
        });
    observe(this, container, customValuesProvider(record),
        [this](const AsyncValue<CustomValues> &values) {
            if (const CustomValues *loaded = values.valueOrNull())
                m_values = *loaded;
            // Taken afresh from each state, so the notice goes away with the next state that has
            // no error. Older values remain in the rows below it meanwhile.
            m_valuesFailed = values.hasError();
            if (m_valuesFailed)
                m_valuesFailedRow->setText(
                    failureNotice(QStringLiteral("Значения не загрузились"), values.error()));
            showState();
        });
}

CustomValuesCard::~CustomValuesCard() = default;

void CustomValuesCard::showState()
{
    // Definitions not read yet count as an empty list, which keeps the card hidden until they
    // come.
    const QList<CustomField> fields
        = m_fields ? activeFieldsFor(*m_fields, m_entity) : QList<CustomField>();
    // Without a field to show the card takes no room.
    if (fields.isEmpty())
        hide();
    else
        showOncePlaced(this);
    // Nothing resets the values once they were read, so a later failed reload leaves editing
    // enabled on the last ones.
    m_edit->setEnabled(m_values.has_value());
    m_valuesFailedRow->setVisible(m_valuesFailed);

    // Deleting the holder takes its rows with it, so each call starts from an empty place and
    // repeated states do not pile rows up.
    if (m_rowsHolder) {
        m_rows->removeWidget(m_rowsHolder);
        delete m_rowsHolder;
    }
    m_rowsHolder = new QWidget(this);
    auto *rows = new QVBoxLayout(m_rowsHolder);
    rows->setContentsMargins(0, 4, 0, 0);
    rows->setSpacing(0);
    // Before the first values arrive each field still gets its row, drawn as having no value.
    const CustomValues values = m_values.value_or(CustomValues {});
    for (const CustomField &field : fields) {
        // A missing entry is passed as nullopt and a stored empty text as an empty string, so the
        // display rule can tell them apart.
        const auto value
            = values.contains(field.id) ? std::optional(values.value(field.id)) : std::nullopt;
        rows->addWidget(valueRow(field, displayCustomValue(field, value), m_rowsHolder));
    }
    m_rows->addWidget(m_rowsHolder);
}

QCoro::Task<void> CustomValuesCard::edit(QList<CustomField> fields, CustomValues current)
{
    // The key and the container reference are taken out of the members before the wait, because
    // the card may be deleted by the time the dialog ends.
    const CustomRecordKey record { m_entity, m_recordId };
    ProviderContainer &container = m_container;
    QPointer<CustomValuesCard> self(this);
    const bool saved = co_await editCustomValues(this, container, record, fields, current);
    // A card closed meanwhile (its page or the program) may have outlived its container.
    if (!saved || !self)
        co_return;
    // Read again rather than patched: the card and the log show what the server holds.
    container.invalidate(customValuesProvider(record));
    container.invalidate(customValuesLogProvider(record));
}

} // namespace lapidor
