#pragma once

#include "features/custom_fields/domain/custom_field.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace lapidor {

// The custom field definitions, the values of one record and its change log. They live on the
// server only: nothing is cached or queued.
class CustomFieldsStore
{
public:
    virtual ~CustomFieldsStore() = default;

    // All definitions, in the server's order.
    virtual QCoro::Task<QList<CustomField>> fields() = 0;
    virtual QCoro::Task<CustomValues> values(CustomFieldEntity entity, QString recordId) = 0;
    // The record's change log, in the server's order.
    virtual QCoro::Task<QList<CustomValueChange>> log(CustomFieldEntity entity, QString recordId)
        = 0;
    // Creates or changes the definition (its id tells which).
    virtual QCoro::Task<void> saveField(CustomField field) = 0;
    virtual QCoro::Task<void> deleteField(QString fieldId) = 0;
    // The record's complete new values and the changes to log with them.
    virtual QCoro::Task<void> saveValues(CustomFieldEntity entity, QString recordId,
        CustomValues values, QList<CustomValueChange> changes)
        = 0;
};

// The custom lines of an order document: the customer's (when the order has one), then the
// order's. Any failure, a missing store included, gives no lines: a document never waits on them.
QCoro::Task<QList<DocCustomLine>> loadDocCustomLines(
    std::function<std::shared_ptr<CustomFieldsStore>()> store, QString customerId, QString orderId);

} // namespace lapidor
