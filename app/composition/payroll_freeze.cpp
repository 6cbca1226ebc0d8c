#include "core/app/payroll_freeze.h"

#include "features/payroll/data/payroll_loader.h"
#include "features/payroll/data/payroll_providers.h"

namespace lapidor {

// Defined here rather than in core: the freeze needs the payroll store and the orders, which
// core may not know of.
const Provider<PayrollFreezeOnPayment> payrollFreezeOnPaymentProvider {
    [](Ref &ref) -> PayrollFreezeOnPayment {
        std::shared_ptr<PayrollStore> store = ref.watch(payrollStoreProvider);
        if (!store)
            return {};
        ProviderContainer *container = &ref.container();
        return [store, container](QString orderId, std::optional<QString> paymentId) {
            return freezeMarginOnPayment(
                payrollOrderLoader(*container), std::move(orderId), std::move(paymentId), store);
        };
    },
    "payrollFreezeOnPaymentProvider"
};

} // namespace lapidor
