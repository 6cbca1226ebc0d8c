#pragma once

// TEMPORARY stand-in until the favourites data lands on this branch.

#include "core/state/container.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

namespace lapidor {

QCoro::Task<bool> toggleFavorite(ProviderContainer &container, QString itemId,
    std::optional<QString> imageUrl, QString itemName, QPointer<QWidget> messenger = {});

} // namespace lapidor
