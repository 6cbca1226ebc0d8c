#pragma once

#include "core/state/providers.h"
#include "features/orders/domain/order.h"
#include "features/orders/domain/saved_document.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace lapidor {

class DocNumbersStore;
class DocumentsRepository;

inline constexpr int documentsOrderPickerPageSize = 20;

// The order chosen on the documents page; none at start and after a sign-out.
class SelectedDocumentsOrderNotifier : public Notifier<std::optional<Order>>
{
public:
    std::optional<Order> build(Ref &) override { return std::nullopt; }
    void choose(std::optional<Order> order) { setState(std::move(order)); }
};

extern const Provider<std::shared_ptr<DocumentsRepository>> documentsRepositoryProvider;
// The order's saved documents.
extern const ProviderFamily<FutureProvider<QList<SavedDocument>>, QString> savedDocumentsProvider;
// The server's PDF of an order and a kind.
extern const ProviderFamily<FutureProvider<QByteArray>, DocumentPreviewRequest>
    documentPreviewProvider;
// The first 20 orders matching the search text (empty: no search).
extern const ProviderFamily<FutureProvider<OrderListResponse>, QString>
    documentsOrderPickerListProvider;
extern const NotifierProvider<SelectedDocumentsOrderNotifier> selectedDocumentsOrderProvider;
// None while nobody is signed in.
extern const Provider<std::shared_ptr<DocNumbersStore>> docNumbersStoreProvider;

} // namespace lapidor
