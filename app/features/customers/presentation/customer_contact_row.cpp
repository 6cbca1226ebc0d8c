/*
 * Turns a phone number into a call address and a chat address and offers both as buttons. The row
 * opens nothing itself: a click emits openRequested with the finished address, and the owner
 * decides what to do with it. Both addresses are worked out once in the constructor, so a changed
 * phone needs a new row.
 */
#include "features/customers/presentation/customer_contact_row.h"

#include "core/widgets/widget_helpers.h"
#include "features/customers/domain/phone_key.h"

#include <QColor>
#include <QHBoxLayout>
#include <QPushButton>

namespace lapidor {

namespace {

// WhatsApp's own green, the mark the user looks for.
const QColor whatsAppGreen(0x25, 0xD3, 0x66);

} // namespace

QString phoneCallAddress(const QString &phone)
{
    // The blanks are trimmed first, so " +7 900 123-45-67" still counts as starting with a plus
    // and gives "tel:+79001234567".
    const bool plus = phone.trimmed().startsWith(QLatin1Char('+'));
    return QStringLiteral("tel:") + (plus ? QStringLiteral("+") : QString()) + phoneDigits(phone);
}

QString whatsAppChatAddress(const QString &phone)
{
    return QStringLiteral("https://wa.me/") + phoneDigits(phone);
}

CustomerContactRow::CustomerContactRow(const QString &phone, QWidget *parent)
    : QWidget(parent)
    , m_whatsApp(iconTextButton(QStringLiteral("WhatsApp"), QStringLiteral("chat"),
          QStringLiteral("contact-whatsapp"), QStringLiteral("outlined"), this))
    , m_call(iconTextButton(QStringLiteral("Позвонить"), QStringLiteral("call"),
          QStringLiteral("contact-call"), QStringLiteral("outlined"), this))
{
    setObjectName(QStringLiteral("customer-contact-row"));
    m_whatsApp->setProperty("kitIconColor", whatsAppGreen);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(m_whatsApp, 1);
    row->addWidget(m_call, 1);

    const bool dialable = !phoneDigits(phone).isEmpty();
    m_whatsApp->setEnabled(dialable);
    m_call->setEnabled(dialable);
    // The addresses are captured by value, because the clicks come long after the constructor and
    // its phone argument are gone.
    const QString chat = whatsAppChatAddress(phone);
    const QString call = phoneCallAddress(phone);
    connect(m_whatsApp, &QPushButton::clicked, this, [this, chat] { Q_EMIT openRequested(chat); });
    connect(m_call, &QPushButton::clicked, this, [this, call] { Q_EMIT openRequested(call); });
}

} // namespace lapidor
