#pragma once

#include "features/catalog/domain/supplier_visual_configuration.h"

#include <QList>
#include <QWidget>

namespace lapidor {

class ProviderContainer;
class SupplierPackagePage;

// Sketches of monument arrangements from the shipped package, each with an inquiry to the
// supplier that one click copies to the clipboard.
class SupplierVisualConfigurationsScreen : public QWidget
{
    Q_OBJECT

public:
    explicit SupplierVisualConfigurationsScreen(
        ProviderContainer &container, QWidget *parent = nullptr);
    ~SupplierVisualConfigurationsScreen() override;

    SupplierPackagePage *page() const { return m_page; }

private:
    void load();
    void copyInquiry(int index);

    ProviderContainer &m_container;
    SupplierPackagePage *m_page;
    QList<SupplierVisualConfiguration> m_configurations;
};

} // namespace lapidor
