/*
 * Recognises a hidden record by the text of a StateError, matched case-sensitively; the
 * exception_ptr form rethrows to reach the object, and a null pointer counts as no such error.
 */
#include "core/offline/database/tombstone_error.h"

#include "core/utils/errors.h"

namespace lapidor {

bool isTombstoneError(const std::exception &error)
{
    const auto *state = dynamic_cast<const StateError *>(&error);
    return state && state->message().contains(u"скрыт");
}

bool isTombstoneError(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return isTombstoneError(e);
    } catch (...) {
        return false;
    }
}

} // namespace lapidor
