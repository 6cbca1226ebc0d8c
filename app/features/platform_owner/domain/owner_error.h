#pragma once

#include <QString>

#include <exception>

namespace lapidor {

// The text shown to the platform owner for a failed administration call.
QString ownerError(std::exception_ptr failure);

} // namespace lapidor
