/*
 * Tells whether a rotation member can receive leads at a given moment, and builds members from
 * stored JSON, turning away records without a uid or name so that the time checks work on plain
 * fields.
 */
#include "features/leads/domain/rotation_member.h"

#include "features/leads/domain/lead_values.h"

namespace lapidor {

bool RotationMember::pausedAt(const DateTime &now) const
{
    return pausedUntil && now < *pausedUntil;
}

bool RotationMember::receivesAt(const DateTime &now) const
{
    return active && !pausedAt(now);
}

std::optional<RotationMember> RotationMember::fromMap(const QString &uid, const Json &data)
{
    if (!data.is_object())
        return std::nullopt;
    const std::optional<double> weight = jsonOptNum(data, "weight");
    const std::optional<QString> name = leadText(data, "name");
    if (uid.isEmpty() || !name)
        return std::nullopt;
    RotationMember member;
    member.uid = uid;
    member.name = *name;
    const auto active = data.find("active");
    // Only a stored boolean false switches the member off; a missing key, null or the text "false"
    // leaves him active.
    member.active = !(active != data.end() && active->is_boolean() && !active->get<bool>());
    member.weight = weight && *weight > 0 && *weight <= 10 ? *weight : 1.0;
    member.pausedUntil = leadDate(data, "pausedUntil");
    member.pauseReason = leadText(data, "pauseReason");
    member.missesClearedAt = leadDate(data, "missesClearedAt");
    return member;
}

} // namespace lapidor
