#pragma once

#include "features/catalog/domain/supplier_product.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

namespace lapidor {

class ProviderContainer;
class SupplierPackagePage;

// The supplier's individual products, read from the shipped package. In pick mode each card
// offers "Выбрать изделие", which closes the page with that product.
class SupplierProductsScreen : public QWidget
{
    Q_OBJECT

public:
    SupplierProductsScreen(ProviderContainer &container, bool pickMode, QWidget *parent = nullptr);
    ~SupplierProductsScreen() override;

    bool pickMode() const { return m_pickMode; }
    SupplierPackagePage *page() const { return m_page; }

Q_SIGNALS:
    // Once, as the page closes: the chosen product in pick mode, none when the user went back.
    void finished(const std::optional<lapidor::SupplierProduct> &product);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void load();
    QWidget *productCard(const SupplierProduct &product);
    QCoro::Task<void> openSourcePage(QUrl url);
    void finish(const std::optional<SupplierProduct> &product);

    ProviderContainer &m_container;
    bool m_pickMode;
    bool m_finished = false;
    SupplierPackagePage *m_page;
    QList<SupplierProduct> m_products;
};

// Opens the products page in pick mode over host and waits until it closes: the chosen
// product, or none when the user went back.
QCoro::Task<std::optional<SupplierProduct>> pickSupplierProduct(
    QWidget *host, ProviderContainer &container);

} // namespace lapidor
