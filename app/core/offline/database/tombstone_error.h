#pragma once

#include <exception>

namespace lapidor {

// Whether the error is the server's word that a record is hidden (deleted on the server): a
// StateError whose message contains "скрыт". Any other kind of error is not, whatever its text.
bool isTombstoneError(const std::exception_ptr &error);
bool isTombstoneError(const std::exception &error);

} // namespace lapidor
