/*
 * Shows an order's revenue, cost and margin in a card that hides itself when there is nothing to
 * show. The owner flag, watched from the constructor, and the order, given through setOrder, both
 * lead to follow(), which opens or closes the subscription to the margin. What arrives passes
 * through takeMargin into m_shown, and render() rebuilds the rows from the flag, the order and
 * m_shown; if one of them is missing, the card stays hidden.
 */
#include "features/orders/presentation/owner_deal_margin.h"

#include "core/auth/auth_providers.h"
#include "core/state/async_value.h"
#include "core/state/consumer.h"
#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/money_text.h"
#include "core/utils/numbers.h"
#include "core/widgets/card.h"
#include "core/widgets/card_header.h"
#include "core/widgets/themed_label.h"
#include "features/orders/data/deal_margin_providers.h"
#include "features/orders/domain/order.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace lapidor {

namespace {

// A label on the left and its value on the right; a highlighted value is bold, green when
// positive and red otherwise.
QWidget *marginRow(const QString &label, const QString &value, const QString &name,
    QWidget *parent, bool highlight = false, bool positive = true)
{
    auto *row = new QWidget(parent);
    row->setObjectName(name);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(16);
    auto *left = new ThemedLabel(label, &ColorScheme::onSurface, 14, row);
    left->setWordWrap(true);
    layout->addWidget(left, 1);
    auto *right = new ThemedLabel(
        value, &ColorScheme::onSurface, 14, row, highlight ? QFont::Bold : QFont::Medium);
    right->setObjectName(QStringLiteral("owner-deal-margin-value"));
    right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (highlight)
        right->setTone(positive ? &kit::positiveColor : &kit::negativeColor);
    layout->addWidget(right, 0);
    return row;
}

} // namespace

OwnerDealMargin::OwnerDealMargin(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("owner-deal-margin"));
    auto *card = new Card(this, Card::Look::Filled);
    m_rows = new QVBoxLayout(card);
    m_rows->setSpacing(4);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
    hide();

    // The callback leads to render(), which needs m_rows, so the card is built first.
    observe(this, container, isOwnerProvider, [this](bool owner) {
        m_owner = owner;
        follow();
    });
}

// Defined here, where Order and DealMargin are complete: the unique_ptr members cannot delete
// types that the header only declares.
OwnerDealMargin::~OwnerDealMargin() = default;

void OwnerDealMargin::setOrder(const Order &order)
{
    // Compared before m_order is replaced. With the same lines the subscription and the margin on
    // screen are kept; with other lines both go, or the old margin would stand under the new order
    // until its own arrives.
    const bool sameLines = m_order && DealMarginKey::of(*m_order) == DealMarginKey::of(order);
    m_order = std::make_unique<Order>(order);
    if (!sameLines) {
        m_margin.close();
        m_marginFollowed = false;
        m_shown.reset();
    }
    follow();
    // The amounts carry the order's currency.
    render();
}

void OwnerDealMargin::follow()
{
    // Others never see the card, nor cause a catalogue read for it.
    if (!m_owner || !m_order) {
        m_margin.close();
        m_marginFollowed = false;
        m_shown.reset();
        render();
        return;
    }
    // True when setOrder brings the same lines or the owner flag is reported again; returning here
    // keeps the margin from being subscribed to twice.
    if (m_marginFollowed)
        return;
    m_marginFollowed = true;
    // The QPointer turns null when the widget is destroyed, so a late call finds nothing to touch.
    QPointer<OwnerDealMargin> self(this);
    m_margin = m_container.listen(
        dealMarginProvider(DealMarginKey::of(*m_order)),
        [self](const AsyncValue<DealMargin> &next) {
            if (self)
                self->takeMargin(next);
        },
        true);
}

void OwnerDealMargin::takeMargin(const AsyncValue<DealMargin> &value)
{
    // Loading, failed, or no line with a known cost: nothing to show.
    const DealMargin *margin = value.valueOrNull();
    // m_shown gets a copy, because a later render, such as one after setOrder with another
    // currency, has no value at hand.
    if (value.hasError() || value.isLoading() || !margin || margin->countedLines == 0)
        m_shown.reset();
    else
        m_shown = std::make_unique<DealMargin>(*margin);
    render();
}

void OwnerDealMargin::clearBody()
{
    if (m_body) {
        m_rows->removeWidget(m_body);
        // The rows are children of the body and go with it; m_rows belongs to the card and stays
        // for the next body.
        delete m_body;
        m_body = nullptr;
    }
}

void OwnerDealMargin::render()
{
    clearBody();
    if (!m_owner || !m_order || !m_shown) {
        hide();
        return;
    }
    const DealMargin *margin = m_shown.get();
    m_body = new QWidget(this);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    column->addWidget(new CardHeader(
        QStringLiteral("Маржа сделки (только владелец)"), m_body, QStringLiteral("lock")));

    const QString &currency = m_order->currency;
    const double profit = margin->revenue - margin->cost;
    // Revenue 200 and cost 150 give a margin of 50 and 25 %; revenue 100 and cost 130 give -30 and
    // -30 %. Zero revenue gives 0 without a division.
    const double percent = margin->revenue > 0 ? profit / margin->revenue * 100 : 0.0;
    // Turning an infinity or NaN into qint64 is undefined in C++, so such a percentage shows as 0.
    const qint64 shownPercent
        = std::isfinite(percent) ? qint64(roundHalfAwayFromZero(percent)) : qint64(0);
    column->addWidget(marginRow(QStringLiteral("Выручка (по позициям с себест.)"),
        formatMoneyExact(margin->revenue, currency), QStringLiteral("owner-deal-margin-revenue"),
        m_body));
    column->addWidget(
        marginRow(QStringLiteral("Себестоимость"), formatMoneyExact(margin->cost, currency),
            QStringLiteral("owner-deal-margin-cost"), m_body));
    // A margin of exactly zero counts as positive and is green.
    column->addWidget(marginRow(QStringLiteral("Маржа"),
        formatMoneyExact(profit, currency) + QStringLiteral(" (") + QString::number(shownPercent)
            + QStringLiteral("%)"),
        QStringLiteral("owner-deal-margin-profit"), m_body, true, profit >= 0));
    // The amounts above cover the counted lines only; with 3 of 5 counted the note gives both
    // numbers, with 5 of 5 it is left out.
    if (margin->countedLines < margin->totalLines) {
        auto *counted = new ThemedLabel(QStringLiteral("Учтено ")
                + QString::number(margin->countedLines) + QStringLiteral(" из ")
                + QString::number(margin->totalLines)
                + QStringLiteral(" позиций (у остальных не задана себестоимость)."),
            &ColorScheme::onSurfaceVariant, 12, m_body);
        counted->setObjectName(QStringLiteral("owner-deal-margin-counted"));
        counted->setWordWrap(true);
        column->addWidget(counted);
    }
    m_rows->addWidget(m_body);
    // Without a parent show() would open the card as a window of its own. The earlier hide()
    // marked the widget as hidden on purpose; clearing that mark lets it appear with a parent it
    // gets later.
    if (parentWidget())
        show();
    else
        setAttribute(Qt::WA_WState_ExplicitShowHide, false);
}

} // namespace lapidor
