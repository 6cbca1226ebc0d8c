/*
 * Shows the favorites screen filled, empty, and with its first row caught in the middle of a
 * swipe. galleryFavoritesWith replaces the clock, the signed-in user and the favorites list, waits
 * for the cards, and for the swipe state plays mouse events into the first card without releasing
 * the button.
 */
#pragma once

#include "core/auth/auth_providers.h"
#include "core/widgets/swipe_to_remove.h"
#include "features/favorites/data/favorites_providers.h"
#include "features/favorites/presentation/favorite_card.h"
#include "features/favorites/presentation/favorites_screen.h"
#include "gallery/gallery_screens.h"
#include "support/fixed_auth.h"
#include "support/widget_helpers.h"

#include <QCoreApplication>
#include <QMouseEvent>

namespace lapidor::test {

inline Favorite galleryFavorite(const char *id, FavoriteItemType type, const QString &name, int day)
{
    Favorite favorite;
    favorite.id = QString::fromLatin1(id);
    favorite.userId = QStringLiteral("u-1");
    // The item id follows from the favorite's id: "f1" gives "item-f1".
    favorite.itemId = QStringLiteral("item-") + favorite.id;
    favorite.itemType = type;
    favorite.itemName = name;
    favorite.addedAt = DateTime::utc(2026, 3, day, 12);
    return favorite;
}

inline std::unique_ptr<QWidget> galleryFavoritesWith(QList<Favorite> list, bool swipeFirst)
{
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        authProvider.overrideWith(
            [] { return std::make_shared<FixedAuth>(signedInAs(QStringLiteral("MANAGER"))); }),
        favoritesProvider.overrideWithValue(list),
    });
    auto *screen = new FavoritesScreen(*host->container, *host->router);
    host->hold(screen);
    // The cards must exist before the swipe below takes the first one. With an empty list the
    // sizes already match at 0.
    waitUntil([screen, &list] { return screen->cards().size() == list.size(); });
    if (swipeFirst && !list.isEmpty()) {
        // A row held halfway through a drag, showing the ground under it.
        host->resize(800, 600);
        // The host is shown before the card is measured, so the layout has given the card its real
        // size.
        host->show();
        // Sent straight to the card, so the test library's own button state stays as it was.
        FavoriteCard *card = screen->cards().first();
        const QPointF start = card->rect().center();
        auto send = [card](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
            // Qt reports no causing button on a move; the held button is passed in buttons
            // instead.
            const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
            QMouseEvent event(type, at, card->mapToGlobal(at), button, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(card, &event);
        };
        send(QEvent::MouseButtonPress, start, Qt::LeftButton);
        // Moves left by 40, 80, 120 and 160 px. Subtracting the card's current position cancels
        // its own shift in mapToGlobal: for a card that began at x 0, step 2 lands 80 px left of
        // the start however far the card has already followed. No release is sent, so the drag
        // stays held.
        for (int step = 1; step <= 4; ++step)
            send(QEvent::MouseMove, start - QPointF(40 * step, 0) - QPointF(card->pos()), Qt::LeftButton);
    }
    return host;
}

inline QList<Favorite> galleryFavoritesList()
{
    // Days run from 12 down to 2, newest first, and the third name is long enough to need wrapping
    // or cutting.
    return {
        galleryFavorite("f1", FavoriteItemType::product, QStringLiteral("Стела «Классика» 100×50×8, габбро-диабаз"), 12),
        galleryFavorite("f2", FavoriteItemType::service, QStringLiteral("Установка памятника"), 10),
        galleryFavorite("f3", FavoriteItemType::bundle,
            QStringLiteral("Комплект «Семейный»: стела, тумба, цветник, гранитная ограда на столбиках "
                           "и благоустройство участка плиткой с бордюром"), 7),
        galleryFavorite("f4", FavoriteItemType::product, QStringLiteral("Ваза гранитная «Тюльпан»"), 2),
    };
}

inline QList<GalleryScreen> favoritesGalleryScreens()
{
    return {
        { QStringLiteral("favorites"), [] { return galleryFavoritesWith(galleryFavoritesList(), false); } },
        { QStringLiteral("favorites-swipe"), [] { return galleryFavoritesWith(galleryFavoritesList(), true); } },
        { QStringLiteral("favorites-empty"), [] { return galleryFavoritesWith({}, false); } },
    };
}

} // namespace lapidor::test
