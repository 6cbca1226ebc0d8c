/*
 * Opens three dialogs for the lines of an order and works them by code up to the state to be
 * shown: the sheet that adds items, the price dialog of a supplier's product and the dialog of
 * engraving signs. Each builder makes a shown host over fakes, launches its dialog as a detached
 * task, then finds the widgets by object name, fills them and clicks. In between,
 * galleryLinesSettle runs the event loop, because what one step opens can be found only after the
 * pending events are handled. The names and button captions used here must match those in the
 * dialogs.
 */
#pragma once

#include "core/app/feature_entries.h"
#include "core/async/detached.h"
#include "features/catalog/data/catalog_repository_providers.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/presentation/add_order_item_sheet.h"
#include "features/orders/presentation/engraving_signs_dialog.h"
#include "features/orders/presentation/supplier_product_price_dialog.h"
#include "gallery/gallery_screens.h"
#include "support/fake_item_catalog.h"
#include "support/fake_orders_repository.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace lapidor::test {

// The one product that the picker answers with and the price dialog asks about, so both pages show
// the same slab.
inline SupplierProductChoice galleryVessanSlab()
{
    return { QStringLiteral("10452"), QStringLiteral("Стела С-12"), QStringLiteral("прямоугольная"),
        { QStringLiteral("Габбро"), QStringLiteral("Покостовка") }, 1200, 600, QStringLiteral("80"),
        QStringLiteral("https://vessan.example/catalog/product/10452") };
}

// A page with the order lines' providers: a small catalogue, and a supplier products page that
// answers the slab at once. Shown, so that what opens over it can be worked.
inline std::unique_ptr<GalleryHost> galleryOrderLinesHost(QWidget **page)
{
    auto catalog = std::make_shared<FakeItemCatalog>();
    // The rows are unlike each other: g5 costs 0, and g3 and g6 bring units of their own, a sign
    // and a service.
    catalog->items = {
        FakeItemCatalog::item(QStringLiteral("g1"), QStringLiteral("ПМ-101"),
            QStringLiteral("Памятник гранитный вертикальный, габбро-диабаз"), 1450),
        FakeItemCatalog::item(QStringLiteral("g2"), QStringLiteral("ГР-01"),
            QStringLiteral("Гравировка портрета"), 80, 120.0),
        FakeItemCatalog::item(QStringLiteral("g3"), QStringLiteral("ГР-02"),
            QStringLiteral("Гравировка текста"), 3.5, std::nullopt, QStringLiteral("знак")),
        FakeItemCatalog::item(QStringLiteral("g4"), QStringLiteral("ЦВ-07"),
            QStringLiteral("Цветник гранитный"), 320),
        FakeItemCatalog::item(QStringLiteral("g5"), QStringLiteral("ЭК-01"),
            QStringLiteral("Стела по эскизу заказчика"), 0),
        FakeItemCatalog::item(QStringLiteral("g6"), QStringLiteral("УС-10"),
            QStringLiteral("Установка памятника"), 260, std::nullopt, QStringLiteral("услуга")),
    };
    auto entries = std::make_shared<FeatureEntries>();
    entries->supplierProductPicker = [](QWidget *, ProviderContainer &) {
        // The slab is a parameter and not a capture: a coroutine keeps its parameters in its own
        // frame, while captures live in the lambda object, here a temporary that is gone after
        // this statement.
        return [](SupplierProductChoice product) -> QCoro::Task<std::optional<SupplierProductChoice>> {
            co_return product;
        }(galleryVessanSlab());
    };
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        catalogRepositoryProvider.overrideWithValue(std::shared_ptr<CatalogRepository>(catalog)),
        ordersRepositoryProvider.overrideWithValue(
            std::shared_ptr<OrdersRepository>(std::make_shared<FakeOrdersRepository>())),
        featureEntriesProvider.overrideWithValue(std::shared_ptr<const FeatureEntries>(entries)),
    });
    *page = new QWidget;
    // The page goes back through the pointer because the return value is the host, and the
    // builders need both: the page as the dialog's parent, the host to search in.
    host->hold(*page);
    host->resize(1400, 900);
    host->show();
    // Lets the show take effect before anything is opened over the page.
    QCoreApplication::processEvents();
    return host;
}

inline void galleryLinesSettle()
{
    // One pass may not do: handling an event can post another or let a coroutine go on to its next
    // step. Four is a fixed number of passes, not a check that all is quiet, and no time is waited
    // for.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

// Two catalogue lines (one of two pieces) and a supplier slab chosen.
inline std::unique_ptr<QWidget> galleryAddOrderItemSheet()
{
    QWidget *page = nullptr;
    auto host = galleryOrderLinesHost(&page);
    // Not awaited, because the builder has to go on and work the sheet while it is open.
    launchDetached(showAddOrderItemSheet(page, *host->container), QStringLiteral("gallery sheet"));
    galleryLinesSettle();
    auto *sheet = host->findChild<AddOrderItemSheet *>();
    for (const QString &id : { QStringLiteral("g1"), QStringLiteral("g2") }) {
        // Rows are named after the catalogue id, so these ids must be among the items of
        // galleryOrderLinesHost; one that is not found is passed over.
        if (auto *row = sheet->findChild<QWidget *>(QStringLiteral("add-item-row-") + id))
            row->findChild<QCheckBox *>(QStringLiteral("add-item-check"))->click();
    }
    // One press brings g1 from one piece to two, while g2 stays at one.
    if (auto *row = sheet->findChild<QWidget *>(QStringLiteral("add-item-row-g1")))
        row->findChild<QToolButton *>(QStringLiteral("add-item-plus"))->click();
    // Sets off the supplier picker from galleryOrderLinesHost, which answers with the slab without
    // opening a page, so the price dialog is what comes up next.
    sheet->findChild<QPushButton *>(QStringLiteral("add-item-supplier"))->click();
    galleryLinesSettle();
    if (auto *dialog = host->findChild<SupplierProductPriceDialog *>()) {
        // The price is typed with a decimal comma, as a user would; two pieces at 2340,50 make
        // 4681,00.
        dialog->findChild<QLineEdit *>(QStringLiteral("supplier-price"))->setText(QStringLiteral("2340,50"));
        dialog->findChild<QLineEdit *>(QStringLiteral("supplier-quantity"))->setText(QStringLiteral("2"));
        // The confirm button is told by its caption, so a reworded caption would leave the dialog
        // open and the slab out of the sheet.
        for (auto *button : dialog->findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("Подтвердить позицию"))
                button->click();
    }
    galleryLinesSettle();
    return host;
}

// The price dialog after a confirm with a price of 0 and no count.
inline std::unique_ptr<QWidget> gallerySupplierPriceDialog()
{
    QWidget *page = nullptr;
    auto host = galleryOrderLinesHost(&page);
    // Asked directly with the slab, so there is no sheet beneath the dialog.
    launchDetached(SupplierProductPriceDialog::ask(page, galleryVessanSlab()), QStringLiteral("gallery price"));
    galleryLinesSettle();
    if (auto *dialog = host->findChild<SupplierProductPriceDialog *>()) {
        dialog->findChild<QLineEdit *>(QStringLiteral("supplier-price"))->setText(QStringLiteral("0"));
        // Cleared, so that the confirm meets an empty field and not a count that was there from
        // the start.
        dialog->findChild<QLineEdit *>(QStringLiteral("supplier-quantity"))->clear();
        for (auto *button : dialog->findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("Подтвердить позицию"))
                button->click();
    }
    galleryLinesSettle();
    return host;
}

// The signs of a line, with an inscription counted and a size it cannot read.
inline std::unique_ptr<QWidget> galleryEngravingSignsDialog()
{
    QWidget *page = nullptr;
    auto host = galleryOrderLinesHost(&page);
    // Opens with one portrait size already set; the text typed below replaces it.
    launchDetached(EngravingSignsDialog::ask(page, EngravingSigns { { QStringLiteral("30×40") }, 0, 2 }),
        QStringLiteral("gallery signs"));
    galleryLinesSettle();
    if (auto *dialog = host->findChild<EngravingSignsDialog *>()) {
        // Two sizes parted by a comma: 30×40 gives two sides, «овал 20» just one number.
        dialog->findChild<QLineEdit *>(QStringLiteral("engravingPortraits"))
            ->setText(QStringLiteral("30×40, овал 20"));
        // 18 letters and 8 digits, with a dash, spaces and a line break among them, so the count
        // on the dialog also shows how it treats those.
        dialog->findChild<QPlainTextEdit *>(QStringLiteral("engravingText"))
            ->setPlainText(QStringLiteral("Иванов Иван Иванович\n1950 – 2024"));
        // Pressed last, when both fields hold their final text.
        for (auto *button : dialog->findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("Сохранить"))
                button->click();
    }
    galleryLinesSettle();
    return host;
}

inline QList<GalleryScreen> orderLinesGalleryScreens()
{
    return {
        { QStringLiteral("order-add-item-sheet"), galleryAddOrderItemSheet },
        { QStringLiteral("order-supplier-price-dialog"), gallerySupplierPriceDialog },
        { QStringLiteral("order-engraving-signs-dialog"), galleryEngravingSignsDialog },
    };
}

} // namespace lapidor::test
