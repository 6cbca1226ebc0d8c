/*
 * Builds a one-piece order line from a catalogue item and hands it to the order flow found in the
 * feature entries. addCatalogItemToOrder() makes its checks at once, then starts runAddToOrder()
 * as a detached task, which reports a failure on the host if that still exists.
 */
#include "features/catalog/presentation/catalog_order_line.h"

#include "core/app/feature_entries.h"
#include "core/async/detached.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/user_error_text.h"
#include "features/catalog/domain/catalog_item.h"
#include "features/catalog/domain/catalog_price.h"
#include "features/orders/domain/add_order_item_dto.h"

#include <QPointer>
#include <QWidget>

namespace lapidor {

namespace {

// The host is a guarded pointer because it may be destroyed while the flow runs; entries is held
// so that addToOrder outlives the wait, and the clock is read before it.
QCoro::Task<void> runAddToOrder(std::shared_ptr<const FeatureEntries> entries,
    ProviderContainer &container, QPointer<QWidget> host, AddOrderItemDto line)
{
    const std::shared_ptr<Clock> clock = container.read(clockProvider);
    std::exception_ptr failure;
    try {
        co_await entries->addToOrder(host, container, QList<AddOrderItemDto> { line });
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && host) {
        SnackBar::show(
            host, QStringLiteral("Не удалось добавить в заказ: ") + userErrorText(failure), *clock);
    }
}

} // namespace

AddOrderItemDto catalogOrderLine(const CatalogItem &item, double unitPrice)
{
    AddOrderItemDto line;
    line.catalogItemId = item.id;
    line.quantity = 1;
    line.code = item.code;
    line.name = item.name;
    line.uom = item.uom;
    line.unitPrice = unitPrice;
    line.costPrice = item.costPrice();
    return line;
}

void addCatalogItemToOrder(ProviderContainer &container, QWidget *host, const CatalogItem &item)
{
    const auto entries = container.read(featureEntriesProvider);
    if (!entries || !entries->addToOrder)
        return;
    const double unitPrice = catalogUnitPrice(item);
    // Written as a negation so that a NaN price is refused as well as zero and negative ones.
    if (!(unitPrice > 0)) {
        if (host) {
            SnackBar::show(host, QStringLiteral("Цена по запросу — задайте цену позиции в каталоге"),
                *container.read(clockProvider));
        }
        return;
    }
    launchDetached(runAddToOrder(entries, container, host, catalogOrderLine(item, unitPrice)),
        QStringLiteral("add to order"));
}

} // namespace lapidor
