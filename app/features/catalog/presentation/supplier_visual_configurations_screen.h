#pragma once

#include <QWidget>

namespace lapidor {

class ProviderContainer;

// Sketches of monument arrangements from the shipped package, each with an inquiry to the
// supplier that one click copies to the clipboard.
class SupplierVisualConfigurationsScreen : public QWidget
{
    Q_OBJECT

public:
    explicit SupplierVisualConfigurationsScreen(
        ProviderContainer &container, QWidget *parent = nullptr);
    ~SupplierVisualConfigurationsScreen() override;

private:
    ProviderContainer &m_container;
};

} // namespace lapidor
