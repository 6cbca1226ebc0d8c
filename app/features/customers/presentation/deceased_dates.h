#pragma once

#include "core/widgets/picked_date_field.h"

#include <QDate>

namespace lapidor {

// The calendar day of a stored birth or death date, as it stands (no zone conversion: the day
// the user chose is the day shown).
inline QDate dateOf(const DateTime &value)
{
    return calendarDayOf(value);
}

} // namespace lapidor
