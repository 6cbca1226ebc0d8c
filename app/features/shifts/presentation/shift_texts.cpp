/*
 * Cuts day titles by position, so keys must be yyyy-MM-dd.
 */
#include "features/shifts/presentation/shift_texts.h"

namespace lapidor {

QString shiftDayTitle(const QString &date)
{
    return date.mid(8, 2) + QLatin1Char('.') + date.mid(5, 2);
}

} // namespace lapidor
