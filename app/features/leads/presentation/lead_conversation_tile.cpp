/*
 * Shows a lead's conversation as a single row and reports when that row is chosen. The constructor
 * builds the row hidden and observes the provider keyed by the lead's conversation id and its own
 * id; each value goes through showFound, which alone fills or clears m_found. Activation emits the
 * conversation held there.
 */
#include "features/leads/presentation/lead_conversation_tile.h"

#include "core/state/consumer.h"
#include "core/widgets/list_tile.h"
#include "features/leads/data/conversation_providers.h"

#include <QVBoxLayout>

namespace lapidor {

LeadConversationTile::LeadConversationTile(
    ProviderContainer &container, const Lead &lead, QWidget *parent)
    : QWidget(parent)
    , m_lead(lead)
    , m_row(new ListTile(QString(), this))
{
    m_row->setObjectName(QStringLiteral("lead-conversation"));
    m_row->setLeadingIcon(QStringLiteral("forum"));
    m_row->hide();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_row);
    hide();
    connect(m_row, &ListTile::activated, this, [this] {
        if (m_found)
            Q_EMIT conversationChosen(*m_found);
    });
    observe(this, container,
        leadConversationProvider(LeadConversationKey { lead.conversationId, lead.id }),
        [this](const AsyncValue<std::optional<Conversation>> &value) { showFound(value); });
}

ListTile *LeadConversationTile::row() const
{
    // isVisibleTo ignores whether the enclosing sheet is on screen, so the tile's own hidden flag
    // is checked as well.
    return m_row->isVisibleTo(this) && !isHidden() ? m_row : nullptr;
}

void LeadConversationTile::showFound(const AsyncValue<std::optional<Conversation>> &value)
{
    // A failed look keeps what an earlier one found.
    if (value.hasError() && m_found)
        return;
    const std::optional<Conversation> *found = value.hasError() ? nullptr : value.valueOrNull();
    // A null pointer means there is no value yet or a first look failed; an empty optional means
    // no conversation. Both clear m_found.
    if (!found || !*found) {
        m_found.reset();
        m_row->hide();
        hide();
        return;
    }
    m_found = **found;
    m_row->setTitle(QStringLiteral("Переписка · ") + MessageChannelX::label(m_found->channel));
    // One line, cut with an ellipsis.
    QString preview = m_found->lastMessagePreview.value_or(QString());
    preview.replace(QLatin1Char('\n'), QLatin1Char(' '));
    m_row->setSubtitle(preview);
    m_row->show();
    QWidget::show();
}

} // namespace lapidor
