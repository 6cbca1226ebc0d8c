/*
 * Loads pages of supplier drawings for watchers and ties each load to the session it began in.
 * loadSupplierDocumentsPage does everything that needs the Ref before it returns the task, and the
 * coroutine fetchPage goes on without it. Both sides share one heap flag: the dispose hook sets it
 * and fetchPage reads it, so a load outlived by its provider state ends in an error, not a page.
 */
#include "features/catalog/data/supplier_documents_providers.h"

#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client_provider.h"
#include "core/utils/errors.h"
#include "features/catalog/data/supplier_documents_datasource.h"

#include <memory>
#include <tuple>

namespace lapidor {

namespace {

using SessionKey = std::tuple<bool, std::optional<QString>, std::optional<QString>>;

bool present(const std::optional<QString> &id)
{
    return id && !id->isEmpty();
}

QCoro::Task<SupplierDocumentsPage> fetchPage(std::shared_ptr<BackendApiClient> client,
    std::shared_ptr<bool> abandoned, std::optional<QString> cursor)
{
    const Json package = loadSupplierPreviewPackageJson();
    if (*abandoned)
        throw StateError(QStringLiteral("Session changed"));
    SupplierDocumentsDatasource datasource(
        std::move(client), Json(package.value("manufacturer", Json())));
    SupplierDocumentsPage page = co_await datasource.page(std::move(cursor));
    // Read again after the await, since the disposal can happen while the request is under way.
    if (*abandoned)
        throw StateError(QStringLiteral("Session changed"));
    co_return page;
}

} // namespace

QCoro::Task<SupplierDocumentsPage> loadSupplierDocumentsPage(
    Ref &ref, const std::optional<QString> &cursor)
{
    const auto [authenticated, tenantId, userId]
        = ref.watch(authProvider.select([](const AuthState &state) {
              return SessionKey { state.authenticated, state.tenantId,
                  state.user ? std::optional<QString>(state.user->id) : std::nullopt };
          }));
    // An empty id counts as a missing one. This function is no coroutine, so the error is thrown
    // straight at its caller.
    if (!authenticated || !present(tenantId) || !present(userId))
        throw StateError(QStringLiteral("Authentication required"));
    auto client = ref.watch(backendApiClientProvider);
    auto abandoned = std::make_shared<bool>(false);
    // The hook holds its own share of the flag, so it can still set it after fetchPage has
    // finished.
    ref.onDispose([abandoned] { *abandoned = true; });
    return fetchPage(std::move(client), std::move(abandoned), cursor);
}

} // namespace lapidor

namespace lapidor {

const ProviderFamily<FutureProvider<SupplierDocumentsPage>, std::optional<QString>>
    supplierDocumentsPageProvider
    = FutureProvider<SupplierDocumentsPage>::autoDisposeFamily<std::optional<QString>>(
        [](Ref &ref, const std::optional<QString> &cursor) {
            return loadSupplierDocumentsPage(ref, cursor);
        },
        "supplierDocumentsPageProvider");

} // namespace lapidor
