/*
 * Holds the state behind the stock screen: one request for the material list, two views derived
 * from it, and the guard that limits forced reloads. materialsPageProvider does the request;
 * stockProvider parses its documents into stock items and materialsProvider passes them on
 * untouched, so invalidating the page reloads both. Whoever forces a reload takes a token from
 * RefreshGuard first and releases it when the load ends. The remaining functions tell why a list
 * is empty, from the organisation, the connection and the number of skipped documents.
 */
#include "features/inventory/presentation/stock_providers.h"

#include "core/auth/auth_providers.h"
#include "core/offline/providers/connectivity_providers.h"
#include "features/inventory/data/inventory_providers.h"
#include "features/inventory/domain/inventory_values.h"

#include <algorithm>

namespace lapidor {

Q_LOGGING_CATEGORY(lcInventoryScreen, "inventory_screen", QtWarningMsg)

qint64 RefreshGuard::tryAcquire()
{
    const DateTime now = m_clock->now();
    // The limit is exclusive. With a token taken at 0 s, a request at exactly 60 s is still
    // refused, and one a millisecond later gets a new token.
    const bool stale = !m_takenAt
        || now.differenceMilliseconds(*m_takenAt)
            > std::chrono::duration_cast<std::chrono::milliseconds>(staleAfter).count();
    if (m_active != 0 && !stale)
        return 0;
    // Numbers are never reused within a guard, so a holder whose token went stale cannot end its
    // successor: after token 1 is replaced by 2, release(1) returns false and 2 stays active.
    m_active = ++m_sequence;
    m_takenAt = now;
    return m_active;
}

bool RefreshGuard::release(qint64 token)
{
    if (token == 0 || token != m_active)
        return false;
    m_active = 0;
    m_takenAt.reset();
    return true;
}

const Provider<std::shared_ptr<RefreshGuard>> materialsRefreshGuardProvider {
    [](Ref &ref) { return std::make_shared<RefreshGuard>(ref.read(clockProvider)); },
    "materialsRefreshGuardProvider"
};

namespace {

// The datasource is taken by value, so the coroutine keeps it alive until the request ends, even
// if the provider is disposed meanwhile.
QCoro::Task<MaterialsListResult> loadMaterialsPage(
    std::shared_ptr<InventoryRemoteDatasource> datasource)
{
    co_return co_await datasource->listMaterials();
}

QCoro::Task<StockLoadResult> loadStock(QCoro::Task<MaterialsListResult> page)
{
    const MaterialsListResult list = co_await std::move(page);
    co_return readStockDocuments(list.items);
}

QCoro::Task<MaterialsListResult> passMaterials(QCoro::Task<MaterialsListResult> page)
{
    co_return co_await std::move(page);
}

} // namespace

const FutureProvider<MaterialsListResult> materialsPageProvider {
    [](Ref &ref) {
        // Another organisation's list is never shown from the kept one.
        ref.watch(currentTenantIdProvider);
        auto datasource = ref.watch(inventoryRemoteDatasourceProvider);
        // The link keeps the list in memory without watchers until the timer closes it. The timer
        // starts before the request is sent, so the time the server takes counts towards the two
        // minutes.
        auto link = std::make_shared<KeepAliveLink>(ref.keepAlive());
        auto timer = std::make_shared<TimerHandle>(
            ref.read(clockProvider)->singleShot(materialsKeepAlive, [link] { link->close(); }));
        // Cancels the timer together with its load, so that it does not outlive the list it was
        // keeping.
        ref.onDispose([link, timer] {
            timer->cancel();
            link->close();
        });
        return loadMaterialsPage(std::move(datasource));
    },
    autoDisposeTag, "materialsPageProvider"
};

StockLoadResult readStockDocuments(const QList<Json> &documents)
{
    StockLoadResult result;
    for (const Json &document : documents) {
        // The try block stands inside the loop, so one unreadable document costs only itself. Of
        // 10 documents with 2 unreadable, 8 become items, skipped is 2, and the log gets one
        // warning for each of the two plus the summary below.
        try {
            result.items.append(StockItem::fromJson(document));
        } catch (const std::exception &e) {
            ++result.skipped;
            qCWarning(lcInventoryScreen).noquote()
                << QStringLiteral("inventory: пропущен битый документ склада id=")
                    + stockText(document, "id") + QStringLiteral(": ")
                    + QString::fromUtf8(e.what());
        }
    }
    if (result.skipped > 0)
        qCWarning(lcInventoryScreen).noquote()
            << QStringLiteral("inventory: всего пропущено %1 из %2 документов склада "
                              "(ошибки StockItem.fromJson)")
                   .arg(result.skipped)
                   .arg(documents.size());
    return result;
}

// Watches the page's future, so a reload of the page reloads the stock as well, and a failed
// request becomes this provider's error.
const FutureProvider<StockLoadResult> stockProvider {
    [](Ref &ref) { return loadStock(ref.watch(materialsPageProvider.future())); }, autoDisposeTag,
    "stockProvider"
};

const FutureProvider<MaterialsListResult> materialsProvider {
    [](Ref &ref) { return passMaterials(ref.watch(materialsPageProvider.future())); },
    autoDisposeTag, "materialsProvider"
};

const Provider<bool> tenantIdMissingProvider { [](Ref &ref) {
                                                  const std::optional<QString> tenant
                                                      = ref.watch(currentTenantIdProvider);
                                                  // An empty identifier counts as no organisation,
                                                  // just like an absent one.
                                                  return !tenant || tenant->isEmpty();
                                              },
    "tenantIdMissingProvider" };

bool isConnectivityOffline(ProviderContainer &container)
{
    const AsyncValue<QList<LinkKind>> links = container.read(connectivityStatusProvider);
    // Without a clean report the state is unknown, and unknown is not offline: the empty page must
    // not blame the connection on a guess.
    if (links.hasError() || !links.hasValue())
        return false;
    const QList<LinkKind> &list = links.value();
    // The emptiness check is needed because all_of is true for an empty list. One link of another
    // kind beside a None is enough to count as online.
    return !list.isEmpty() && std::all_of(list.begin(), list.end(), [](LinkKind kind) {
        return kind == LinkKind::None;
    });
}

double materialUnitCost(const Json &document)
{
    return stockNumber(document, "unitCost", DecimalComma::Refused);
}

namespace {

const QString tenantMissingText = QStringLiteral(
    "Не удалось определить организацию (tenant). Попробуйте выйти и войти заново — возможно, "
    "сессия устарела.");

} // namespace

EmptyExplanation stockEmptyExplanation(bool tenantMissing, bool offline, int skipped)
{
    // The order is the priority: without an organisation the connection does not matter, and while
    // offline the skipped count says nothing useful.
    if (tenantMissing)
        return { tenantMissingText, false };
    if (offline)
        return { QStringLiteral("Нет подключения к интернету. Данные склада появятся после "
                                "восстановления связи."),
            false };
    // Nothing skipped means the list really is empty, which is no fault, so the text is muted.
    // With 3 skipped and no items, all the documents were unreadable, and the text stands out.
    if (skipped == 0)
        return { QStringLiteral("Остатки ведутся вне приложения: материалы и движения заводятся в "
                                "админке. Раздел доступен только для просмотра."),
            true };
    return { QStringLiteral("Пропущено %1 некорректных записей склада — показать нечего. Проверьте "
                            "данные на сервере.")
                 .arg(skipped),
        false };
}

EmptyExplanation materialsEmptyExplanation(bool tenantMissing, bool offline)
{
    if (tenantMissing)
        return { tenantMissingText, false };
    if (offline)
        return { QStringLiteral("Нет подключения к интернету. Список материалов появится после "
                                "восстановления связи."),
            false };
    return { QStringLiteral("Материалы добавляются через админку. Потяните вниз для обновления"),
        true };
}

} // namespace lapidor
