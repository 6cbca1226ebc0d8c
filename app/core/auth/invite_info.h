#pragma once

#include "core/utils/json.h"

#include <QString>

#include <optional>

namespace lapidor {

// What the server tells anyone about an invite code.
struct InviteInfo
{
    bool valid = false; // true only when the server said true
    std::optional<QString> reason;
    std::optional<QString> type; // "ORG": an invitation to found an organisation
    std::optional<QString> role; // a role code
    // Of the object "organization"; none when that is missing or not an object.
    std::optional<QString> name;
    std::optional<QString> slug;
    std::optional<QString> unp; // the organisation's tax number

    // A member that is present but neither text nor null throws TypeError.
    static InviteInfo fromJson(const Json &answer);

    bool operator==(const InviteInfo &) const = default;
};

// Whether the whole text is an invite code "LP-XXXX-XXXX" of capital letters and digits.
// Case-sensitive: normalise first (normalizeInviteCode).
bool isInviteCodeShape(const QString &text);

} // namespace lapidor
