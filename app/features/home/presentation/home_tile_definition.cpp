/*
 * Supplies the fixed table of home tiles and the rule that turns a width into a number of columns.
 * The table is built on the first call, when each entry looks up its colour by key, and later
 * calls return the same array. Titles are stored as pointers to member functions of S, so the text
 * is chosen when a caller applies them to an S object, and the table need not change with the
 * language.
 */
#include "features/home/presentation/home_tile_definition.h"

#include <QHash>

namespace lapidor {

namespace {

// Finds a tile's colour as 0xAARRGGBB. The key is separate from the route: the tile for /dashboard
// uses "analytics". A key that is not in the table gives 0, a fully transparent black, with no
// error, so a new tile needs its entry here too.
QRgb tileColor(const char *key)
{
    static const QHash<QByteArray, QRgb> colors {
        { "orders", 0xFFF44336 },
        { "catalog", 0xFF4CAF50 },
        { "scheduler", 0xFF26A69A },
        { "customers", 0xFF2196F3 },
        { "tasks", 0xFFFF9800 },
        { "inventory", 0xFF9C27B0 },
        { "audit", 0xFF607D8B },
        { "analytics", 0xFF00ACC1 },
        { "payments", 0xFF8BC34A },
        { "epitaph", 0xFF795548 },
        { "services", 0xFFFF5722 },
        { "bundles", 0xFF673AB7 },
        { "favorites", 0xFFE91E63 },
        { "calculator", 0xFF00BCD4 },
        { "configurator", 0xFF3F51B5 },
        { "templates", 0xFF009688 },
        { "documents", 0xFF5C6BC0 },
        { "settings", 0xFF455A64 },
    };
    return colors.value(QByteArray(key));
}

} // namespace

const std::array<HomeTileSpec, homeTileCount> &homeTiles()
{
    // The order here is the display order. The array's size is homeTileCount: an extra entry does
    // not compile, but a missing one leaves a last element with null pointers, so change the count
    // together with the list.
    static const std::array<HomeTileSpec, homeTileCount> tiles { {
        { "receipt_long", "/orders", tileColor("orders"), "assets/home/tiles/orders.png",
            &S::tileOrders },
        { "menu_book", "/catalog", tileColor("catalog"), "assets/home/tiles/catalog.png",
            &S::tileCatalog },
        { "calendar_month", "/scheduler", tileColor("scheduler"),
            "assets/home/tiles/installation-calendar.png", &S::tileScheduler },
        { "people", "/customers", tileColor("customers"), "assets/home/tiles/customers.png",
            &S::tileCustomers },
        { "check_circle", "/tasks", tileColor("tasks"), "assets/home/tiles/tasks.png",
            &S::tileTasks },
        { "inventory_2", "/inventory", tileColor("inventory"), "assets/home/tiles/inventory.png",
            &S::tileInventory },
        { "history", "/audit", tileColor("audit"), "assets/home/tiles/audit.png", &S::tileAudit },
        { "bar_chart", "/dashboard", tileColor("analytics"), "assets/home/tiles/analytics.png",
            &S::tileAnalytics },
        { "payment", "/payments", tileColor("payments"), "assets/home/tiles/payments.png",
            &S::tilePayments },
        { "format_quote", "/epitaph", tileColor("epitaph"), "assets/home/tiles/epitaph.png",
            &S::tileEpitaphs },
        { "build", "/services", tileColor("services"), "assets/home/tiles/services.png",
            &S::tileServices },
        { "layers", "/bundles", tileColor("bundles"), "assets/home/tiles/bundles.png",
            &S::tileBundles },
        { "favorite", "/favorites", tileColor("favorites"), "assets/home/tiles/favorites.png",
            &S::tileFavorites },
        { "calculate", "/calculator", tileColor("calculator"), "assets/home/tiles/calculator.png",
            &S::tileCalculator },
        { "auto_awesome", "/configurator", tileColor("configurator"),
            "assets/home/tiles/configurator.png", &S::tileConfigurator },
        { "text_fields", "/templates", tileColor("templates"), "assets/home/tiles/templates.png",
            &S::tileTemplates },
        { "description", "/documents", tileColor("documents"), "assets/home/tiles/documents.png",
            &S::tileDocuments },
        { "settings", "/settings", tileColor("settings"), "assets/home/tiles/settings.png",
            &S::tileSettings },
    } };
    return tiles;
}

// Tests the wider limit first, and both limits are exclusive: 1025 gives 4 columns, 1024 and 601
// give 3, 600 gives 2. A width of 0, as before any layout, also gives 2.
int homeGridColumns(int width)
{
    if (width > 1024)
        return 4;
    if (width > 600)
        return 3;
    return 2;
}

} // namespace lapidor
