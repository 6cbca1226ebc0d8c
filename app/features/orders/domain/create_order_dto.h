#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QString>

#include <optional>

namespace lapidor {

// A new order as the user asks for it. Sent to the server and stored in the offline queue, so
// its JSON form is a stored format.
struct CreateOrderDto
{
    // Chosen by the client for offline creations; none lets the server choose.
    std::optional<QString> id;
    QString customerId;
    std::optional<QString> deceasedId;
    std::optional<QString> address; // installation address
    std::optional<QString> cemetery;
    std::optional<DateTime> desiredDate;
    // Every order the system creates is in BYN.
    QString currency = QStringLiteral("BYN");
    std::optional<QString> notes;

    // customerId must be a text; a missing or null currency reads as "BYN", the only currency
    // lines can be added in. TypeError on a mistyped key, FormatException on a desiredDate that
    // is not ISO-8601.
    static CreateOrderDto fromJson(const Json &json);
    // All eight keys in field order, none as null.
    Json toJson() const;
    // "CreateOrderDto(id: null, customerId: c1, ...)"
    QString toString() const;

    friend bool operator==(const CreateOrderDto &a, const CreateOrderDto &b);
};

size_t qHash(const CreateOrderDto &payload, size_t seed = 0);

} // namespace lapidor
