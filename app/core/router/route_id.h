#pragma once

#include <QString>

#include <optional>

namespace lapidor {

// Whether text is a whole id the routes accept: 1 to 128 ASCII letters, digits, "_" or "-".
bool isSafeRouteId(const QString &text);

// The id a route hands to its screen: the value trimmed, or none when it is absent, empty
// after trimming or not a safe id.
std::optional<QString> validRouteId(const std::optional<QString> &value);

} // namespace lapidor
