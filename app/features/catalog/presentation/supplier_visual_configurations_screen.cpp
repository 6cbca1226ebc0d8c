#include "features/catalog/presentation/supplier_visual_configurations_screen.h"

#include "core/widgets/page_header.h"

#include <QVBoxLayout>

namespace lapidor {

// Placeholder until the sketches list lands.
SupplierVisualConfigurationsScreen::SupplierVisualConfigurationsScreen(
    ProviderContainer &container, QWidget *parent)
    : QWidget(parent), m_container(container)
{
    auto *layout = new QVBoxLayout(this);
    auto *header = new PageHeader(QStringLiteral("Варианты оформления"), true, this);
    layout->addWidget(header);
    layout->addStretch();
    connect(header, &PageHeader::backRequested, this, &QWidget::close);
}

SupplierVisualConfigurationsScreen::~SupplierVisualConfigurationsScreen() = default;

} // namespace lapidor
