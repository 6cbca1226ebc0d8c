#pragma once

#include "core/utils/date_time.h"

#include <QDate>

namespace lapidor {

// The calendar day of a stored birth or death date, as it stands (no zone conversion: the day
// the user chose is the day shown).
inline QDate dateOf(const DateTime &value)
{
    return QDate(value.year(), value.month(), value.day());
}

} // namespace lapidor
