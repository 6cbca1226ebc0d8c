#pragma once

#include "core/utils/date_time.h"
#include "features/leads/domain/lead.h"

#include <QString>
#include <functional>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace lapidor {

class Clock;
class ListTile;
class ProviderContainer;

// What the new-lead dialog gives: the name trimmed and never empty, blank texts as none.
struct NewLeadInput
{
    QString contactName;
    std::optional<QString> phone;
    std::optional<QString> interest;
    LeadSource source = LeadSource::phone;

    friend bool operator==(const NewLeadInput &, const NewLeadInput &) = default;
};

// Sends a new lead with the Idempotency-Key of its creation.
using NewLeadSend = std::function<QCoro::Task<void>(NewLeadInput input, QString idempotencyKey)>;

// "Новое обращение": the lead registered, or none when cancelled. The dialog checks that a name
// is given and sends through send; while a send fails it stays open with the input and the
// reason, and sending the same input again repeats the key.
//
// Object names: "new-lead-dialog", "new-lead-name" (with its "-error"), "new-lead-phone",
// "new-lead-source", "new-lead-interest", "new-lead-create", the reason "dialog-failure".
QCoro::Task<std::optional<NewLeadInput>> showNewLeadDialog(QWidget *context, NewLeadSend send);

// "Причина проигрыша": the move to lost with the reason, comment and sub-reason chosen, checked
// by the funnel rules against the current stage at the clock's time; none when cancelled. The
// caller adds the stage it saw.
//
// Object names: "lost-dialog", the reasons "lost-reason-<code>", the chips "lost-sub-<code>",
// "lost-comment" (with its "-error"), "lost-close".
// With send, the dialog sends the move itself and stays open with the reason while it fails.
QCoro::Task<std::optional<LeadTransition>> showLostDialog(QWidget *context, LeadStage current,
    std::shared_ptr<Clock> clock,
    std::function<QCoro::Task<void>(LeadTransition transition)> send = {});

// "История: <name>": the lead's history, newest first; completes when closed.
//
// Object names: "lead-history-dialog", "lead-history-empty", the rows "lead-history-entry".
QCoro::Task<void> showLeadHistoryDialog(QWidget *context, Lead lead);

// What the lead sheet closes with when the head chooses to hand the lead over.
struct TransferLeadFor
{
    Lead lead;

    friend bool operator==(const TransferLeadFor &, const TransferLeadFor &) = default;
};

// The lead sheet's row "Передать коллеге": only for an open lead and only to the head (it
// follows the session); otherwise it takes no space.
//
// Object name of the row: "lead-transfer".
class LeadTransferTile : public QWidget
{
    Q_OBJECT

public:
    LeadTransferTile(ProviderContainer &container, const Lead &lead, QWidget *parent = nullptr);

    const Lead &lead() const { return m_lead; }
    // The row while it is shown, else null.
    ListTile *row() const;

Q_SIGNALS:
    void transferChosen(const lapidor::TransferLeadFor &transfer);

private:
    Lead m_lead;
    ListTile *m_row;
};

// A colleague chosen to take a lead.
struct LeadColleague
{
    QString id;
    QString name;

    friend bool operator==(const LeadColleague &, const LeadColleague &) = default;
};

// The colleague to hand the lead to, chosen among the active staff other than its owner; none
// without a staff directory (not the head), when the list cannot be read (a notice says so),
// when the context is gone, or when the choice is dismissed.
//
// Object names: "lead-colleague-dialog", "lead-colleague-none", the rows "lead-colleague-<id>".
QCoro::Task<std::optional<LeadColleague>> pickLeadColleague(
    QWidget *context, ProviderContainer &container, Lead lead);

} // namespace lapidor
