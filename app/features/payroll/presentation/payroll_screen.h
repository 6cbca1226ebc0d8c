#pragma once

#include <QWidget>

namespace lapidor {

class ProviderContainer;

// The payroll sheet of one month: a row per employee with the accrual lines behind its total.
// A page without a route, opened over the timesheet; Russian texts only.
class PayrollScreen : public QWidget
{
    Q_OBJECT

public:
    explicit PayrollScreen(ProviderContainer &container, QWidget *parent = nullptr);
    ~PayrollScreen() override;

Q_SIGNALS:
    // The back button: whoever opened the page closes it.
    void backRequested();

private:
    ProviderContainer &m_container;
};

} // namespace lapidor
