/*
 * Makes the staff services available to an owner only. Both providers watch the owner flag, so a
 * change of role builds the value anew, and users must expect a null pointer.
 */
#include "features/staff/data/staff_providers.h"

#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client_provider.h"
#include "features/staff/data/backend_staff_admin.h"
#include "features/staff/data/backend_staff_directory.h"

namespace lapidor {

const Provider<std::shared_ptr<StaffDirectory>> staffDirectoryProvider {
    [](Ref &ref) -> std::shared_ptr<StaffDirectory> {
        // Checked first, so the API client is not watched for anyone else.
        if (!ref.watch(isOwnerProvider))
            return nullptr;
        return std::make_shared<BackendStaffDirectory>(ref.watch(backendApiClientProvider));
    },
    "staffDirectoryProvider"
};

const Provider<std::shared_ptr<StaffAdmin>> staffAdminProvider {
    [](Ref &ref) -> std::shared_ptr<StaffAdmin> {
        if (!ref.watch(isOwnerProvider))
            return nullptr;
        return std::make_shared<BackendStaffAdmin>(ref.watch(backendApiClientProvider));
    },
    "staffAdminProvider"
};

} // namespace lapidor
