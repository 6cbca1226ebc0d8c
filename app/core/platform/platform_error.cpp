#include "core/platform/platform_error.h"

#include "core/platform/connectivity_service.h"
#include "core/platform/location_service.h"
#include "core/platform/secure_store.h"

namespace lapidor {

// Out-of-line destructors give each exception type one home for its type information, so it is
// caught by its exact type on both sides of the library boundary.

PlatformError::PlatformError(const QString &message)
    : std::runtime_error(message.toStdString())
{ }
PlatformError::~PlatformError() = default;

ConnectivityError::~ConnectivityError() = default;

LocationError::LocationError(Kind kind, const QString &message)
    : std::runtime_error(message.toStdString())
    , m_kind(kind)
{ }
LocationError::~LocationError() = default;

SecureStorageError::~SecureStorageError() = default;
SecureStoreUnavailable::~SecureStoreUnavailable() = default;

} // namespace lapidor
