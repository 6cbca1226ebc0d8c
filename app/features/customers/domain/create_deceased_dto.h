#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QString>

#include <optional>

namespace lapidor {

// The body of a deceased creation and the payload of a queued deceased CREATE.
struct CreateDeceasedDto
{
    QString customerId;
    QString fullName;
    std::optional<DateTime> birthDate;
    std::optional<DateTime> deathDate;
    std::optional<QString> cemetery;
    std::optional<QString> section;
    std::optional<QString> row;
    std::optional<QString> place;
    std::optional<QString> plotAccountNumber;
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<QString> crmExternalId;

    // The reading rules of Deceased::fromJson; TypeError or FormatException as there.
    static CreateDeceasedDto fromJson(const Json &json);
    // All 12 keys in field order, none as null.
    Json toJson() const;
    QString toString() const;

    friend bool operator==(const CreateDeceasedDto &a, const CreateDeceasedDto &b);
};

size_t qHash(const CreateDeceasedDto &payload, size_t seed = 0);

} // namespace lapidor
