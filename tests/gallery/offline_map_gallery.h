#pragma once

#include "core/widgets/network_image.h"
#include "core/widgets/tile_map_view.h"
#include "features/site_visits/presentation/offline_map_screen.h"
#include "gallery/gallery_screens.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"

#include <QPainter>

namespace lapidor::test {

// A light tile with a grid, tinted by its place, as the development backend draws them.
inline QImage galleryTile(int x, int y)
{
    QImage tile(TileMapView::tileSize, TileMapView::tileSize, QImage::Format_RGB32);
    tile.fill(QColor(226 + (x % 3) * 6, 232 + (y % 3) * 5, 222));
    QPainter painter(&tile);
    painter.setPen(QColor(190, 196, 186));
    for (int at = 0; at < TileMapView::tileSize; at += 32) {
        painter.drawLine(at, 0, at, TileMapView::tileSize);
        painter.drawLine(0, at, TileMapView::tileSize, at);
    }
    return tile;
}

// The offline map over three stops: its tiles in memory (the server is out of reach), or a
// tile missing and so the offline chip, or no stop with coordinates.
inline std::unique_ptr<QWidget> galleryOfflineMap(bool tilesMissing, bool withPoints)
{
    const QString base = unreachableBaseUrl() + QStringLiteral("/tiles");
    auto loader = std::make_shared<NetworkImageLoader>(
        base, nullptr, std::make_shared<FakeClock>(), QString());
    // Around Minsk at zoom 14 (tile 9446, 5268), wide and high enough for every page.
    for (int x = 9441; x <= 9452; ++x)
        for (int y = 5263; y <= 5273; ++y)
            loader->remember(
                QStringLiteral("%1/14/%2/%3.png").arg(base).arg(x).arg(y), galleryTile(x, y));
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        tileImageLoaderProvider.overrideWithValue(loader),
        mapTileBaseUrlProvider.overrideWithValue(base),
    });
    QList<MapPoint> points { MapPoint { 91.0, 27.5 } };
    if (withPoints) {
        points += { MapPoint { 53.9023, 27.5619 }, MapPoint { 53.9080, 27.5480 },
            MapPoint { std::nullopt, std::nullopt }, MapPoint { 53.8960, 27.5750 } };
    }
    auto *screen = new OfflineMapScreen(*host->container, points);
    if (tilesMissing && screen->map())
        Q_EMIT screen->map()->tileFailed();
    host->hold(screen);
    return host;
}

inline QList<GalleryScreen> offlineMapGalleryScreens()
{
    return {
        { QStringLiteral("offline-map"), [] { return galleryOfflineMap(false, true); } },
        { QStringLiteral("offline-map-offline"), [] { return galleryOfflineMap(true, true); } },
        { QStringLiteral("offline-map-no-points"), [] { return galleryOfflineMap(false, false); } },
    };
}

} // namespace lapidor::test
