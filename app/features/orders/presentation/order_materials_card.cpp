/*
 * Shows what an order's lines need against the stock and offers to repeat the follow-up that fits
 * the order's status. setOrder stores a copy of the order, hides or shows the card and, when the
 * lines changed, subscribes through follow. A report that arrives goes to showReport, which throws
 * the old body away and builds a new one. The two buttons start coroutines that meet in
 * repeatFollowUp. It raises m_busy for the length of the run, and both the click handlers and
 * showActions read that flag.
 */
#include "features/orders/presentation/order_materials_card.h"

#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/router/router_view.h"
#include "core/state/async_value.h"
#include "core/state/providers.h"
#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/unit_labels.h"
#include "core/widgets/card.h"
#include "core/widgets/card_header.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/orders/data/order_workflow_providers.h"
#include "features/orders/domain/order.h"
#include "features/tasks/data/tasks_providers.h"

#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace lapidor {

Q_LOGGING_CATEGORY(lcOrderMaterialsCard, "lapidor.orders.materials_card", QtWarningMsg)

namespace {

// The row's mark: a green check when the stock covers the need, else the error sign; the
// colour is read when it paints, so a theme switch recolours it.
class RequirementMark final : public QWidget
{
public:
    RequirementMark(bool covered, QWidget *parent)
        : QWidget(parent)
        , m_covered(covered)
    {
        setFixedSize(24, 24);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QColor color = m_covered ? kit::positiveColor() : kit::colors().error;
        materialIcon(
            m_covered ? QStringLiteral("check_circle") : QStringLiteral("error"), 24, color)
            .paint(&painter, rect());
    }

private:
    bool m_covered;
};

// A stock equal to the need covers it: need 5 with 5 available passes, 4.9 does not. A requirement
// without a stock figure is never covered, whatever the reason the figure is absent.
bool requirementCovered(const MaterialRequirement &requirement)
{
    return requirement.available && !(*requirement.available < requirement.qty);
}

// Joins the need, the stock and the shortage, each with the same unit. A need of 10 with 7 in
// stock reads as needed 10, there are 7, short by 3; with 10 or more in stock the last part is
// left out.
QString requirementSubtitle(const MaterialRequirement &requirement)
{
    const QString unit
        = requirement.uom ? QStringLiteral(" ") + unitLabel(*requirement.uom) : QString();
    QString text = QStringLiteral("нужно ") + displayQuantity(requirement.qty) + unit
        + QStringLiteral(" · ");
    // Only a stock that was read can say it does not keep the material.
    if (!requirement.available)
        return text
            + (requirement.stockUnread ? QStringLiteral("остаток неизвестен — склад недоступен")
                                       : QStringLiteral("на складе не заведён"));
    const double available = *requirement.available;
    text += QStringLiteral("есть ") + displayQuantity(available) + unit;
    if (available < requirement.qty)
        text += QStringLiteral(", не хватает ")
            + displayQuantity(std::max(0.0, requirement.qty - available)) + unit;
    return text;
}

// One material: the mark, its name (or id) and what is needed against what is there.
class RequirementRow final : public QWidget
{
public:
    RequirementRow(const MaterialRequirement &requirement, QWidget *parent)
        : QWidget(parent)
    {
        const bool covered = requirementCovered(requirement);
        setObjectName(QStringLiteral("order-materials-row-") + requirement.materialId);
        // Kept as a dynamic property, so the row's state can be read from outside although this
        // class is local to the file.
        setProperty("covered", covered);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 6, 0, 6);
        row->setSpacing(16);
        auto *mark = new RequirementMark(covered, this);
        mark->setObjectName(QStringLiteral("order-materials-row-mark"));
        row->addWidget(mark, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = new ThemedLabel(requirement.materialName.value_or(requirement.materialId),
            &ColorScheme::onSurface, 15, this);
        title->setObjectName(QStringLiteral("order-materials-row-title"));
        title->setWordWrap(true);
        texts->addWidget(title);
        auto *subtitle = new ThemedLabel(
            requirementSubtitle(requirement), &ColorScheme::onSurfaceVariant, 13, this);
        subtitle->setObjectName(QStringLiteral("order-materials-row-subtitle"));
        subtitle->setWordWrap(true);
        texts->addWidget(subtitle);
        // The stretch gives the texts the width left beside the mark, which the wrapped labels
        // need to break their lines sensibly.
        row->addLayout(texts, 1);
    }
};

ThemedLabel *materialsText(const QString &text, const QString &name, QWidget *parent,
    ThemedLabel::Role role = &ColorScheme::onSurfaceVariant, int size = 13,
    QFont::Weight weight = QFont::Normal)
{
    auto *label = new ThemedLabel(text, role, size, parent, weight);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

} // namespace

OrderMaterialsCard::OrderMaterialsCard(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("order-materials-card"));
    auto *card = new Card(this);
    auto *column = new QVBoxLayout(card);
    column->setSpacing(8);
    column->addWidget(new CardHeader(QStringLiteral("Материалы"), card));
    // The body has a layout of its own between the header and the buttons, so showReport can swap
    // the body without disturbing the order of the rest.
    m_bodyLayout = new QVBoxLayout;
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_bodyLayout);

    m_retryProvisioning
        = iconTextButton(QStringLiteral("Повторить обеспечение"), QStringLiteral("repeat"),
            QStringLiteral("order-materials-retry-provisioning"), QStringLiteral("text"), card);
    m_retryRelease
        = iconTextButton(QStringLiteral("Снять резерв повторно"), QStringLiteral("repeat"),
            QStringLiteral("order-materials-retry-release"), QStringLiteral("text"), card);
    column->addWidget(m_retryProvisioning, 0, Qt::AlignLeft);
    column->addWidget(m_retryRelease, 0, Qt::AlignLeft);
    m_retryProvisioning->hide();
    m_retryRelease->hide();
    // repeatFollowUp dereferences m_order and sets m_busy without checking either, so both click
    // handlers must do it before they launch.
    connect(m_retryProvisioning, &QPushButton::clicked, this, [this] {
        if (!m_busy && m_order)
            launchDetached(retryProvisioning(), QStringLiteral("retry order provisioning"));
    });
    connect(m_retryRelease, &QPushButton::clicked, this, [this] {
        if (!m_busy && m_order)
            launchDetached(retryRelease(), QStringLiteral("retry order reserve release"));
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
    // The card stays hidden until setOrder brings an order that has lines.
    hide();
}

// Defined here because Order is only forward declared in the header, and the unique_ptr needs the
// complete type to delete it.
OrderMaterialsCard::~OrderMaterialsCard() = default;

void OrderMaterialsCard::setOrder(const Order &order)
{
    // Compared before m_order is replaced, or the new order would be compared with itself. A
    // closed subscription counts as changed lines, so an order that lost its lines and got the
    // same ones back is followed again.
    const bool sameLines = m_order && m_subscription.isActive()
        && OrderMaterialsKey::of(*m_order) == OrderMaterialsKey::of(order);
    m_order = std::make_unique<Order>(order);
    // Without lines there is nothing to need: no card, and no report kept alive.
    if (order.items.isEmpty()) {
        m_subscription.close();
        hide();
        return;
    }
    showOncePlaced(this);
    // Runs even when the lines are the same, because the status that picks the button may have
    // changed.
    showActions();
    if (!sameLines)
        follow();
}

// Needs m_order to be set. The old subscription is closed first so that no report for the former
// lines arrives once the new one is being set up.
void OrderMaterialsCard::follow()
{
    m_subscription.close();
    QPointer<OrderMaterialsCard> self(this);
    m_subscription = m_container.listen(
        orderMaterialsProvider(OrderMaterialsKey::of(*m_order)),
        [self](const AsyncValue<MaterialAvailabilityReport> &next) {
            if (self)
                self->showReport(next);
        },
        true);
}

// Ends in one of four bodies: an error text, a progress bar, a hint when nothing is required, or
// the summary with its rows. The widgets are children of m_body, so deleting it on the next report
// removes them together.
void OrderMaterialsCard::showReport(const AsyncValue<MaterialAvailabilityReport> &value)
{
    if (m_body) {
        m_bodyLayout->removeWidget(m_body);
        delete m_body;
    }
    m_body = new QWidget(this);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_bodyLayout->addWidget(m_body);

    // A refresh keeps the last report on screen.
    const MaterialAvailabilityReport *report = value.valueOrNull();
    // The error is looked at only when there is no report, so a value that carries both still
    // shows the report.
    if (!report) {
        if (value.hasError()) {
            column->addWidget(materialsText(QStringLiteral("Потребность не посчиталась"),
                QStringLiteral("order-materials-failed"), m_body, &ColorScheme::error, 14));
            return;
        }
        auto *bar = new QProgressBar(m_body);
        bar->setObjectName(QStringLiteral("order-materials-progress"));
        // An equal minimum and maximum of 0 turn the bar into a busy indicator without a
        // percentage.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setMaximumHeight(4);
        column->addWidget(bar);
        return;
    }
    if (report->requirements.isEmpty()) {
        // With no unread catalog items the empty result means that norms are not set. With even
        // one unread item that cannot be concluded, so the hint speaks of the connection instead.
        const QString hint = report->unreadableCatalogItems == 0
            ? QStringLiteral(". Задайте нормы в карточке позиции каталога.")
            : QStringLiteral(". Проверьте связь и откройте заказ снова.");
        column->addWidget(materialsText(
            report->summary() + hint, QStringLiteral("order-materials-no-norms"), m_body));
        return;
    }
    auto *summary = materialsText(report->summary(), QStringLiteral("order-materials-summary"),
        m_body, &ColorScheme::error, 14, QFont::DemiBold);
    // The label starts in the error colour and only a satisfied report switches it to the positive
    // one.
    if (report->isSatisfied())
        summary->setTone(&kit::positiveColor);
    column->addWidget(summary);
    if (report->unreadableCatalogItems >= 1)
        column->addWidget(materialsText(QStringLiteral("Не прочитано позиций каталога: ")
                + QString::number(report->unreadableCatalogItems)
                + QStringLiteral(" — потребность неполная"),
            QStringLiteral("order-materials-unreadable"), m_body, &ColorScheme::error));
    for (const MaterialRequirement &requirement : report->requirements)
        column->addWidget(new RequirementRow(requirement, m_body));
}

// The two buttons are never visible together, since each is tied to one status; in any other
// status, or without an order, both are hidden. Must be called after a change of either m_order or
// m_busy.
void OrderMaterialsCard::showActions()
{
    m_retryProvisioning->setVisible(m_order && m_order->status == OrderStatus::producing);
    m_retryRelease->setVisible(m_order && m_order->status == OrderStatus::cancelled);
    m_retryProvisioning->setEnabled(!m_busy);
    m_retryRelease->setEnabled(!m_busy);
}

void OrderMaterialsCard::setBusy(bool busy)
{
    m_busy = busy;
    showActions();
}

// Not a coroutine itself: it hands on the task of repeatFollowUp, where the waiting is done.
QCoro::Task<void> OrderMaterialsCard::retryProvisioning()
{
    return repeatFollowUp(true);
}

QCoro::Task<void> OrderMaterialsCard::retryRelease()
{
    return repeatFollowUp(false);
}

// Runs one follow-up again and reports the outcome as a notice. True repeats the production
// launch, false the reserve release. Failures end here as a log entry and a notice, so they do not
// reach the caller.
QCoro::Task<void> OrderMaterialsCard::repeatFollowUp(bool provisioning)
{
    // What is needed after the wait is taken into locals now, because the card may be destroyed
    // meanwhile and its members with it.
    QPointer<OrderMaterialsCard> self(this);
    QPointer<QWidget> host = noticeHost(this);
    ProviderContainer &container = m_container;
    const std::shared_ptr<Clock> clock = container.read(clockProvider);
    // A copy, since setOrder may replace m_order while the follow-up is still working with this
    // one.
    const Order order = *m_order;
    setBusy(true);
    QString notice;
    bool failed = false;
    try {
        notice = provisioning
            ? (co_await container.read(productionLauncherProvider)(order)).summary()
            : (co_await container.read(reserveReleaserProvider)(order)).retrySummary();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        qCWarning(lcOrderMaterialsCard).noquote()
            << (provisioning ? "production retry failed: " : "reserve release retry failed: ")
                + describeError(error);
        notice = (provisioning ? QStringLiteral("Обеспечение не проведено: ")
                               : QStringLiteral("Резерв не снят: "))
            + userErrorText(error);
        failed = true;
    }
    // The card went with its page: the follow-up ran to its end, nobody is left to tell.
    if (!self)
        co_return;
    // A follow-up that ran refreshed the report (and the board) itself.
    if (failed) {
        container.invalidate(orderMaterialsProvider);
        if (provisioning)
            container.invalidate(kanbanBoardProvider);
    }
    self->setBusy(false);
    // The host is tracked apart from the card, so it is checked on its own before the notice is
    // shown.
    if (host)
        SnackBar::show(host, notice, *clock);
}

} // namespace lapidor
