/*
 * Shows the shipped supplier sketches as a list of cards in a catalogue page and lets each card
 * copy its inquiry to the clipboard. The constructor builds the page and queues load(), which
 * fills m_configurations and hands the page a count and a card factory. Cards and their copy
 * actions look entries up by index, so m_configurations must keep its order and size while the
 * page shows them.
 */
#include "features/catalog/presentation/supplier_visual_configurations_screen.h"

#include "core/platform/clipboard_service_provider.h"
#include "core/state/providers.h"
#include "core/widgets/expansion_card.h"
#include "core/widgets/snack_bar.h"
#include "features/catalog/domain/supplier_package_rules.h"
#include "features/catalog/presentation/supplier_configuration_card.h"
#include "features/catalog/presentation/supplier_package_page.h"

#include <QLoggingCategory>
#include <QTimer>
#include <QVBoxLayout>

namespace lapidor {

Q_LOGGING_CATEGORY(lcSupplierSketches, "lapidor.catalog.supplier-sketches", QtWarningMsg)

SupplierVisualConfigurationsScreen::SupplierVisualConfigurationsScreen(
    ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_page(new SupplierPackagePage(QStringLiteral("Варианты оформления"), this))
{
    setObjectName(QStringLiteral("supplier-visual-configurations-screen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);
    connect(m_page, &SupplierPackagePage::backRequested, this, &QWidget::close);
    // Focus given to the screen lands on the page, which closes it on Escape.
    setFocusProxy(m_page);
    // After the first paint: the page shows its progress ring while the file is read.
    QTimer::singleShot(0, this, &SupplierVisualConfigurationsScreen::load);
}

SupplierVisualConfigurationsScreen::~SupplierVisualConfigurationsScreen() = default;

void SupplierVisualConfigurationsScreen::load()
{
    try {
        // An exception from reading or parsing skips the assignment, so the list stays empty when
        // the package is refused.
        m_configurations = SupplierVisualConfiguration::parsePackage(
            supplier_package::readPackageObject(QString::fromLatin1(supplierVisualConfigurationsPackageAsset)));
    } catch (const std::exception &error) {
        // The exact reason goes to the log; the user gets just the general message.
        qCWarning(lcSupplierSketches) << "Supplier sketches package refused:" << error.what();
        m_page->showFailure(QStringLiteral("Не удалось загрузить варианты"));
        return;
    }
    m_page->showList(supplierPackageNotice(QStringLiteral(
                         "Эскизы поставщика. Состав поставки, размеры и материал комплекта требуют "
                         "подтверждения. Эти варианты ещё нельзя добавить в заказ.")),
        int(m_configurations.size()), [this](int index) {
            // The action captures the index by value because it runs on a click, long after this
            // factory call has returned.
            return supplierConfigurationCard(m_configurations.at(index), [this, index] { copyInquiry(index); });
        });
}

void SupplierVisualConfigurationsScreen::copyInquiry(int index)
{
    const bool copied =
        m_container.read(clipboardServiceProvider)->setText(inquiryText(m_configurations.at(index)));
    // The copy has already been attempted here; a screen that is no longer visible merely skips
    // the message.
    if (!isVisible())
        return;
    SnackBar::show(this,
        copied ? QStringLiteral("Запрос скопирован. Отправьте его поставщику после проверки.")
               : QStringLiteral("Не удалось скопировать запрос"),
        *m_container.read(clockProvider));
}

} // namespace lapidor
