#pragma once

#include <functional>

class QLineEdit;

namespace lapidor {

// A read-only field whose value is chosen, not typed: a click, Enter or Space calls `pick`.
// The filter lives as long as the field.
void pickOnPress(QLineEdit *edit, std::function<void()> pick);

} // namespace lapidor
