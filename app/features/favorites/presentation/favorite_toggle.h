#pragma once

#include "core/state/container.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

namespace lapidor {

// Marks or unmarks an item as the signed-in user's favourite: the new state shows at once (an
// override of the item's flag) while the change goes to the server; a repeated tap while that
// runs sends nothing; a completion that a later change or another user overtook changes
// nothing; a failure puts the previous state back and, when messenger is given and still
// there, says so in a floating snack bar on it. Gives the flag the caller should show
// afterwards; false, doing nothing, without a signed-in user.
QCoro::Task<bool> toggleFavorite(ProviderContainer &container, QString itemId,
    std::optional<QString> imageUrl, QString itemName, QPointer<QWidget> messenger = {});

// Ends the optimistic state of an item: a toggle of it still running will neither clear nor
// restore its override.
void clearFavoriteOverrideForItem(ProviderContainer &container, const QString &itemId);

} // namespace lapidor
