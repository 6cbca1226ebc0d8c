#pragma once

#include <QString>
#include <QWidget>

class QPushButton;

namespace lapidor {

// "tel:" with the cleaned phone: a leading "+" when the phone starts with one, then its digits.
QString phoneCallAddress(const QString &phone);
// The WhatsApp chat with the phone's digits.
QString whatsAppChatAddress(const QString &phone);

// Two buttons of equal width: "WhatsApp" and "Позвонить"; both disabled when the phone holds no
// digit. Object names "contact-whatsapp", "contact-call".
class CustomerContactRow : public QWidget
{
    Q_OBJECT

public:
    explicit CustomerContactRow(const QString &phone, QWidget *parent = nullptr);

    QPushButton *whatsAppButton() const { return m_whatsApp; }
    QPushButton *callButton() const { return m_call; }

Q_SIGNALS:
    // The address to open.
    void openRequested(const QString &address);

private:
    QPushButton *m_whatsApp;
    QPushButton *m_call;
};

} // namespace lapidor
