#pragma once

#include "core/async/clock.h"
#include "features/leads/domain/lead.h"

#include <QList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace lapidor {

// Whether the board takes a drop of the lead on the column of that stage: never on won, never
// on the lead's own column, otherwise what the funnel allows from the lead's stage.
bool canDropLead(const Lead &lead, LeadStage stage);

// The board of the leads screen: a column per open stage and lost, side by side in a row that
// scrolls sideways. It only shows and checks; the leads screen decides what a drop or a tap
// means, and builds the board anew (or calls setLeads) after every change.
class LeadsKanban : public QWidget
{
    Q_OBJECT

public:
    // Runs the stage change of a dropped lead; ends when it has been handled.
    using MoveCallback = std::function<QCoro::Task<void>(Lead lead, LeadStage stage)>;
    using OpenCallback = std::function<void(const Lead &lead)>;
    // The SLA mark under a card's subtitle, a new widget under parent.
    using SlaMarkCallback = std::function<QWidget *(const Lead &lead, QWidget *parent)>;

    // clock times the press-and-hold that starts a drag.
    LeadsKanban(std::shared_ptr<Clock> clock, QList<Lead> leads, MoveCallback onMove,
        OpenCallback onOpen, SlaMarkCallback slaMark, QWidget *parent = nullptr);

    // The columns are made again from these leads (in their order within a column).
    void setLeads(QList<Lead> leads);
    const QList<Lead> &leads() const { return m_leads; }

    // The column stages, in board order.
    static QList<LeadStage> columnStages();

private:
    void rebuild();

    std::shared_ptr<Clock> m_clock;
    QList<Lead> m_leads;
    MoveCallback m_onMove;
    OpenCallback m_onOpen;
    SlaMarkCallback m_slaMark;
};

} // namespace lapidor
