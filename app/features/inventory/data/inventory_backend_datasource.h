#pragma once

#include "features/inventory/data/inventory_remote_datasource.h"

#include <memory>

namespace lapidor {

class BackendApiClient;

// The stock under "/inventory". Adds no time-out, retry or fallback of its own.
class InventoryBackendDatasource final : public InventoryRemoteDatasource
{
public:
    // Moves asked for per page of the ledger.
    static constexpr int movesPageSize = 500;

    explicit InventoryBackendDatasource(std::shared_ptr<BackendApiClient> client);

    // Reads further pages while the answer reports more ("pages", else "total"). A full page
    // without either, or a reported page that does not come, fails with FormatException: a
    // partial ledger would make a repeated launch reserve twice.
    QCoro::Task<QList<Json>> listMovesByNotes(QStringList notes) override;
    QCoro::Task<QList<Json>> createInventoryMoves(QList<InventoryMoveRequest> moves) override;
    // BackendApiException 500 when the answer is not a list; TypeError when an element is not
    // an object.
    QCoro::Task<MaterialsListResult> listMaterials() override;
    QCoro::Task<Json> getMaterial(QString materialId) override;

private:
    std::shared_ptr<BackendApiClient> m_client;
};

} // namespace lapidor
