#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QString>

#include <optional>

namespace lapidor {

// One notice of the signed-in member of staff. The server also sends its kind, creation time
// and lead; the client keeps none of them.
struct StaffNotice
{
    QString id;
    QString title;
    QString body;
    // When the user read it; none: unread.
    std::optional<DateTime> readAt;

    bool isUnread() const { return !readAt; }

    // None when the value is not an object or its "id" is not a text. A present "title",
    // "body", "kind", "createdAt", "readAt" or "leadId" that is not a text (nor null) is a
    // TypeError. An empty or unreadable "readAt" counts as unread.
    static std::optional<StaffNotice> fromMap(const Json &value);

    bool operator==(const StaffNotice &) const = default;
};

} // namespace lapidor
