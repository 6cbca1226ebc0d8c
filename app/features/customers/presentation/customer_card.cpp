#include "features/customers/presentation/customer_card.h"

#include "core/network/path_encoding.h"
#include "core/router/app_router.h"
#include "core/theme/app_theme.h"
#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/widgets/themed_label.h"
#include "features/customers/domain/customer.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace lapidor {

namespace {

constexpr int avatarSize = 40;

// A circle in the primary container colour with a person in it.
class CustomerAvatar : public QWidget
{
public:
    explicit CustomerAvatar(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(avatarSize, avatarSize);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ColorScheme &c = kit::colors();
        painter.setPen(Qt::NoPen);
        painter.setBrush(c.primaryContainer);
        painter.drawEllipse(rect());
        const QPixmap person = materialIcon(QStringLiteral("person"), 24, c.onPrimaryContainer)
                                   .pixmap(QSize(24, 24), devicePixelRatioF());
        painter.drawPixmap(QRect((width() - 24) / 2, (height() - 24) / 2, 24, 24), person);
    }
};

ThemedLabel *line(const QString &text, ThemedLabel::Role role, int size, QWidget *parent,
    QFont::Weight weight = QFont::Normal)
{
    auto *label = new ThemedLabel(text, role, size, parent, weight);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

CustomerCard::CustomerCard(const Customer &customer, AppRouter &router, QWidget *parent)
    : Card(parent)
    , m_router(router)
    , m_id(customer.id)
{
    setObjectName(QStringLiteral("customer-card-") + customer.id);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(customer.fullName);
    setContentsMargins(16, 12, 8, 12);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addWidget(new CustomerAvatar(this), 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = line(customer.fullName, &ColorScheme::onSurface, 16, this, QFont::Bold);
    name->setObjectName(QStringLiteral("customer-card-name"));
    texts->addWidget(name);
    if (customer.phone) {
        auto *phone = line(*customer.phone, &ColorScheme::onSurface, 14, this);
        phone->setObjectName(QStringLiteral("customer-card-phone"));
        texts->addWidget(phone);
    }
    if (customer.email) {
        auto *email = line(*customer.email, &ColorScheme::onSurfaceVariant, 14, this);
        email->setObjectName(QStringLiteral("customer-card-email"));
        texts->addWidget(email);
    }
    row->addLayout(texts, 1);

    auto *chevron = new QLabel(this);
    chevron->setPixmap(materialIcon(QStringLiteral("chevron_right"), 24, kit::colors().onSurfaceVariant)
                           .pixmap(QSize(24, 24), devicePixelRatioF()));
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(chevron, 0, Qt::AlignVCenter);
}

void CustomerCard::paintEvent(QPaintEvent *event)
{
    Card::paintEvent(event);
    if (!m_hovered)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = AppTheme::current().style.cardCornerRadius;
    painter.setPen(Qt::NoPen);
    painter.setBrush(kit::withAlpha(kit::colors().onSurface, kit::hoverOpacity));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void CustomerCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        open();
        event->accept();
        return;
    }
    Card::mouseReleaseEvent(event);
}

void CustomerCard::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        open();
        event->accept();
        return;
    default:
        Card::keyPressEvent(event);
    }
}

void CustomerCard::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    Card::enterEvent(event);
}

void CustomerCard::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    Card::leaveEvent(event);
}

void CustomerCard::open()
{
    m_router.push(QStringLiteral("/customers/") + encodePathSegment(m_id));
}

} // namespace lapidor
