/*
 * Builds the sheet of things a user can do with one lead, as a column of tiles made once in the
 * constructor. The lead's stage, owner, order and allowed moves decide which tiles appear.
 * Whatever is pressed, be it a plain row or one of the tiles with signals of their own, ends in
 * the single signal chosen, whose value says what was picked. The sheet carries nothing out
 * itself: acting on the choice is left to whoever listens.
 */
#include "features/leads/presentation/lead_sheet.h"

#include "core/utils/display_time.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/section_header.h"
#include "features/customers/domain/phone_key.h"
#include "features/leads/domain/lead_funnel.h"
#include "features/leads/domain/lead_to_order_rules.h"
#include "features/leads/presentation/lead_conversation_tile.h"
#include "features/leads/presentation/lead_plan_visit_tile.h"

#include <QVBoxLayout>

#include <algorithm>

namespace lapidor {

QString leadStageIcon(LeadStage stage)
{
    // There is no default, so a compiler that checks switches over enums can point out a stage
    // without a case. Lost leaves the switch for the return below, which also covers a value
    // outside the enum.
    switch (stage) {
    case LeadStage::inquiry:
        return QStringLiteral("fiber_new");
    case LeadStage::contacted:
        return QStringLiteral("forum");
    case LeadStage::qualified:
        return QStringLiteral("fact_check");
    case LeadStage::siteSurvey:
        return QStringLiteral("straighten");
    case LeadStage::design:
        return QStringLiteral("view_in_ar");
    case LeadStage::deferred:
        return QStringLiteral("event_repeat");
    case LeadStage::won:
        return QStringLiteral("request_quote");
    case LeadStage::lost:
        break;
    }
    return QStringLiteral("close");
}

QList<LeadStage> leadMoveTargets(LeadStage stage)
{
    // A QSet has no dependable order, so the loop walks the list of all stages and uses the set
    // only for lookup; the rows then keep the same order each time. Won is dropped even when
    // allowed, and the sheet has a separate row for making an order.
    const QSet<LeadStage> allowed = allowedLeadTargets(stage);
    QList<LeadStage> targets;
    for (const LeadStage each : allLeadStages()) {
        if (each != LeadStage::won && allowed.contains(each))
            targets.append(each);
    }
    return targets;
}

// Unlike LeadRow::subtitleOf, this names the stage and the phone, and shows the return date and
// loss reason whenever they are set, whatever the stage.
QString LeadSheet::leadSubtitle(const Lead &lead)
{
    QStringList parts { leadStageLabel(lead.stage), leadSourceLabel(lead.source) };
    if (lead.phone)
        parts.append(phoneDisplayText(*lead.phone));
    if (lead.interest)
        parts.append(*lead.interest);
    if (lead.deferredUntil)
        parts.append(QStringLiteral("вернуться ") + displayDate(*lead.deferredUntil));
    if (lead.lostReason)
        parts.append(lostReasonLabel(*lead.lostReason));
    return parts.join(QStringLiteral(" · "));
}

// A stored name wins. An owner id without a name still reads as "сотрудник", so an owned lead is
// not mistaken for one without an owner; "не назначен" appears only when both are missing.
QString LeadSheet::ownerText(const Lead &lead)
{
    QString name;
    if (lead.ownerName)
        name = *lead.ownerName;
    else
        name = lead.ownerId ? QStringLiteral("сотрудник") : QStringLiteral("не назначен");
    return QStringLiteral("Ответственный: ") + name;
}

LeadSheet::LeadSheet(
    ProviderContainer &container, const Lead &lead, std::optional<QString> userId, QWidget *parent)
    : QWidget(parent)
    , m_lead(lead)
{
    setObjectName(QStringLiteral("lead-sheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    const bool open = !isClosedLeadStage(lead.stage);

    // Adds one tile and returns it so that the caller can set a subtitle. Without a choice the
    // tile is plain information. It captures locals by reference, which is fine only while it is
    // called inside this constructor.
    auto row = [&](const QString &name, const QString &icon, const QString &title,
                   std::optional<LeadSheetChoice> choice) {
        auto *tile = new ListTile(title, this);
        tile->setObjectName(name);
        tile->setLeadingIcon(icon);
        if (choice) {
            // The choice is copied into the handler because the parameter is gone by the time the
            // tile is pressed.
            connect(tile, &ListTile::activated, this,
                [this, value = *choice] { Q_EMIT chosen(value); });
        } else {
            // Information only: nothing to press, so not in the tab order.
            tile->setFocusPolicy(Qt::NoFocus);
            tile->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        column->addWidget(tile);
        return tile;
    };

    row(QStringLiteral("lead-sheet-lead"), leadStageIcon(lead.stage), lead.contactName,
        std::nullopt)
        ->setSubtitle(leadSubtitle(lead));
    row(QStringLiteral("lead-sheet-owner"), QStringLiteral("person"), ownerText(lead),
        std::nullopt);
    // Taking needs an open lead, a known user and an owner other than that user. For user "u1" the
    // row shows when the owner is "u2" or absent, and not when it is "u1". The missing owner is
    // tested first, so the id is read only when there is one.
    if (open && userId && (!lead.ownerId || *lead.ownerId != *userId)) {
        row(QStringLiteral("lead-sheet-take"), QStringLiteral("person_add"),
            QStringLiteral("Взять себе"), LeadAction::takeOwnership);
    }
    auto *transfer = new LeadTransferTile(container, lead, this);
    // This tile has its own payload type; the handler forwards it through chosen, as those of the
    // conversation and visit tiles below do.
    connect(transfer, &LeadTransferTile::transferChosen, this,
        [this](const TransferLeadFor &value) { Q_EMIT chosen(value); });
    column->addWidget(transfer);
    // Any owner will do here, the user himself included. An owner who is the current user
    // therefore gets this row without the one for taking the lead.
    if (open && lead.ownerId) {
        row(QStringLiteral("lead-sheet-release"), QStringLiteral("person_remove"),
            QStringLiteral("Снять ответственного"), LeadAction::releaseOwnership);
    }
    row(QStringLiteral("lead-sheet-history"), QStringLiteral("history"),
        QStringLiteral("История · ") + QString::number(lead.history.size()), LeadAction::history);
    // Deleted activities remain in the list with a flag, so its plain size would be too high: five
    // activities with two deleted give 3.
    const auto notes = std::count_if(lead.activities.cbegin(), lead.activities.cend(),
        [](const LeadActivity &activity) { return !activity.deleted; });
    row(QStringLiteral("lead-sheet-feed"), QStringLiteral("dynamic_feed"),
        QStringLiteral("Лента · заметки ") + QString::number(notes), LeadAction::feed)
        ->setSubtitle(QStringLiteral("Звонки, заметки, переписка, задачи"));
    auto *conversation = new LeadConversationTile(container, lead, this);
    connect(conversation, &LeadConversationTile::conversationChosen, this,
        [this](const Conversation &value) { Q_EMIT chosen(value); });
    column->addWidget(conversation);
    auto *visit = new LeadPlanVisitTile(container, lead, this);
    connect(visit, &LeadPlanVisitTile::planChosen, this,
        [this](const PlanVisitFor &value) { Q_EMIT chosen(value); });
    connect(visit, &LeadPlanVisitTile::rescheduleChosen, this,
        [this](const RescheduleVisitFor &value) { Q_EMIT chosen(value); });
    column->addWidget(visit);
    // Depends on the order id alone, so a closed lead with an order keeps its way to it.
    if (lead.orderId) {
        row(QStringLiteral("lead-sheet-open-order"), QStringLiteral("receipt"),
            QStringLiteral("Открыть заказ"), LeadAction::openOrder);
    }
    column->addWidget(new Divider(Qt::Horizontal, this));
    // The row appears only when the check returns no error. An error just hides it, and its reason
    // is not shown here.
    if (!leadConversionError(lead)) {
        row(QStringLiteral("lead-sheet-to-order"), QStringLiteral("request_quote"),
            QStringLiteral("Оформить заказ на смете"), LeadAction::toOrder)
            ->setSubtitle(QStringLiteral("Клиент и контакты перейдут в заказ"));
    }
    // The targets, not the open flag above, decide between the closed notice and the move rows.
    // With none left the loop below adds nothing, and the notice stands in its place.
    const QList<LeadStage> targets = leadMoveTargets(lead.stage);
    if (targets.isEmpty()) {
        row(QStringLiteral("lead-sheet-closed"), QStringLiteral("lock"),
            QStringLiteral("Обращение закрыто"), std::nullopt);
    }
    for (const LeadStage target : targets) {
        // The choice sent is the target stage itself rather than a LeadAction, and the stage code
        // in the object name keeps the move rows distinct.
        row(QStringLiteral("lead-sheet-move-") + leadStageCode(target), leadStageIcon(target),
            QStringLiteral("Перевести: ") + leadStageLabel(target), target);
    }
}

} // namespace lapidor
