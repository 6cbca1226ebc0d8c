/*
 * Builds one tappable entry of the customer list. The constructor lays out the avatar, the texts
 * and the chevron once from the customer it is given, and nothing here updates them later, so
 * changed data needs a new card. Only the id and the router are kept, and an activation of the
 * base card leads to open(), which pushes the route for that id.
 */
#include "features/customers/presentation/customer_card.h"

#include "core/network/path_encoding.h"
#include "core/router/app_router.h"
#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/display_text.h"
#include "core/widgets/themed_label.h"
#include "features/customers/domain/customer.h"
#include "features/customers/domain/phone_key.h"
#include "features/customers/presentation/person_avatar.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace lapidor {

namespace {

ThemedLabel *line(const QString &text, ThemedLabel::Role role, int size, QWidget *parent,
    QFont::Weight weight = QFont::Normal)
{
    auto *label = new ThemedLabel(text, role, size, parent, weight);
    // Names and e-mails are typed in by people, so plain text format keeps a value such as
    // "<b>Ivan</b>" from being rendered as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

CustomerCard::CustomerCard(const Customer &customer, AppRouter &router, QWidget *parent)
    : PressableCard(parent)
    , m_router(router)
    , m_id(customer.id)
{
    setObjectName(QStringLiteral("customer-card-") + customer.id);
    setAccessibleName(customer.fullName);
    setContentsMargins(16, 12, 8, 12);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addWidget(new PersonAvatar(40, 24, this), 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name
        = line(displayText(customer.fullName), &ColorScheme::onSurface, 16, this, QFont::Bold);
    name->setObjectName(QStringLiteral("customer-card-name"));
    texts->addWidget(name);
    // Phone and e-mail are optional, and a missing one adds no label at all, so the column gets
    // shorter instead of showing an empty line.
    if (customer.phone) {
        auto *phone = line(phoneDisplayText(*customer.phone), &ColorScheme::onSurface, 14, this);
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
    // The pixmap is asked for at the device pixel ratio to stay sharp: at a ratio of 2, the 24 by
    // 24 icon is drawn with 48 by 48 pixels.
    chevron->setPixmap(materialIcon(QStringLiteral("chevron_right"), 24, kit::colors().onSurfaceVariant)
                           .pixmap(QSize(24, 24), devicePixelRatioF()));
    // The mouse passes through the chevron to the card below it, so a click on the arrow opens the
    // customer as well.
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    connect(this, &PressableCard::activated, this, &CustomerCard::open);
}

void CustomerCard::open()
{
    // The id is encoded so that a character with a meaning in paths, such as a slash, can't split
    // it into two segments.
    m_router.push(QStringLiteral("/customers/") + encodePathSegment(m_id));
}

} // namespace lapidor
