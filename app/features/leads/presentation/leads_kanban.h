#pragma once

#include "core/async/clock.h"
#include "features/leads/domain/lead.h"

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QScrollArea;

namespace lapidor {

class LeadBoardColumn;

// Whether the board takes a drop of the lead on the column of that stage: never on won, never
// on the lead's own column, otherwise what the funnel allows from the lead's stage.
bool canDropLead(const Lead &lead, LeadStage stage);

// The board of the leads screen: a column per open stage and lost, side by side in a row that
// scrolls sideways. It only shows and checks; the leads screen decides what a drop or a tap
// means, and builds the board anew (or calls setLeads) after every change.
//
// A card of an open lead is dragged after a press held for 500 ms (a quicker release opens the
// lead); Escape drops nothing. Object names: "leads-kanban", "kanban-column-<CODE>",
// "kanban-title-<CODE>", "kanban-win-<CODE>", "kanban-card-<lead id>", "kanban-drag" (the
// card carried while dragging).
class LeadsKanban : public QWidget
{
    Q_OBJECT

public:
    // Runs the stage change of a dropped lead; ends when it has been handled.
    using MoveCallback = std::function<QCoro::Task<void>(Lead lead, LeadStage stage)>;
    using OpenCallback = std::function<void(const Lead &lead)>;
    // The SLA mark under a card's subtitle, a new widget under parent.
    using SlaMarkCallback = std::function<QWidget *(const Lead &lead, QWidget *parent)>;

    static constexpr int columnWidth = 280;
    static constexpr Milliseconds holdToDrag { 500 };

    // clock times the press-and-hold that starts a drag.
    LeadsKanban(std::shared_ptr<Clock> clock, QList<Lead> leads, MoveCallback onMove,
        OpenCallback onOpen, SlaMarkCallback slaMark, QWidget *parent = nullptr);
    ~LeadsKanban() override;

    // The columns are made again from these leads (in their order within a column); those of
    // a stage without a column (won) are left off.
    void setLeads(QList<Lead> leads);
    // The leads on the board, in their order.
    QList<Lead> leads() const;

    // The column stages, in board order.
    static QList<LeadStage> columnStages();

    // The lead being dragged, none when no drag runs.
    std::optional<Lead> draggedLead() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void makeColumns();
    QWidget *makeCard(const Lead &lead, QWidget *parent);
    void startDrag();
    void dragTo(const QPoint &globalPos);
    void endDrag(bool drop);
    void scrollNearEdge(const QPoint &globalPos);
    LeadBoardColumn *columnAt(const QPoint &globalPos) const;

    std::shared_ptr<Clock> m_clock;
    QList<Lead> m_leads;
    MoveCallback m_onMove;
    OpenCallback m_onOpen;
    SlaMarkCallback m_slaMark;

    QScrollArea *m_scroll;
    QHBoxLayout *m_row;
    QList<LeadBoardColumn *> m_columns;

    // The press that may become a drag, and the drag itself.
    QPointer<QWidget> m_pressed;
    QPoint m_grabPoint; // in the card
    TimerHandle m_hold;
    QPointer<QWidget> m_dragged;
    std::optional<Lead> m_dragLead;
    QWidget *m_ghost = nullptr;
    QPointer<LeadBoardColumn> m_hovered;
};

} // namespace lapidor
