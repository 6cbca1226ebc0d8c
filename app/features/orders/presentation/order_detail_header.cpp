/*
 * Shows the head of an order and, in a separate section, its progress. Both widgets build their
 * labels empty and are filled by setOrder and setProgress, which can be called again whenever the
 * data changes. The text functions for sum and percentage are free functions without widget state;
 * the sum format is shared with the order's line cards.
 */
#include "features/orders/presentation/order_detail_header.h"

#include "core/utils/display_text.h"
#include "core/utils/display_time.h"
#include "core/utils/numbers.h"
#include "core/widgets/themed_label.h"
#include "features/orders/domain/order.h"

#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace lapidor {

namespace {

ThemedLabel *orderHeaderLine(
    const QString &name, int pixelSize, QWidget *parent, QFont::Weight weight = QFont::Normal)
{
    auto *label = new ThemedLabel(QString(), &ColorScheme::onSurface, pixelSize, parent, weight);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A name worth a line: given and not only blanks.
std::optional<QString> shownPersonName(const std::optional<QString> &name)
{
    // A missing name and one of blanks give the same empty result, on which setOrder hides the
    // line.
    if (!name || name->trimmed().isEmpty())
        return std::nullopt;
    return displayText(*name);
}

} // namespace

QString orderDetailTotalText(double total, const QString &currency)
{
    // QString::number ignores the locale, so 1234.5 with "RUB" becomes "1234.50 RUB", with a point
    // and no grouping.
    return QString::number(total, 'f', 2) + u' ' + currency;
}

QString orderProgressPercentText(double progress)
{
    // Tested after the multiplication, so a finite progress that overflows here also gives "0%",
    // as NaN and infinity do. Otherwise 0.456 becomes 45.6 and shows as "46%", and 1.2 shows as
    // "120%". The clamp bounds the value before it is made an integer.
    const double percent = progress * 100;
    if (!std::isfinite(percent))
        return u"0%"_s;
    // Far outside 0..1 only through a broken record; still a number, never a failure.
    return QString::number(roundToInt(std::clamp(percent, -1e12, 1e12))) + u'%';
}

OrderDetailHeaderCard::OrderDetailHeaderCard(QWidget *parent)
    : Card(parent)
    , m_number(orderHeaderLine(u"order-header-number"_s, 22, this, QFont::Bold))
    , m_status(orderHeaderLine(u"order-header-status"_s, 14, this))
    , m_customer(orderHeaderLine(u"order-header-customer"_s, 14, this))
    , m_deceased(orderHeaderLine(u"order-header-deceased"_s, 14, this))
    , m_total(orderHeaderLine(u"order-header-total"_s, 18, this, QFont::DemiBold))
    , m_created(orderHeaderLine(u"order-header-created"_s, 14, this))
{
    setObjectName(u"order-header"_s);
    m_created->setRole(&ColorScheme::onSurfaceVariant);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(6);
    column->addWidget(m_number);
    column->addSpacing(2);
    for (QWidget *line : { static_cast<QWidget *>(m_status), static_cast<QWidget *>(m_customer),
             static_cast<QWidget *>(m_deceased), static_cast<QWidget *>(m_total),
             static_cast<QWidget *>(m_created) })
        column->addWidget(line);
}

void OrderDetailHeaderCard::setOrder(const Order &order)
{
    m_number->setText(order.orderNumber);
    m_status->setText(u"Статус: "_s + orderStatusLabel(order.status));
    // No customer record and a record without a usable name are treated alike.
    const std::optional<QString> customer
        = order.customer ? shownPersonName(order.customer->fullName) : std::nullopt;
    // The text is set even when the line is about to be hidden, so the label never keeps the
    // previous order's name.
    m_customer->setText(u"Клиент: "_s + customer.value_or(QString()));
    m_customer->setVisible(customer.has_value());
    const std::optional<QString> deceased
        = order.deceased ? shownPersonName(order.deceased->fullName) : std::nullopt;
    m_deceased->setText(u"Умерший: "_s + deceased.value_or(QString()));
    m_deceased->setVisible(deceased.has_value());
    // Only a missing amount hides the line; an amount of 0 is shown as "0.00" with the currency.
    m_total->setText(order.totalAmount
            ? u"Сумма: "_s + orderDetailTotalText(*order.totalAmount, order.currency)
            : QString());
    m_total->setVisible(order.totalAmount.has_value());
    // Server times carry a zone: the date is the one the staff saw on their clocks.
    m_created->setText(u"Создан: "_s + displayDate(order.createdAt));
}

OrderProgressSection::OrderProgressSection(QWidget *parent)
    : QWidget(parent)
    , m_percent(new ThemedLabel(QString(), &ColorScheme::onSurface, 16, nullptr, QFont::DemiBold))
    , m_bar(new QProgressBar)
{
    setObjectName(u"order-progress"_s);
    m_percent->setObjectName(u"order-progress-percent"_s);
    m_bar->setObjectName(u"order-progress-bar"_s);
    // A thousand steps let the bar move by tenths of a percent: 0.456 puts it at 456.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setAccessibleName(u"Прогресс"_s);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(
        new ThemedLabel(u"Прогресс"_s, &ColorScheme::onSurface, 16, this, QFont::Bold));
    auto *card = new Card(this);
    auto *inner = new QVBoxLayout(card);
    inner->setContentsMargins(16, 16, 16, 16);
    inner->setSpacing(8);
    // Both were made without a parent because the card did not exist in the initialiser list; from
    // here on the card owns them.
    m_percent->setParent(card);
    m_bar->setParent(card);
    inner->addWidget(m_percent);
    inner->addWidget(m_bar);
    column->addWidget(card);
}

void OrderProgressSection::setProgress(double progress)
{
    m_percent->setText(orderProgressPercentText(progress));
    // QProgressBar ignores a value outside its range, so 1.2 must be cut to 1000 or the bar would
    // stay where it was, while the text above still says "120%". NaN passes through clamp and
    // cannot be converted to an integer, hence the finite check first; such progress empties the
    // bar to match the "0%" text.
    const double bounded = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    m_bar->setValue(int(roundToInt(bounded * 1000)));
}

} // namespace lapidor
