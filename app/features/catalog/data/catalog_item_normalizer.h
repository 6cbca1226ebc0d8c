#pragma once

#include "core/utils/json.h"

namespace lapidor {

// A catalogue item of the change feed → its cached form: the same JSON as
// CatalogItem::fromJson(record).toJson(), and the same errors, built from the record's own
// members instead of through the item's fields. Depends on its input only.
Json normalizeCatalogItem(Json record);

} // namespace lapidor
