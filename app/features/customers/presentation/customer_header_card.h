#pragma once

#include "core/widgets/card.h"

class QLabel;

namespace lapidor {

struct Customer;
class ThemedLabel;

// The top of the customer card: a round avatar, the name in bold and the phone under it, then
// the e-mail and the address each on a row of its own when present.
//
// Object names: "customer-name", "customer-phone", "customer-email", "customer-address".
class CustomerHeaderCard : public Card
{
    Q_OBJECT

public:
    explicit CustomerHeaderCard(QWidget *parent = nullptr);

    void setCustomer(const Customer &customer);

private:
    ThemedLabel *m_name;
    ThemedLabel *m_phone;
    QWidget *m_emailRow;
    ThemedLabel *m_email;
    QWidget *m_addressRow;
    ThemedLabel *m_address;
};

} // namespace lapidor
