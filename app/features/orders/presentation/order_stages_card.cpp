/*
 * Shows how far an order has come through production as a column of checkboxes, and writes a new
 * progress when one is clicked. setOrder stores a copy of the order and redraw derives the ticks
 * from its progress. A click goes through setDone, which sets m_busy and launches writeStages
 * detached, so the write may outlive the card. Success and failure both lead back to redraw. Once
 * the last stage is written, a notice offers to move the order to ready, and that runs without the
 * card.
 */
#include "features/orders/presentation/order_stages_card.h"

#include "core/async/detached.h"
#include "core/state/async_value.h"
#include "core/theme/material_icons.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/card.h"
#include "core/widgets/card_header.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/domain/order.h"
#include "features/orders/presentation/order_status_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcOrderStagesCard, "lapidor.orders.stages", QtWarningMsg)

constexpr double productionBandStart = 0.6;
// The band is split evenly between the stages: 0.2 / 4 gives steps of 0.05. Reading and writing
// the progress must use the same two numbers, or a written stage would not read back as the same
// tick.
constexpr double productionBandWidth = 0.2;

// Callers reach this after an await, when the window may be gone; the notice is then dropped.
void showStagesNotice(
    const QPointer<QWidget> &messenger, const std::shared_ptr<Clock> &clock, const QString &text)
{
    if (messenger)
        SnackBar::show(messenger, text, *clock);
}

// The action of "Все стадии выполнены": straight to ready, with the consumption only. It
// works on what it was given, so it runs on after the card is gone.
QCoro::Task<void> moveStagedOrderToReady(ProviderContainer *container, QPointer<QWidget> messenger,
    std::shared_ptr<Clock> clock, QString orderId)
{
    std::exception_ptr error;
    try {
        co_await container->read(ordersRepositoryProvider)
            ->updateStatus(orderId, OrderStatus::ready);
        // Invalidated before the consumption is booked, so the new status does not wait for it. A
        // failed booking does not reach the catch below: consumeOnReady turns it into text, and
        // the order stays ready.
        container->invalidate(orderProvider(orderId));
        container->invalidate(ordersListProvider);
        // The consumer refreshes the order's materials itself.
        const QString text = co_await consumeOnReady(*container, orderId);
        showStagesNotice(messenger, clock, text);
        co_return;
    } catch (...) {
        error = std::current_exception();
    }
    qCWarning(lcOrderStagesCard).noquote()
        << u"order status → ready failed: "_s + describeError(error);
    rollBackOrderViews(*container, orderId);
    showStagesNotice(messenger, clock, u"Ошибка: "_s + userErrorText(error));
}

} // namespace

// Inverts productionProgressFor. Progress 0.7 gives 0.1 / 0.2 * 4 = 2 stages, 0.66 gives 1.2 and
// rounds to 1. Outside the band the result is limited: 0.5 gives -2 and so 0, 1.0 gives 8 and so
// 4.
int productionStagesDone(double progress)
{
    const double steps
        = (progress - productionBandStart) / productionBandWidth * productionStageCount;
    // A NaN would pass through the clamp, and casting it to int is undefined.
    if (!std::isfinite(steps))
        return 0;
    // Limited while still a double, so a huge progress cannot overflow the int.
    return int(std::clamp(std::round(steps), 0.0, double(productionStageCount)));
}

// Three stages give 3 / 4 * 0.2 + 0.6 = 0.75. The cast comes first because integer division would
// turn 1, 2 and 3 stages into 0. The count is not limited here, so callers pass 0..4.
double productionProgressFor(int stagesDone)
{
    return double(stagesDone) / productionStageCount * productionBandWidth + productionBandStart;
}

QString productionStageText(int stagesDone)
{
    if (stagesDone <= 0)
        return u"Не начато"_s;
    if (stagesDone >= productionStageCount)
        return u"Готово к выдаче"_s;
    // The list starts at zero, so two stages done name the entry at index 1, the last one
    // finished.
    return productionStageLabel(allProductionStages().at(stagesDone - 1));
}

OrderStagesCard::OrderStagesCard(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(u"order-stages-card"_s);
    auto *card = new Card(this);
    auto *column = new QVBoxLayout(card);
    column->setSpacing(4);

    m_title = new CardHeader(QString(), card, u"factory"_s);
    m_title->titleLabel()->setObjectName(u"order-stages-title"_s);
    m_ring = new ProgressRing(16, 2, card);
    m_ring->setObjectName(u"order-stages-busy"_s);
    m_ring->hide();
    m_title->addTrailing(m_ring);
    column->addWidget(m_title);

    const QList<ProductionStage> stages = allProductionStages();
    // Box i stands for stage i + 1: ticking the third box (i = 2) asks for 3 stages done,
    // unticking it asks for 2.
    for (int i = 0; i < stages.size(); ++i) {
        auto *box = new QCheckBox(productionStageLabel(stages.at(i)), card);
        box->setObjectName(u"order-stage-"_s + QString::number(i));
        // Ticking marks this stage and every earlier one done; unticking, this and every later
        // one not done.
        connect(box, &QCheckBox::clicked, this,
            [this, i](bool ticked) { setDone(ticked ? i + 1 : i); });
        column->addWidget(box, 0, Qt::AlignLeft);
        m_boxes.append(box);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
    redraw();
}

// Defined here, where Order is a complete type; the header merely declares it, and unique_ptr
// needs the full type to delete it.
OrderStagesCard::~OrderStagesCard() = default;

// May be called while a write is running: m_busy stays set, and writeStages compares order ids
// before it touches the stored copy.
void OrderStagesCard::setOrder(const Order &order)
{
    m_order = std::make_unique<Order>(order);
    redraw();
}

void OrderStagesCard::redraw()
{
    const int done = m_order ? productionStagesDone(m_order->progress) : 0;
    m_title->setTitle(u"Стадии производства (%1/%2)"_s.arg(done).arg(productionStageCount));
    for (int i = 0; i < m_boxes.size(); ++i) {
        // setChecked does not emit clicked, so redrawing cannot start another write.
        m_boxes.at(i)->setChecked(i < done);
        m_boxes.at(i)->setEnabled(!m_busy && m_order);
    }
    m_ring->setVisible(m_busy);
}

void OrderStagesCard::setDone(int stagesDone)
{
    // The click has already flipped the box; redrawing puts it back to the stored progress.
    if (m_busy || !m_order) {
        redraw();
        return;
    }
    // Set before redraw, which then disables the boxes and shows the ring. The new tick disappears
    // until the write succeeds, because m_order still has the old progress.
    m_busy = true;
    redraw();
    launchDetached(writeStages(stagesDone), u"production stage update"_s);
}

QCoro::Task<void> OrderStagesCard::writeStages(int stagesDone)
{
    // What is needed after the first await is copied out of the card now, since the card can be
    // destroyed while the write runs. From then on it is reached through self.
    const QPointer<OrderStagesCard> self(this);
    const QString orderId = m_order->id;
    ProviderContainer *container = &m_container;
    const QPointer<QWidget> messenger = window();
    const std::shared_ptr<Clock> clock = container->read(clockProvider);
    const QString stageText = productionStageText(stagesDone);
    const double progress = productionProgressFor(stagesDone);

    std::exception_ptr error;
    try {
        co_await container->read(ordersRepositoryProvider)
            ->updateProgress(orderId, stageText, progress);
        container->invalidate(orderProvider(orderId));
        container->invalidate(ordersListProvider);
        // The ticks show the written progress until the refreshed order arrives.
        if (self && self->m_order && self->m_order->id == orderId)
            self->m_order->progress = progress;
        if (messenger) {
            SnackBar::Notice marked { u"Этап отмечен"_s, {} };
            QList<SnackBar::Notice> notices { marked };
            if (stagesDone == productionStageCount) {
                SnackBar::Notice allDone { u"Все стадии выполнены"_s, {} };
                allDone.options.untilClosed = true;
                allDone.options.actionText = u"В «Готов»"_s;
                // The notice stays until closed and can outlive the card, so the action captures
                // no card. The container is a plain pointer and must still exist when the action
                // is used.
                allDone.options.onAction = [container, messenger, clock, orderId] {
                    launchDetached(moveStagedOrderToReady(container, messenger, clock, orderId),
                        u"order to ready after its stages"_s);
                };
                notices.append(allDone);
            }
            SnackBar::showInTurn(messenger, notices, clock);
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        qCWarning(lcOrderStagesCard).noquote()
            << u"production stage update failed: "_s + describeError(error);
        rollBackOrderViews(*container, orderId);
        showStagesNotice(messenger, clock, u"Ошибка: "_s + userErrorText(error));
    }
    // Reached after success and failure alike, otherwise the boxes would stay disabled. After a
    // failed write m_order keeps its old progress, so the ticks return to it.
    if (self) {
        self->m_busy = false;
        self->redraw();
    }
}

} // namespace lapidor
