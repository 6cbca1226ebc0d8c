#include "features/catalog/presentation/supplier_products_screen.h"

#include "core/widgets/page_header.h"

#include <QVBoxLayout>

namespace lapidor {

// Placeholder until the products list lands.
SupplierProductsScreen::SupplierProductsScreen(
    ProviderContainer &container, bool pickMode, QWidget *parent)
    : QWidget(parent), m_container(container), m_pickMode(pickMode)
{
    auto *layout = new QVBoxLayout(this);
    auto *header = new PageHeader(QStringLiteral("Изделия Вессан"), true, this);
    layout->addWidget(header);
    layout->addStretch();
    connect(header, &PageHeader::backRequested, this, &QWidget::close);
}

SupplierProductsScreen::~SupplierProductsScreen() = default;

QCoro::Task<std::optional<SupplierProduct>> pickSupplierProduct(
    QWidget *, ProviderContainer &)
{
    co_return std::nullopt;
}

} // namespace lapidor
