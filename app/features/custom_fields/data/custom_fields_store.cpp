/*
 * Collects the custom field lines for an order document from a store. Definitions are read once,
 * then the customer's values and the order's, and documentCustomLines turns each set into lines.
 * The public function wraps these reads so that a failure is logged and gives an empty list.
 */
#include "features/custom_fields/data/custom_fields_store.h"

#include "core/offline/cache_fallback.h"
#include "features/custom_fields/domain/custom_field_rules.h"

#include <QLoggingCategory>

namespace lapidor {

namespace {

// Debug and info messages of this category are off by default; warnings show.
Q_LOGGING_CATEGORY(lcOrderDocuments, "lapidor.orders.doc", QtWarningMsg)

QCoro::Task<QList<DocCustomLine>> readDocCustomLines(
    std::shared_ptr<CustomFieldsStore> store, QString customerId, QString orderId)
{
    const QList<CustomField> fields = co_await store->fields();
    QList<DocCustomLine> lines;
    // An order without a customer skips this request instead of asking for an empty id.
    if (!customerId.isEmpty()) {
        const CustomValues values = co_await store->values(CustomFieldEntity::customer, customerId);
        lines += documentCustomLines(fields, values, CustomFieldEntity::customer);
    }
    const CustomValues values = co_await store->values(CustomFieldEntity::order, orderId);
    lines += documentCustomLines(fields, values, CustomFieldEntity::order);
    co_return lines;
}

} // namespace

QCoro::Task<QList<DocCustomLine>> loadDocCustomLines(
    std::function<std::shared_ptr<CustomFieldsStore>()> store, QString customerId, QString orderId)
{
    try {
        // Both an empty function and one that returns null count as no store. The call sits inside
        // the try, so an exception from the getter is caught as well.
        const std::shared_ptr<CustomFieldsStore> current = store ? store() : nullptr;
        if (!current)
            co_return QList<DocCustomLine> {};
        // The co_await has to happen here: the task's exception is rethrown at this point, inside
        // the try. If the order's values fail after the customer's were read, the customer's lines
        // are dropped too.
        co_return co_await readDocCustomLines(current, std::move(customerId), std::move(orderId));
    } catch (...) {
        // Only the kind of failure: an answer's text may quote the record's values.
        qCWarning(lcOrderDocuments).noquote()
            << "custom fields not read:" << fallbackReason(std::current_exception());
    }
    co_return QList<DocCustomLine> {};
}

} // namespace lapidor
