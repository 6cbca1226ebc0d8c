#pragma once

#include "core/network/backend_api_client.h"
#include "core/utils/json.h"
#include "features/catalog/domain/supplier_catalog_preview.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace lapidor {

// Pages through the supplier drawings kept on the server, 50 at a time, and reads each page
// with the rules of the packaged drawings.
class SupplierDocumentsDatasource
{
public:
    // manufacturer: the "manufacturer" object of the package asset; the server's drawings are
    // checked against it.
    SupplierDocumentsDatasource(std::shared_ptr<BackendApiClient> client, Json manufacturer);

    // The page after the cursor (a document id), or the first page without one.
    // ArgumentError "Invalid supplier page request" for a malformed cursor, before any
    // request. FormatException for an answer that breaks a rule: "Invalid supplier page",
    // "Invalid supplier document", "Inconsistent supplier document", "Non-progressing
    // supplier cursor", or one of the drawing reader's texts. Server errors pass unchanged.
    QCoro::Task<SupplierDocumentsPage> page(std::optional<QString> cursor);

private:
    std::shared_ptr<BackendApiClient> m_client;
    Json m_manufacturer;
};

} // namespace lapidor
