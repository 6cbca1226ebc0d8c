/*
 * Builds the pictures of the stock screen, the norms section of the item form and the material
 * picker. All three draw on one set of four materials, passed either as raw documents through the
 * materials page or as parsed stock items. For the stock screen, a missing list stands for a
 * failed read and an empty one for an empty stock. The norms and picker pictures queue their last
 * step, so that it runs once the page is in its host.
 */
#pragma once

#include "core/async/detached.h"
#include "core/auth/auth_providers.h"
#include "core/network/backend_api_exception.h"
#include "core/widgets/content_width.h"
#include "core/widgets/widget_helpers.h"
#include "features/inventory/presentation/inventory_screen.h"
#include "features/inventory/presentation/inventory_tab_bar.h"
#include "features/inventory/presentation/stock_providers.h"
#include "features/production/presentation/material_norms_editor.h"
#include "features/production/presentation/material_picker_dialog.h"
#include "gallery/gallery_screens.h"
#include "support/fake_clock.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace lapidor::test {

inline Json galleryStockDocuments()
{
    // The rows differ on purpose in what the screen must cope with: m1 has 14.5 against a minimum
    // of 5, m2 has 40 against 100, m3 has a long name, and m4 has none left, with a restock flag
    // but no minimum or reserve. The cost of m2 is a string while the others are numbers, so both
    // forms get parsed. Other functions here rely on the order and the ids.
    return Json::array({
        Json { { "id", "m1" }, { "code", "GR-101" },
            { "name", "Гранит габбро-диабаз, плита 1000×500×80" }, { "uom", "м²" },
            { "available", 14.5 }, { "reserved", 2.25 }, { "minStock", 5 }, { "unitCost", 185.4 } },
        Json { { "id", "m2" }, { "code", "CM-4" }, { "name", "Цемент М500" }, { "uom", "кг" },
            { "available", 40 }, { "reserved", 0 }, { "minStock", 100 }, { "unitCost", "0.62" } },
        Json { { "id", "m3" }, { "code", "SH-20" },
            { "name",
                "Щебень гранитный, фракция 5–20 мм, для "
                "подготовки основания под цветник и тумбу" },
            { "uom", "т" }, { "available", 3 }, { "reserved", 1 }, { "minStock", 1 },
            { "unitCost", 48 } },
        Json { { "id", "m4" }, { "code", "KL-1" }, { "name", "Клей для камня" }, { "uom", "л" },
            { "available", 0 }, { "needsRestock", true }, { "unitCost", 12.5 } },
    });
}

// Takes the documents by value, so the coroutine holds its own copy for as long as it runs.
inline QCoro::Task<MaterialsListResult> galleryMaterialsList(Json documents)
{
    MaterialsListResult result;
    for (const Json &document : documents)
        result.items.append(document);
    co_return result;
}

inline QCoro::Task<MaterialsListResult> galleryMaterialsFailing()
{
    // Kept in the task and thrown where it is awaited, like a failed request.
    throw BackendApiException(503, QStringLiteral("Service Unavailable"));
    // Not reached, but needed: a co_return is what makes this function a coroutine. Without it the
    // exception would leave the call itself instead of the task.
    co_return MaterialsListResult {};
}

// The stock screen on one of its tabs, over a list given or a failing one.
inline std::unique_ptr<QWidget> galleryStock(
    std::optional<Json> documents, int tab, std::optional<StockLoadResult> stock = std::nullopt)
{
    // Without documents the page read fails; an empty array is a successful read with no rows.
    std::vector<Override> overrides {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        currentTenantIdProvider.overrideWithValue(QStringLiteral("t-1")),
        materialsPageProvider.overrideWith([documents](Ref &) {
            return documents ? galleryMaterialsList(*documents) : galleryMaterialsFailing();
        }),
    };
    // Overrides the stock only when a result is given; otherwise the provider works as it normally
    // does.
    if (stock)
        overrides.push_back(stockProvider.overrideWithValue(*stock));
    auto host = std::make_unique<GalleryHost>(std::move(overrides));
    auto *screen = new InventoryScreen(*host->container);
    // The tab is chosen before the screen is handed to the host, so the picture starts on it.
    screen->tabBar()->setCurrentIndex(tab);
    host->hold(screen);
    // Gives pending events a turn, so that work queued while the screen was built is done before
    // the picture.
    QCoreApplication::processEvents();
    return host;
}

inline QList<StockItem> galleryNormStock()
{
    QList<StockItem> items;
    // Goes through the same fromJson() as any stock document, so items and raw rows cannot drift
    // apart.
    for (const Json &document : galleryStockDocuments())
        items.append(StockItem::fromJson(document));
    return items;
}

// The item form's norms section: a stored norm, one with waste, and a new row still without a
// quantity.
inline std::unique_ptr<QWidget> galleryMaterialNorms()
{
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
    });
    MaterialNorm granite;
    granite.materialId = QStringLiteral("m1");
    granite.materialName = QStringLiteral("Гранит габбро-диабаз, плита 1000×500×80");
    granite.uom = QStringLiteral("м²");
    granite.qtyPerUnit = 0.65;
    granite.wastePercent = 12.5;
    MaterialNorm cement;
    cement.materialId = QStringLiteral("m2");
    cement.materialName = QStringLiteral("Цемент М500");
    cement.uom = QStringLiteral("кг");
    cement.qtyPerUnit = 25;
    // Both norms above name their materials by the ids used in this list, m1 and m2.
    const QList<StockItem> stock = galleryNormStock();
    // Stands in for the picker dialog: it ignores its arguments and answers at once with the third
    // item, m3, which has no norm yet. As it does not suspend, the captured list is read while the
    // lambda still exists.
    auto *editor = new MaterialNormsEditor({ granite, cement },
        [stock](QWidget *, QSet<QString>) -> QCoro::Task<std::optional<StockItem>> {
            co_return stock.value(2);
        });
    editor->setObjectName(QStringLiteral("material-norms"));
    // Posted now but run by processEvents() below, when the editor is already laid out in the
    // page. That call adds the third row.
    QMetaObject::invokeMethod(
        editor, [editor] { launchDetached(editor->addMaterial(), QStringLiteral("gallery norm")); },
        Qt::QueuedConnection);

    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(editor);
    layout->addStretch();
    host->hold(pageScrollArea(
        contentColumn(column, ContentWidth::Form), QStringLiteral("norms-page"), nullptr));
    // Without this turn of the event loop the queued row would still be missing when the host is
    // returned.
    QCoreApplication::processEvents();
    return host;
}

// The material picker over the item form, the materials in the rows left out, "гр" searched.
inline std::unique_ptr<QWidget> galleryMaterialPicker(QString query)
{
    std::vector<Override> overrides {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        stockProvider.overrideWithValue(StockLoadResult { galleryNormStock(), 0 }),
    };
    auto host = std::make_unique<GalleryHost>(std::move(overrides));
    auto *page = new QWidget;
    // A plain pointer for the queued call; the host owns the container and must still be alive
    // when that call runs.
    ProviderContainer *container = host->container.get();
    // The dialog needs the page in its window, so opening waits for the event loop. Nothing here
    // processes events, so it opens after the host has been returned.
    QMetaObject::invokeMethod(
        page,
        [page, container, query] {
            // Leaves m2, the cement, out of the choice, as if a row already used it.
            launchDetached(showMaterialPickerDialog(page, *container, { QStringLiteral("m2") }),
                QStringLiteral("gallery picker"));
            // The search box can be filled here because the detached task has already started and
            // its body is looked up in the page's window. If it is not found, the query is
            // dropped.
            if (auto *body = page->window()->findChild<MaterialPickerBody *>())
                body->search()->setText(query);
        },
        Qt::QueuedConnection);
    host->hold(page);
    return host;
}

inline QList<GalleryScreen> stockGalleryScreens()
{
    // A partly readable stock: two of the four items came through and three records are counted as
    // skipped. The count is set by hand and need not match the documents.
    StockLoadResult skipped;
    skipped.items = galleryNormStock().mid(0, 2);
    skipped.skipped = 3;
    // Tab 0 shows the levels and tab 1 the materials. The last entry searches for a word that none
    // of the four names contains.
    return {
        { QStringLiteral("stock-levels"), [] { return galleryStock(galleryStockDocuments(), 0); } },
        { QStringLiteral("stock-materials"),
            [] { return galleryStock(galleryStockDocuments(), 1); } },
        { QStringLiteral("stock-empty"), [] { return galleryStock(Json::array(), 0); } },
        { QStringLiteral("stock-materials-empty"), [] { return galleryStock(Json::array(), 1); } },
        { QStringLiteral("stock-failed"), [] { return galleryStock(std::nullopt, 0); } },
        { QStringLiteral("stock-skipped"),
            [skipped] { return galleryStock(galleryStockDocuments(), 0, skipped); } },
        { QStringLiteral("material-norms"), galleryMaterialNorms },
        { QStringLiteral("material-picker"), [] { return galleryMaterialPicker(QString()); } },
        { QStringLiteral("material-picker-none"),
            [] { return galleryMaterialPicker(QStringLiteral("мрамор")); } },
    };
}

} // namespace lapidor::test
