/*
 * Provides the documents page with its repository, number store, selected order and keyed requests
 * for saved documents, previews and orders to pick from. A keyed provider watches the repository
 * it needs and passes it to a small coroutine that makes one request. Saved documents and previews
 * come from the documents repository, the picker's orders from the orders repository. The number
 * store also depends on whether a user is signed in.
 */
#include "features/orders/data/documents_providers.h"

#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client_provider.h"
#include "features/orders/data/doc_numbers_store.h"
#include "features/orders/data/documents_repository.h"
#include "features/orders/data/orders_providers.h"

namespace lapidor {

namespace {

bool documentsUserSignedIn(const AuthState &state)
{
    return state.user.has_value();
}

// The tasks hold the repository, never the Ref: a build may be replaced while they wait.

QCoro::Task<QList<SavedDocument>> loadSavedDocuments(
    std::shared_ptr<DocumentsRepository> repository, QString orderId)
{
    // Both parameters are taken by value and live in the coroutine frame, so they outlast the
    // builder that started the task.
    co_return co_await repository->fetchSavedDocuments(std::move(orderId));
}

// The request is copied because the builder only has a reference to the family's key.
QCoro::Task<QByteArray> loadDocumentPreview(
    std::shared_ptr<DocumentsRepository> repository, DocumentPreviewRequest request)
{
    co_return co_await repository->fetchPreview(request.orderId, request.type);
}

QCoro::Task<OrderListResponse> loadPickerOrders(
    std::shared_ptr<OrdersRepository> repository, QString search)
{
    // No status is given, and an empty search is passed as none rather than as an empty text. The
    // page is fixed at 1, so a longer result is narrowed by searching, not by paging.
    co_return co_await repository->getOrders(std::nullopt,
        search.isEmpty() ? std::nullopt : std::optional<QString>(search), std::nullopt, 1,
        documentsOrderPickerPageSize);
}

} // namespace

const Provider<std::shared_ptr<DocumentsRepository>> documentsRepositoryProvider {
    [](Ref &ref) {
        // The clock is what the repository measures its request time limit against.
        return std::make_shared<DocumentsRepository>(
            ref.watch(backendApiClientProvider), ref.watch(clockProvider));
    },
    "documentsRepositoryProvider"
};

const ProviderFamily<FutureProvider<QList<SavedDocument>>, QString> savedDocumentsProvider
    = FutureProvider<QList<SavedDocument>>::autoDisposeFamily<QString>(
        [](Ref &ref, const QString &orderId) {
            return loadSavedDocuments(ref.watch(documentsRepositoryProvider), orderId);
        },
        "savedDocumentsProvider");

const ProviderFamily<FutureProvider<QByteArray>, DocumentPreviewRequest> documentPreviewProvider
    = FutureProvider<QByteArray>::autoDisposeFamily<DocumentPreviewRequest>(
        [](Ref &ref, const DocumentPreviewRequest &request) {
            return loadDocumentPreview(ref.watch(documentsRepositoryProvider), request);
        },
        "documentPreviewProvider");

const ProviderFamily<FutureProvider<OrderListResponse>, QString> documentsOrderPickerListProvider
    = FutureProvider<OrderListResponse>::autoDisposeFamily<QString>(
        [](Ref &ref, const QString &search) {
            return loadPickerOrders(ref.watch(ordersRepositoryProvider), search);
        },
        "documentsOrderPickerListProvider");

const NotifierProvider<SelectedDocumentsOrderNotifier> selectedDocumentsOrderProvider {
    [] { return std::make_shared<SelectedDocumentsOrderNotifier>(); },
    "selectedDocumentsOrderProvider"
};

// The return type is spelled out because one branch returns nullptr and the other a pointer to the
// derived store, from which no common type could be deduced. Users of this provider must check for
// null.
const Provider<std::shared_ptr<DocNumbersStore>> docNumbersStoreProvider {
    [](Ref &ref) -> std::shared_ptr<DocNumbersStore> {
        // Watches the auth state reduced to the signed-in flag, not the whole state.
        if (!ref.watch(authProvider.select(documentsUserSignedIn)))
            return nullptr;
        return std::make_shared<BackendDocNumbersStore>(ref.watch(backendApiClientProvider));
    },
    "docNumbersStoreProvider"
};

} // namespace lapidor
