#pragma once

#include "core/state/providers.h"
#include "features/catalog/domain/supplier_catalog_preview.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace lapidor {

// One page of the server's supplier drawings per cursor (none: the first page), disposed when
// unwatched. StateError "Authentication required" unless signed in with an organisation and a
// user; StateError "Session changed" when the session, or the REST client, changed while the
// page was fetched. A new session rebuilds every page.
QCoro::Task<SupplierDocumentsPage> loadSupplierDocumentsPage(
    Ref &ref, const std::optional<QString> &cursor);
extern const ProviderFamily<FutureProvider<SupplierDocumentsPage>, std::optional<QString>>
    supplierDocumentsPageProvider;

} // namespace lapidor
