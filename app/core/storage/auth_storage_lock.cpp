/*
 * Hands every caller the same mutex, built on the first call.
 */
#include "core/storage/auth_storage_lock.h"

namespace lapidor {

AsyncMutex &authStorageMutex()
{
    static AsyncMutex mutex;
    return mutex;
}

} // namespace lapidor
