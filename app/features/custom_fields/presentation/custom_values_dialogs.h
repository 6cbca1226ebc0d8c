#pragma once

#include "features/custom_fields/data/custom_fields_providers.h"

#include <qcoro/qcorotask.h>

class QWidget;

namespace lapidor {

// The edit dialog of one record's custom values: one input per field shown, checked by the
// field rules and saved with the change list, the signed-in user as author. True once saved;
// false when cancelled or when nobody is signed in (nothing opens then).
QCoro::Task<bool> editCustomValues(QWidget *anchor, ProviderContainer &container,
    CustomRecordKey record, QList<CustomField> fields, CustomValues current);

// The record's change log in a dialog, read while it is open.
void showCustomValuesLog(QWidget *anchor, ProviderContainer &container, CustomRecordKey record);

} // namespace lapidor
