/*
 * Builds the card's widgets once and refills them for each customer. The constructor lays out the
 * avatar beside the name and phone, with the e-mail and address rows beneath; setCustomer then
 * only changes texts and visibility, so it can be called again for another customer. What is
 * absent is hidden rather than removed, and the layout closes the gap.
 */
#include "features/customers/presentation/customer_header_card.h"

#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/display_text.h"
#include "core/widgets/themed_label.h"
#include "features/customers/domain/customer.h"
#include "features/customers/domain/phone_key.h"
#include "features/customers/presentation/customer_detail_parts.h"
#include "features/customers/presentation/person_avatar.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// An information row: a small muted icon, then the text.
QWidget *infoRow(const QString &icon, ThemedLabel *text, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // Aligned to the top so that the icon stays by the first line when the text wraps.
    layout->addWidget(new MutedIcon(icon, 18, row), 0, Qt::AlignTop);
    // The row takes over the label, which may come without a parent, and deletes it along with
    // itself.
    text->setParent(row);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The stretch gives the text all the width the icon leaves.
    layout->addWidget(text, 1);
    return row;
}

} // namespace

CustomerHeaderCard::CustomerHeaderCard(QWidget *parent)
    : Card(parent)
    , m_name(new ThemedLabel(QString(), &ColorScheme::onSurface, 22, this, QFont::Bold))
    , m_phone(new ThemedLabel(QString(), &ColorScheme::onSurfaceVariant, 15, this))
    , m_email(new ThemedLabel(QString(), &ColorScheme::onSurface, 14, nullptr))
    , m_address(new ThemedLabel(QString(), &ColorScheme::onSurface, 14, nullptr))
{
    setObjectName(QStringLiteral("customer-header"));
    m_name->setObjectName(QStringLiteral("customer-name"));
    m_name->setWordWrap(true);
    m_name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_phone->setObjectName(QStringLiteral("customer-phone"));
    m_phone->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_email->setObjectName(QStringLiteral("customer-email"));
    m_address->setObjectName(QStringLiteral("customer-address"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto *top = new QHBoxLayout;
    top->setSpacing(16);
    top->addWidget(new PersonAvatar(56, 28, this), 0, Qt::AlignTop);
    auto *names = new QVBoxLayout;
    names->setSpacing(4);
    names->addWidget(m_name);
    names->addWidget(m_phone);
    top->addLayout(names, 1);
    column->addLayout(top);
    // The e-mail and address labels were created without a parent and get one here. The rows are
    // kept as members because setCustomer hides them whole.
    m_emailRow = infoRow(QStringLiteral("email"), m_email, this);
    m_addressRow = infoRow(QStringLiteral("location_on"), m_address, this);
    column->addWidget(m_emailRow);
    column->addWidget(m_addressRow);
}

void CustomerHeaderCard::setCustomer(const Customer &customer)
{
    m_name->setText(displayText(customer.fullName));
    m_phone->setText(phoneDisplayText(customer.phone.value_or(QString())));
    // The phone has no icon row, so the label itself is hidden.
    m_phone->setVisible(customerparts::present(customer.phone));
    m_email->setText(customer.email.value_or(QString()));
    // Hiding the row rather than the label takes the icon away too. The text is set even when
    // absent, so nothing of the previous customer remains in the label.
    m_emailRow->setVisible(customerparts::present(customer.email));
    m_address->setText(displayText(customer.address.value_or(QString())));
    m_addressRow->setVisible(customerparts::present(customer.address));
}

} // namespace lapidor
