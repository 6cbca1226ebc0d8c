#pragma once

#include "features/leads/domain/conversation_records.h"
#include "features/leads/domain/lead.h"
#include "features/leads/presentation/lead_dialogs.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>
#include <variant>

namespace lapidor {

class ProviderContainer;

// The Material icon of a stage, the same in the list and the sheet.
QString leadStageIcon(LeadStage stage);

// The plain actions of the lead sheet.
enum class LeadAction { takeOwnership, releaseOwnership, history, feed, toOrder, openOrder };

// What the sheet closes with: an action, a stage to move to, the lead's conversation or the
// hand-over to a colleague.
using LeadSheetChoice = std::variant<LeadAction, LeadStage, Conversation, TransferLeadFor>;

// The stages a lead may be moved to from the sheet, in funnel order; never won (a lead gets
// there only as an order).
QList<LeadStage> leadMoveTargets(LeadStage stage);

// The rows of the lead sheet: the lead, its owner, then what may be done with it, each row
// choosing a value. The user is read once, by whoever makes it.
//
// Object names: "lead-sheet-lead", "lead-sheet-owner", "lead-sheet-take", "lead-transfer",
// "lead-sheet-release", "lead-sheet-history", "lead-sheet-feed", "lead-conversation",
// "lead-sheet-open-order", "lead-sheet-to-order", "lead-sheet-closed",
// "lead-sheet-move-<stage code>".
class LeadSheet : public QWidget
{
    Q_OBJECT

public:
    // userId: the signed-in user's id, none when nobody is signed in.
    LeadSheet(ProviderContainer &container, const Lead &lead, std::optional<QString> userId,
        QWidget *parent = nullptr);

    const Lead &lead() const { return m_lead; }

    // The first line of the sheet and the owner's line.
    static QString leadSubtitle(const Lead &lead);
    static QString ownerText(const Lead &lead);

Q_SIGNALS:
    void chosen(const lapidor::LeadSheetChoice &choice);

private:
    Lead m_lead;
};

} // namespace lapidor
