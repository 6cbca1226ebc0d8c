#pragma once

#include "features/orders/domain/engraving_signs.h"

#include <optional>

namespace lapidor {

struct OrderItem;

// The line's engraving signs, or none when it carries none.
std::optional<EngravingSigns> signsOfItem(const OrderItem &item);

// A line the engraver works on: it carries signs, or its texts name engraving the way the task
// planner reads them. Lines from the server carry no catalogue item, so their name decides.
bool isEngravingItem(const OrderItem &item);

} // namespace lapidor
