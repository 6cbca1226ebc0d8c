/*
 * Supplies an empty function, so callers must test it before calling.
 */
#include "core/app/payroll_freeze.h"

namespace lapidor {

const Provider<PayrollFreezeOnPayment> payrollFreezeOnPaymentProvider {
    [](Ref &) { return PayrollFreezeOnPayment(); }, "payrollFreezeOnPaymentProvider"
};

} // namespace lapidor
