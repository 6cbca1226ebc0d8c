#include "features/payroll/presentation/payroll_screen.h"

#include "core/state/container.h"

namespace lapidor {

PayrollScreen::PayrollScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("payroll-screen"));
}

PayrollScreen::~PayrollScreen() = default;

} // namespace lapidor
