#pragma once

#include "core/utils/json.h"
#include "features/templates/domain/epitaph_records.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <optional>

namespace lapidor {

// Where the epitaph library reads from.
class EpitaphRemoteDatasource
{
public:
    virtual ~EpitaphRemoteDatasource() = default;

    // The active epitaphs of a category (every category for none) in a language.
    virtual QCoro::Task<EpitaphListResult> list(
        std::optional<QString> category, QString languageCode)
        = 0;
    // The category objects (epitaphCategoryObject) in the server's order.
    virtual QCoro::Task<QList<Json>> getCategories() = 0;
};

} // namespace lapidor
