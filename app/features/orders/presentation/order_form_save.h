#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QString>

#include <optional>

namespace lapidor {

struct AddOrderItemDto;

// A parked line as the form's messages name it: its name, else code, else catalogue id,
// trimmed; the catalogue id when that leaves nothing.
QString pendingLineDisplayName(const AddOrderItemDto &line);

// The header fields of an order as the form edits them.
struct OrderFormHeader
{
    QString customerId;
    std::optional<QString> deceasedId;
    QString address;
    QString cemetery;
    QString notes;
    std::optional<DateTime> desiredDate;
    QString currency;
};

// The body of an order update: customerId, deceasedId, address, cemetery, notes, desiredDate
// (empty texts and none as null), then currency only when the order has no payments.
Json orderFormUpdateBody(const OrderFormHeader &header, bool hasPayments);

} // namespace lapidor
