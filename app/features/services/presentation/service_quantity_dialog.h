#pragma once

#include "core/widgets/in_window_dialog.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace lapidor {

class FormTextField;

// Asks for a service's quantity: one field that takes only digits, "." and ",", starting with
// the current quantity. "Готово" (or Enter) accepts a positive number, stored normalised;
// anything else keeps the dialog open with its error until the text is edited again.
//
// Object names: the field "service-quantity" (its error line "service-quantity-error").
class ServiceQuantityDialog : public InWindowDialog
{
    Q_OBJECT

public:
    ServiceQuantityDialog(QWidget *anchor, const QString &unit, double quantity,
        const std::optional<QString> &title = std::nullopt);

    FormTextField *field() const { return m_field; }
    // The accepted quantity; none until "Готово" succeeds.
    std::optional<double> value() const { return m_value; }

private:
    FormTextField *m_field;
    std::optional<double> m_value;
    bool m_checked = false;
};

// Opens the dialog over the anchor's window: the accepted quantity, or none when cancelled.
QCoro::Task<std::optional<double>> showServiceQuantityDialog(
    QWidget *anchor, QString unit, double quantity, std::optional<QString> title = std::nullopt);

} // namespace lapidor
