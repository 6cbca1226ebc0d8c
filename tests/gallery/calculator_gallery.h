/*
 * Builds the gallery pictures of the cost calculator: empty, filled, with a product priced at
 * zero, with failed services, and with a picker sheet or quantity dialog on top. calculatorGallery
 * does the common work and takes three functions: one answers the service list, one changes the
 * calculation before the screen exists, and one runs from the event queue once the page is in the
 * host. The sample product and services feed both the overridden providers and
 * calculatorGalleryFill, so the selection matches what the list shows.
 */
#pragma once

#include "core/network/backend_api_exception.h"
#include "core/storage/secure_storage_provider.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/network_image.h"
#include "features/services/presentation/calculator_providers.h"
#include "features/services/presentation/cost_calculator_screen.h"
#include "features/services/presentation/product_picker_sheet.h"
#include "features/services/presentation/service_quantity_dialog.h"
#include "gallery/gallery_screens.h"
#include "support/fake_secure_store.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

namespace lapidor::test {

inline CatalogService calculatorGalleryService(const char *id, const QString &name,
    const QString &category, double price, const QString &priceType, const QString &unit)
{
    CatalogService service;
    service.id = QString::fromLatin1(id);
    // Derived from the id, so service c1 gets the code SV-c1.
    service.code = QStringLiteral("SV-") + service.id;
    service.name = name;
    service.category = category;
    service.price = price;
    service.priceType = priceType;
    service.unit = unit;
    service.createdAt = DateTime::utc(2026, 1, 10, 9);
    service.updatedAt = service.createdAt;
    return service;
}

inline QList<CatalogService> calculatorGalleryServices()
{
    // The order matters: calculatorGalleryFill picks services by position 0, 1 and 3. A service
    // added to the front would shift the whole selection. The last one costs 0, which gives the
    // list a service with a zero price.
    return {
        calculatorGalleryService("c1", QStringLiteral("Уход за могилой (сезон)"),
            QStringLiteral("care"), 80, QStringLiteral("hourly"), QStringLiteral("hour")),
        calculatorGalleryService("c2",
            QStringLiteral("Установка памятника на подготовленное основание"),
            QStringLiteral("installation"), 1500, QStringLiteral("fixed"), QStringLiteral("pcs")),
        calculatorGalleryService("c3", QStringLiteral("Гравировка портрета"),
            QStringLiteral("engraving"), 1200, QStringLiteral("fixed"), QStringLiteral("pcs")),
        calculatorGalleryService("c4", QStringLiteral("Укладка тротуарной плитки с бордюром"),
            QStringLiteral("landscaping"), 35.5, QStringLiteral("perUnit"), QStringLiteral("sqm")),
        calculatorGalleryService("c5", QStringLiteral("Очистка от мха"), QStringLiteral("cleaning"),
            0, QStringLiteral("fixed"), QStringLiteral("pcs")),
    };
}

inline CatalogItem calculatorGalleryProduct(double price)
{
    // Serves both as the selected product and as the template for the picker's items, which
    // replace its id, code and name.
    CatalogItem item;
    item.id = QStringLiteral("p1");
    item.code = QStringLiteral("PM-12");
    item.group = QStringLiteral("monuments");
    item.name = QStringLiteral("Стела «Классика» 100×50×5, габбро-диабаз");
    item.uom = QStringLiteral("pcs");
    item.basePrice = price;
    item.material = QStringLiteral("Гранит");
    item.createdAt = DateTime::utc(2026, 1, 10, 9);
    item.updatedAt = item.createdAt;
    return item;
}

// A page that takes what it opened over its window (sheets, dialogs) with it.
class CalculatorGalleryPage : public QWidget
{
public:
    ~CalculatorGalleryPage() override
    {
        // Two separate searches, the second made after the sheets are deleted, so a dialog inside
        // a sheet goes with the sheet and does not appear in the second list.
        qDeleteAll(window()->findChildren<BottomSheet *>());
        qDeleteAll(window()->findChildren<InWindowDialog *>());
    }
};

// The calculator over a service list of its own; prepare sets the calculation, open (run once
// the page is on screen) opens a sheet or dialog over it.
inline std::unique_ptr<QWidget> calculatorGallery(
    std::function<QCoro::Task<QList<CatalogService>>(Ref &)> services,
    std::function<void(CalculatorNotifier &)> prepare = {},
    std::function<void(QWidget *, ProviderContainer &)> open = {})
{
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        secureStorageProvider.overrideWithValue(std::make_shared<FakeSecureStore>()),
        networkImageCacheDirProvider.overrideWithValue(
            QDir::temp().filePath(QStringLiteral("lapidor-gallery-images"))),
        calculatorServicesProvider.overrideWith(services),
        calculatorProductPickerItemsProvider.overrideWith([](const QString &) {
            // The argument of the outer lambda is ignored, so the picker receives the same five
            // items whatever it asks for.
            return [](Ref &) -> QCoro::Task<PickerItems> {
                PickerItems items;
                const QStringList names { QStringLiteral("Стела «Классика» 100×50×5"),
                    QStringLiteral("Стела «Волна» 120×60×8, карельский красный"),
                    QStringLiteral("Цветник гранитный 100×50"), QStringLiteral("Ваза гранитная"),
                    QStringLiteral("Тумба 50×20×15") };
                for (int i = 0; i < names.size(); ++i) {
                    // Prices rise in steps of 410.5: 650 for p0, 1060.5 for p1, up to 2292 for p4.
                    CatalogItem item = calculatorGalleryProduct(650 + 410.5 * i);
                    item.id = QStringLiteral("p%1").arg(i);
                    item.code = QStringLiteral("PM-%1").arg(10 + i);
                    item.name = names.at(i);
                    items.items.append(item);
                }
                // Set by hand and independent of the list: the answer claims to be cut off after
                // 1500 loaded items although it holds five. This puts the picker into its
                // truncated state without building a long list.
                items.truncated = true;
                items.loadedCount = 1500;
                co_return items;
            };
        }),
    });
    // Runs before the screen is constructed, so the first build already finds the product and
    // services selected.
    if (prepare)
        prepare(*host->container->read(calculatorProvider.notifier()));
    auto *page = new CalculatorGalleryPage;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new CostCalculatorScreen(*host->container, page));
    host->hold(page);
    if (open) {
        // The queued lambda captures a plain pointer to the container, which belongs to the host.
        // The page is the context of the call, so destroying the page before delivery drops the
        // call, and open never gets a deleted page.
        ProviderContainer *container = host->container.get();
        QMetaObject::invokeMethod(
            page, [page, open, container] { open(page, *container); }, Qt::QueuedConnection);
    }
    // Delivers the queued call, so the sheet or dialog has been opened before the host is
    // returned.
    QCoreApplication::processEvents();
    return host;
}

inline std::function<QCoro::Task<QList<CatalogService>>(Ref &)> calculatorGalleryServiceList()
{
    // The lambda captures nothing, so the coroutine does not depend on how long the returned
    // function object lives.
    return
        [](Ref &) -> QCoro::Task<QList<CatalogService>> { co_return calculatorGalleryServices(); };
}

inline void calculatorGalleryFill(CalculatorNotifier &calculator, double productPrice)
{
    calculator.selectProduct(calculatorGalleryProduct(productPrice));
    const QList<CatalogService> services = calculatorGalleryServices();
    // Selects c2, then c4 with a quantity of 12.5 and c1 with 3. That makes 35.5 × 12.5 = 443.75
    // for the paving and 80 × 3 = 240 for the care. The quantity of c2 is left as toggling sets
    // it. Quantities are addressed by service id, not by position in the selection.
    calculator.toggleService(services.at(1));
    calculator.toggleService(services.at(3));
    calculator.setServiceQuantity(services.at(3).id, 12.5);
    calculator.toggleService(services.at(0));
    calculator.setServiceQuantity(services.at(0).id, 3);
}

inline QList<GalleryScreen> calculatorGalleryScreens()
{
    return {
        { QStringLiteral("calculator-empty"),
            [] { return calculatorGallery(calculatorGalleryServiceList()); } },
        { QStringLiteral("calculator-filled"),
            [] {
                return calculatorGallery(
                    calculatorGalleryServiceList(), [](CalculatorNotifier &calculator) {
                        calculatorGalleryFill(calculator, 1234.5);
                    });
            } },
        { QStringLiteral("calculator-product-without-price"),
            [] {
                // The services are chosen as in the filled picture and the product is selected
                // too, but with a price of 0, so the two pictures differ in the product's price
                // alone.
                return calculatorGallery(calculatorGalleryServiceList(),
                    [](CalculatorNotifier &calculator) { calculatorGalleryFill(calculator, 0); });
            } },
        { QStringLiteral("calculator-services-failed"),
            [] {
                return calculatorGallery([](Ref &) -> QCoro::Task<QList<CatalogService>> {
                    throw BackendApiException(403, QStringLiteral("forbidden"));
                    // Never reached, but needed: without a co_return the lambda would not be a
                    // coroutine, and the exception would leave the call itself instead of being
                    // stored in the task.
                    co_return {};
                });
            } },
        { QStringLiteral("calculator-product-picker"),
            [] {
                return calculatorGallery(calculatorGalleryServiceList(), {},
                    [](QWidget *page, ProviderContainer &container) {
                        // Nothing here keeps the sheet: the page's destructor finds it through the
                        // window and deletes it.
                        auto *sheet = new BottomSheet(page);
                        sheet->setTitle(QStringLiteral("Выберите товар"));
                        auto *body = new ProductPickerSheet(container);
                        body->setFixedHeight(560);
                        sheet->setContent(body);
                        sheet->open();
                    });
            } },
        { QStringLiteral("calculator-quantity-dialog"),
            [] {
                return calculatorGallery(
                    calculatorGalleryServiceList(),
                    [](CalculatorNotifier &calculator) {
                        calculatorGalleryFill(calculator, 1234.5);
                    },
                    [](QWidget *page, ProviderContainer &) {
                        // The unit and quantity repeat those of service c4 in the filled
                        // calculation. They are passed by hand, so a change in
                        // calculatorGalleryFill has to be repeated here.
                        auto *dialog = new ServiceQuantityDialog(page, QStringLiteral("sqm"), 12.5);
                        dialog->open();
                        // Refused: shows its error under the field.
                        dialog->field()->edit()->setText(QStringLiteral(","));
                        // The button is found by its caption. If the dialog's wording changes,
                        // nothing is clicked and the picture shows the dialog without its error.
                        for (QPushButton *button : dialog->findChildren<QPushButton *>())
                            if (button->text() == QStringLiteral("Готово"))
                                button->click();
                    });
            } },
    };
}

} // namespace lapidor::test
