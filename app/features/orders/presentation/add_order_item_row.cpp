/*
 * Builds one row of the item list and reports what the user asks of it, without deciding anything
 * itself. Clicks on the box or the row become toggleRequested, and the minus and plus buttons
 * become stepRequested; the owner changes its selection and answers with showSelection, which sets
 * the box, the stepper and the quantity. The row keeps no copy of the quantity beyond the text on
 * its label.
 */
#include "features/orders/presentation/add_order_item_row.h"

#include "core/utils/unit_labels.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace lapidor {

AddOrderItemRow::AddOrderItemRow(const QString &itemId, const QString &name,
    const QString &subtitle, bool priceOnRequest, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"add-item-row-"_s + itemId);
    setMinimumHeight(64);
    setCursor(priceOnRequest ? Qt::ArrowCursor : Qt::PointingHandCursor);

    m_check = new QCheckBox(this);
    m_check->setObjectName(u"add-item-check"_s);
    m_check->setAccessibleName(name);
    // The sheet decides: the box shows the selection it is told.
    connect(m_check, &QCheckBox::clicked, this, [this] { Q_EMIT toggleRequested(); });

    auto *title = new ThemedLabel(name, &ColorScheme::onSurface, 16, this);
    title->setObjectName(u"add-item-name"_s);
    title->setWordWrap(true);
    m_subtitle = new ThemedLabel(subtitle, &ColorScheme::onSurfaceVariant, 14, this);
    m_subtitle->setObjectName(u"add-item-subtitle"_s);
    m_subtitle->setWordWrap(true);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(title);
    texts->addWidget(m_subtitle);

    m_stepper = new QWidget(this);
    auto *stepper = new QHBoxLayout(m_stepper);
    stepper->setContentsMargins(0, 0, 0, 0);
    stepper->setSpacing(0);
    QToolButton *minus = iconButton(u"remove"_s, u"Меньше"_s, u"add-item-minus"_s, m_stepper);
    m_quantity = new ThemedLabel(QString(), &ColorScheme::onSurface, 16, m_stepper, QFont::Bold);
    m_quantity->setObjectName(u"add-item-qty"_s);
    m_quantity->setAlignment(Qt::AlignCenter);
    m_quantity->setMinimumWidth(32);
    QToolButton *plus = iconButton(u"add"_s, u"Больше"_s, u"add-item-plus"_s, m_stepper);
    stepper->addWidget(minus);
    stepper->addWidget(m_quantity);
    stepper->addWidget(plus);
    connect(minus, &QToolButton::clicked, this, [this] { Q_EMIT stepRequested(-1); });
    connect(plus, &QToolButton::clicked, this, [this] { Q_EMIT stepRequested(1); });
    // Stays hidden until showSelection reports the item as selected.
    m_stepper->hide();

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(12);
    row->addWidget(m_check);
    row->addLayout(texts, 1);
    row->addWidget(m_stepper);

    // Disabling the row also disables its children, so neither the box nor a click on the row can
    // ask for a toggle.
    if (priceOnRequest) {
        setEnabled(false);
        setToolTip(u"Цена по запросу — добавьте позицию вручную и укажите цену"_s);
    }
}

void AddOrderItemRow::showSelection(bool selected, double quantity)
{
    // setChecked emits toggled when the state changes; the blocker holds that back while the box
    // is brought in line with the owner. A click has already flipped the box by itself, so this
    // call settles what it finally shows.
    const QSignalBlocker quiet(m_check);
    m_check->setChecked(selected);
    m_stepper->setVisible(selected);
    m_quantity->setText(selected ? displayQuantity(quantity) : QString());
}

QString AddOrderItemRow::subtitle() const
{
    return m_subtitle->text();
}

void AddOrderItemRow::mousePressEvent(QMouseEvent *event)
{
    // The release that follows comes here.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void AddOrderItemRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that is dragged off the row and released outside asks for nothing, as with a button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        Q_EMIT toggleRequested();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace lapidor
