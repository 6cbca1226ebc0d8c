#pragma once

#include "core/widgets/in_window_dialog.h"
#include "features/payroll/domain/payroll_records.h"

#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>

#include <memory>
#include <optional>

namespace lapidor {

class FormTextArea;
class FormTextField;
class Switch;
class ThemedLabel;

// Edits the organisation's payroll rates; it sends nothing itself. "Сохранить" closes it with
// new rates unless a portrait line cannot be read, "Отмена" with none. The piece engravers
// come back as they came in.
//
// Object names: "payroll-rates-dialog", the fields "rate-manager", "rate-surveyor",
// "rate-engraver", "rate-installer", "rate-piece-portraits", "rate-piece-letter",
// "rate-piece-element" (each field's label is its edit's accessible name), the switch
// "rate-manager-margin".
class PayrollRatesDialog : public InWindowDialog
{
    Q_OBJECT

public:
    PayrollRatesDialog(QWidget *anchor, PayrollRates rates);

    // Opens the dialog over the anchor's window; the new rates, or none when cancelled.
    // With save, the dialog saves the rates itself and, while that fails, stays open with what
    // was typed and the reason.
    static QCoro::Task<std::optional<PayrollRates>> ask(QWidget *anchor, PayrollRates rates,
        std::function<QCoro::Task<void>(PayrollRates rates)> save = {});

    // A set rate as the fields show it ("5.0", "12.5"); empty when not set.
    static QString rateText(const std::optional<double> &rate);
    // Trimmed, commas as points: a finite number of at least zero, else not set.
    static std::optional<double> readRate(const QString &text);

    // Where the rates it closes with land; it outlives the dialog, which deletes itself.
    std::shared_ptr<std::optional<PayrollRates>> result() const { return m_result; }

private:
    bool trySave();
    void showManagerLabel();

    PayrollRates m_rates;
    ManagerBase m_base;
    QStringList m_rejected;
    std::shared_ptr<std::optional<PayrollRates>> m_result
        = std::make_shared<std::optional<PayrollRates>>();

    FormTextField *m_manager;
    Switch *m_margin;
    FormTextField *m_surveyor;
    FormTextField *m_engraver;
    FormTextField *m_installer;
    FormTextArea *m_portraits;
    FormTextField *m_letter;
    FormTextField *m_element;
};

} // namespace lapidor
