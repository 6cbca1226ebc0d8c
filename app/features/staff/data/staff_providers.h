#pragma once

#include "core/state/providers.h"
#include "features/staff/domain/staff_admin.h"
#include "features/staff/domain/staff_directory.h"

#include <memory>

namespace lapidor {

// The directory for an owner (role "ADMIN"), none for everybody else: callers then offer no
// choice of colleague.
extern const Provider<std::shared_ptr<StaffDirectory>> staffDirectoryProvider;

// Staff administration for the owner only; none for everybody else. Nothing is cached.
extern const Provider<std::shared_ptr<StaffAdmin>> staffAdminProvider;

} // namespace lapidor
