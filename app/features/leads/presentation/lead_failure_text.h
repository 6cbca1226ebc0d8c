#pragma once

#include <QString>

#include <exception>

namespace lapidor {

// What a failed lead action shows: the Russian words of a rule's refusal (an argument or state
// error) alone, anything else after the action's prefix ("Не записалось: ").
QString leadFailureText(const QString &prefix, const std::exception_ptr &error);

} // namespace lapidor
