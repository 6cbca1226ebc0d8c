#pragma once

#include <QWidget>

namespace lapidor {

class ProviderContainer;

// Who receives new leads and who comes next. Every staff user joins, pauses or leaves the
// rotation himself; the head changes weights, lifts pauses, hands off overdue leads and gives
// out leads without an owner. A page without a route; Russian texts only.
class LeadRotationScreen : public QWidget
{
    Q_OBJECT

public:
    explicit LeadRotationScreen(ProviderContainer &container, QWidget *parent = nullptr);
    ~LeadRotationScreen() override;

Q_SIGNALS:
    // The back button: whoever opened the page closes it.
    void backRequested();

private:
    ProviderContainer &m_container;
};

} // namespace lapidor
