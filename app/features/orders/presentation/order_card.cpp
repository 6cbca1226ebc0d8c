/*
 * Draws one order as a pressable card and opens that order's page when the card is activated. The
 * constructor reads the order once and lays out the number with a status badge, optional customer
 * and cemetery rows, and a bottom line with the total and the date. The badge and the amount pill
 * paint themselves, so their size hints and paint code have to agree on the same measurements.
 * Only the id and the router are kept for later, so a changed order needs a new card.
 */
#include "features/orders/presentation/order_card.h"

#include "core/network/path_encoding.h"
#include "core/router/app_router.h"
#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/display_text.h"
#include "core/utils/display_time.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "features/customers/presentation/order_status_labels.h"
#include "features/orders/domain/order.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// A status on its colour, white 12 px text; it does not take focus.
class OrderStatusBadge : public QWidget
{
public:
    // The label is taken once, because the size hint, the painting and the accessible name must
    // use the same text.
    OrderStatusBadge(OrderStatus status, QWidget *parent)
        : QWidget(parent)
        , m_status(status)
        , m_text(orderStatusShortLabel(status))
    {
        setObjectName(QStringLiteral("order-card-status"));
        setFont(sizedFont(font(), 12, QFont::Medium));
        // The text is painted by hand, so a screen reader can learn it only from the accessible
        // name.
        setAccessibleName(m_text);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    // The 20 extra pixels leave 10 on each side of the centred text: a label 50 px wide gives a
    // badge of 70 by 24. The fixed size policy makes this the actual size.
    QSize sizeHint() const override { return { fontMetrics().horizontalAdvance(m_text) + 20, 24 }; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(orderStatusColor(m_status));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
        painter.setPen(QColor(Qt::white));
        painter.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    OrderStatus m_status;
    QString m_text;
};

// The order's total: a payments icon and the amount, on an outlined pill.
class OrderAmountPill : public QWidget
{
public:
    OrderAmountPill(const QString &text, QWidget *parent)
        : QWidget(parent)
        , m_text(text)
    {
        setObjectName(QStringLiteral("order-card-amount"));
        setFont(sizedFont(font(), 14, QFont::Medium));
        setAccessibleName(text);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        // From the left: margin 8, icon 18, gap 8, the text, margin 12. A text 60 px wide gives
        // 106 by 32. paintEvent() repeats these offsets, so change both together.
        return { 8 + 18 + 8 + fontMetrics().horizontalAdvance(m_text) + 12, 32 };
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Colours are read at each painting, so a repaint picks up the current scheme.
        const ColorScheme &c = kit::colors();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(c.outlineVariant, 1));
        painter.setBrush(Qt::NoBrush);
        // A 1 px pen is centred on its path. The half-pixel inset puts the outline on whole pixels
        // inside the widget; without it, half the line would be clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        materialIcon(QStringLiteral("payments"), 18, c.onSurfaceVariant)
            .paint(&painter, QRect(8, (height() - 18) / 2, 18, 18));
        painter.setPen(c.onSurface);
        // The text starts at 34, just after the icon and its gap.
        painter.drawText(rect().adjusted(8 + 18 + 8, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, m_text);
    }

private:
    QString m_text;
};

QLabel *orderCardIcon(const QString &name, QWidget *parent)
{
    auto *icon = new QLabel(parent);
    // Rendered for the parent's pixel ratio, so the icon stays sharp on dense screens while the
    // label keeps 18 logical pixels. The tint is fixed when the pixmap is made.
    icon->setPixmap(materialIcon(name, 18, kit::colors().onSurfaceVariant)
                        .pixmap(QSize(18, 18), parent->devicePixelRatioF()));
    icon->setFixedSize(18, 18);
    return icon;
}

// An icon and one line of text cut with an ellipsis.
QHBoxLayout *orderCardIconRow(const QString &icon, const QString &text, ThemedLabel::Role role,
    const QString &name, QWidget *parent)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(orderCardIcon(icon, parent), 0, Qt::AlignVCenter);
    auto *label = new ElidedLabel(role, 14, parent);
    label->setObjectName(name);
    label->setFullText(text);
    // The stretch gives the label the width left beside the icon, and that width decides where the
    // text is cut.
    row->addWidget(label, 1);
    return row;
}

} // namespace

QString orderStatusShortLabel(OrderStatus status)
{
    // The customers' order rows show the same short names, by wire name.
    return orderStatusLabel(orderStatusWireName(status));
}

// The badge draws white text over this colour, so a new one has to be dark enough to read against.
// The four statuses from completed to closed share one grey, which is also used for values outside
// the enumerators.
QColor orderStatusColor(OrderStatus status)
{
    switch (status) {
    case OrderStatus::newOrder:
        return QColor(0x15, 0x65, 0xC0); // blue
    case OrderStatus::quote:
        return QColor(0xC2, 0x41, 0x0C); // orange
    case OrderStatus::contract:
        return QColor(0x6A, 0x1B, 0x9A); // purple
    case OrderStatus::prepaid:
        return QColor(0x00, 0x69, 0x5C); // teal
    case OrderStatus::producing:
        return QColor(0xA1, 0x62, 0x07); // amber
    case OrderStatus::ready:
        return QColor(0x2E, 0x7D, 0x32); // green
    case OrderStatus::installing:
        return QColor(0x39, 0x49, 0xAB); // indigo
    case OrderStatus::completed:
    case OrderStatus::warranty:
    case OrderStatus::service:
    case OrderStatus::closed:
        return QColor(0x61, 0x61, 0x61); // grey
    case OrderStatus::cancelled:
        return QColor(0xC6, 0x28, 0x28); // red
    }
    return QColor(0x61, 0x61, 0x61);
}

// The router is kept by reference and used on activation, so it must outlive the card.
OrderCard::OrderCard(const Order &order, AppRouter &router, QWidget *parent)
    : PressableCard(parent)
    , m_router(router)
    , m_id(order.id)
{
    setObjectName(QStringLiteral("order-card-") + order.id);
    setAccessibleName(order.orderNumber);
    setContentsMargins(16, 12, 16, 12);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    auto *number = new ElidedLabel(&ColorScheme::onSurface, 22, this, QFont::Bold);
    number->setObjectName(QStringLiteral("order-card-number"));
    number->setFullText(order.orderNumber);
    top->addWidget(number, 1);
    top->addWidget(new OrderStatusBadge(order.status, this), 0, Qt::AlignVCenter);
    column->addLayout(top);

    // An order without a customer gets no row, so the card is shorter and shows no empty line.
    if (order.customer) {
        column->addLayout(
            orderCardIconRow(QStringLiteral("person"), displayText(order.customer->fullName),
                &ColorScheme::onSurface, QStringLiteral("order-card-customer"), this));
    }
    // A missing cemetery and one made only of spaces both end up empty here, and neither gets a
    // row.
    const QString cemetery = order.cemetery.value_or(QString()).trimmed();
    if (!cemetery.isEmpty()) {
        column->addLayout(orderCardIconRow(QStringLiteral("place"), cemetery,
            &ColorScheme::onSurfaceVariant, QStringLiteral("order-card-cemetery"), this));
    }

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(12);
    // Only a missing total hides the pill; a total of zero is shown as 0.00. QString::number
    // ignores the locale, so 1250.5 becomes "1250.50" with a point and no digit grouping, followed
    // by the currency.
    if (order.totalAmount) {
        bottom->addWidget(new OrderAmountPill(
            QString::number(*order.totalAmount, 'f', 2) + QLatin1Char(' ') + order.currency, this));
    }
    // Keeps the date at the right edge whether or not there is a pill.
    bottom->addStretch(1);
    // Server times carry a zone: the date is the one staff saw here when the order was made.
    auto *date = new ThemedLabel(displayDate(order.createdAt), &ColorScheme::onSurfaceVariant, 14, this);
    date->setObjectName(QStringLiteral("order-card-date"));
    bottom->addWidget(date, 0, Qt::AlignVCenter);
    column->addLayout(bottom);

    connect(this, &PressableCard::activated, this, &OrderCard::open);
}

void OrderCard::open()
{
    // The id is encoded as a single path segment, so special characters in it cannot change the
    // route.
    m_router.push(QStringLiteral("/orders/") + encodePathSegment(m_id));
}

} // namespace lapidor
