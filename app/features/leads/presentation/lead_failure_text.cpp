/*
 * Picks the text for a failed action by rethrowing the stored exception: argument and state errors
 * give their own message, others the prefixed general text.
 */
#include "features/leads/presentation/lead_failure_text.h"

#include "core/utils/errors.h"
#include "core/widgets/user_error_text.h"

namespace lapidor {

QString leadFailureText(const QString &prefix, const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ArgumentError &e) {
        return e.message();
    } catch (const StateError &e) {
        return e.message();
    } catch (...) { }
    return prefix + userErrorText(error);
}

} // namespace lapidor
