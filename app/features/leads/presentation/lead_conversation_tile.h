#pragma once

#include "core/state/async_value.h"
#include "features/leads/domain/conversation_records.h"
#include "features/leads/domain/lead.h"

#include <QWidget>

#include <optional>

namespace lapidor {

class ListTile;
class ProviderContainer;

// The lead sheet's row of the lead's conversation: "Переписка · <channel>" with the last
// message under it. It takes no space while it looks, after a failed look and when the lead
// has no conversation. Choosing it asks the sheet to close with the conversation, which the
// leads screen then opens with openLeadConversation.
//
// Object name of the row: "lead-conversation".
class LeadConversationTile : public QWidget
{
    Q_OBJECT

public:
    LeadConversationTile(ProviderContainer &container, const Lead &lead, QWidget *parent = nullptr);

    const Lead &lead() const { return m_lead; }
    // The row while it is shown, else null.
    ListTile *row() const;

Q_SIGNALS:
    void conversationChosen(const lapidor::Conversation &conversation);

private:
    void showFound(const AsyncValue<std::optional<Conversation>> &value);

    Lead m_lead;
    ListTile *m_row;
    std::optional<Conversation> m_found;
};

} // namespace lapidor
