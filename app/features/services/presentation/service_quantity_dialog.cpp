/*
 * Asks for a service quantity in a one-field dialog and wraps the exchange in a coroutine that
 * yields the accepted number or none. The field's rule and the accept guard share m_checked: the
 * guard sets it, parses the text into m_value and revalidates, so an error can show only once a
 * submit has been tried. The coroutine then receives the number through the handler of the
 * finished signal.
 */
#include "features/services/presentation/service_quantity_dialog.h"

#include "core/utils/unit_labels.h"
#include "core/widgets/form_text_field.h"
#include "features/services/domain/service_quantity.h"
#include "features/services/presentation/price_breakdown_widget.h"

#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>

#include <memory>

namespace lapidor {

ServiceQuantityDialog::ServiceQuantityDialog(
    QWidget *anchor, const QString &unit, double quantity, const std::optional<QString> &title)
    : InWindowDialog(anchor)
{
    setObjectName(QStringLiteral("service-quantity-dialog"));
    setTitle(title.value_or(QStringLiteral("Количество")));
    m_field = new FormTextField(QStringLiteral("service-quantity"), QString());
    m_field->setLabel(QStringLiteral("Количество"));
    m_field->setHelperText(QStringLiteral("Дробные значения — через запятую или точку"));
    m_field->setSuffix(unitLabel(unit));
    m_field->setText(PriceBreakdownWidget::formatQuantity(quantity));
    QLineEdit *edit = m_field->edit();
    // This limits the characters, not their arrangement: "1,2,3" or an empty field gets past it
    // and is left to parseServiceQuantity at submit.
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), edit));
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The error shows after a refused submit and goes with the next edit.
    m_field->setValidateWhileTyping(false);
    m_field->setRule([this](const QString &text) -> std::optional<QString> {
        if (m_checked && !parseServiceQuantity(text))
            return QStringLiteral("Введите число больше 0 (например 12,5)");
        return std::nullopt;
    });
    connect(edit, &QLineEdit::textEdited, this, [this] {
        // With the flag cleared first, the rule passes whatever the text is, so validate() takes
        // the error away at the first edit.
        m_checked = false;
        m_field->validate();
    });
    setContent(m_field);
    addAction(QStringLiteral("Отмена"), ActionRole::Cancel);
    addAction(QStringLiteral("Готово"), ActionRole::Confirm);
    setAcceptGuard([this] {
        // Must precede validate(): with the flag unset the rule would pass and a refused submit
        // would show no error.
        m_checked = true;
        m_value = parseServiceQuantity(m_field->text());
        m_field->validate();
        if (!m_value)
            m_field->edit()->setFocus(Qt::OtherFocusReason);
        return m_value.has_value();
    });
}

QCoro::Task<std::optional<double>> showServiceQuantityDialog(
    QWidget *anchor, QString unit, double quantity, std::optional<QString> title)
{
    QPointer<ServiceQuantityDialog> dialog
        = new ServiceQuantityDialog(anchor, unit, quantity, title);
    // Shared with the handler, so the result does not depend on the dialog's lifetime; it stays
    // empty when the dialog is cancelled.
    auto value = std::make_shared<std::optional<double>>();
    // Read before the dialog deletes itself after closing.
    QObject::connect(dialog, &InWindowDialog::finished, dialog, [dialog, value](bool accepted) {
        if (accepted && dialog)
            *value = dialog->value();
    });
    co_await showInWindow(dialog);
    co_return *value;
}

} // namespace lapidor
