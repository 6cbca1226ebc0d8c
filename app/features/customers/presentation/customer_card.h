#pragma once

#include "core/widgets/pressable_card.h"

#include <QString>

namespace lapidor {

class AppRouter;
struct Customer;

// One customer of the list: a round avatar, the name in bold, the phone and the e-mail when
// known, and a chevron. A click, Enter or Space opens the customer's page. Object name
// "customer-card-<id>".
class CustomerCard : public PressableCard
{
    Q_OBJECT

public:
    CustomerCard(const Customer &customer, AppRouter &router, QWidget *parent = nullptr);

    QString customerId() const { return m_id; }

private:
    void open();

    AppRouter &m_router;
    QString m_id;
};

} // namespace lapidor
