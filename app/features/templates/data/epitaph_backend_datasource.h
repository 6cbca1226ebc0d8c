#pragma once

#include "features/templates/data/epitaph_remote_datasource.h"

#include <memory>

namespace lapidor {

class BackendApiClient;

// The library over the REST client: GET "/epitaph" and "/epitaph/categories". Failures are the
// client's; a category whose "category" is not a text, or whose "count" is not a number, fails
// the whole categories read with TypeError.
class EpitaphBackendDatasource : public EpitaphRemoteDatasource
{
public:
    explicit EpitaphBackendDatasource(std::shared_ptr<BackendApiClient> client);

    QCoro::Task<EpitaphListResult> list(
        std::optional<QString> category, QString languageCode) override;
    QCoro::Task<QList<Json>> getCategories() override;

private:
    std::shared_ptr<BackendApiClient> m_client;
};

} // namespace lapidor
