#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QString>

#include <optional>

namespace lapidor {

// A person whom a customer commemorates, with the burial place. One JSON form serves the
// server, the cache rows of "deceased" and the synchronisation pull.
struct Deceased
{
    QString id;
    QString customerId;
    QString fullName;
    std::optional<DateTime> birthDate;
    std::optional<DateTime> deathDate;
    std::optional<QString> cemetery;
    std::optional<QString> section; // cemetery section
    std::optional<QString> row;
    std::optional<QString> place; // grave place
    std::optional<QString> plotAccountNumber; // the cemetery's account number of the plot
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<QString> crmExternalId;
    DateTime createdAt;
    DateTime updatedAt;

    // TypeError on a missing required key or a mistyped one; FormatException when a date-time
    // key is not ISO-8601 text (the message names the key, never the value). Unknown keys are
    // ignored.
    static Deceased fromJson(const Json &json);
    // All 15 keys in field order, none as null.
    Json toJson() const;
    // "Deceased(id: d1, customerId: c1, ...)"
    QString toString() const;

    friend bool operator==(const Deceased &a, const Deceased &b);
};

size_t qHash(const Deceased &deceased, size_t seed = 0);

} // namespace lapidor
