#pragma once

#include "features/favorites/domain/favorite.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

namespace lapidor {

class ProviderContainer;

// Removes a favourite from the signed-in user's list: it is hidden at once (the removed set),
// then deleted on the server. On success the notice "<name> удалено из избранного" offers
// "Отменить" until closed, and the favourite stays hidden until a fresh list (awaited at most
// 8 seconds) no longer has it; on failure it shows again. Everything it needs is taken at the
// start, so it finishes also after the card or the screen that started it is gone; notices
// go to `notices` while that still exists. A second removal of a hidden favourite does nothing.
QCoro::Task<void> removeFavoriteWithUndo(
    ProviderContainer &container, Favorite favorite, QPointer<QWidget> notices);

// The undo: adds the removed favourite again (it comes back with a new id in the next list).
QCoro::Task<void> restoreFavorite(
    ProviderContainer &container, Favorite favorite, QPointer<QWidget> notices);

} // namespace lapidor
