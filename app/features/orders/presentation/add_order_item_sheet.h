#pragma once

#include "core/async/clock.h"
#include "core/state/async_value.h"
#include "features/catalog/domain/catalog_item.h"
#include "features/orders/domain/add_order_item_dto.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace lapidor {

class AddOrderItemRow;
class FormTextField;
class ProviderContainer;
class ThemedLabel;

// The body of the add-item sheet: catalogue items found by a search (one search 300 ms after
// the last change of the text), ticked with quantities, and the supplier's stone products
// priced by the manager (only when the supplier products page is registered). Confirming
// hands out the chosen lines: the catalogue lines in the order they were ticked, then the
// supplier lines in the order they were added.
//
// Object names: "add-item-search" (the line edit), "add-item-state" (loading, nothing found or
// the failure), "add-item-list", "add-item-supplier", "add-item-supplier-chip" (each line),
// "add-item-summary", "add-item-confirm"; the rows as AddOrderItemRow names them.
class AddOrderItemSheet : public QWidget
{
    Q_OBJECT

public:
    static constexpr Milliseconds searchDelay { 300 };

    explicit AddOrderItemSheet(ProviderContainer &container, QWidget *parent = nullptr);
    ~AddOrderItemSheet() override;

    QString query() const { return m_query; }
    // Catalogue lines plus supplier lines.
    int chosenCount() const;
    double total() const { return m_total; }
    // The lines confirming would hand out now.
    QList<AddOrderItemDto> chosenLines() const;

    // Opens the sheet over the anchor's window and waits: the chosen lines, or none when it
    // was dismissed.
    static QCoro::Task<std::optional<QList<AddOrderItemDto>>> choose(
        QWidget *anchor, ProviderContainer &container);

    // Its own height, from the window's: the sheet sizes itself by it.
    bool hasHeightForWidth() const override { return false; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void confirmed(const QList<lapidor::AddOrderItemDto> &lines);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct DraftLine
    {
        CatalogItem item;
        double qty = 1;
    };
    friend QCoro::Task<void> pickSupplierLine(QPointer<AddOrderItemSheet> sheet);

    void onSearchChanged();
    void watchQuery();
    void showItems(const AsyncValue<QList<CatalogItem>> &items);
    void clearRows();
    void toggle(const CatalogItem &item);
    void changeQty(const QString &itemId, int step);
    void refreshRow(const QString &itemId);
    void storeSupplierLine(const AddOrderItemDto &line);
    void removeSupplierLine(const QString &catalogItemId);
    void showSupplierLines();
    void recalcTotal();
    void confirm();
    void fitHeight();
    qsizetype draftIndex(const QString &itemId) const;

    ProviderContainer &m_container;
    std::shared_ptr<Clock> m_clock;
    TimerHandle m_searchTimer;
    QString m_query;
    QPointer<QObject> m_watch; // owns the subscription to the query's items
    QList<DraftLine> m_selected; // in the order of selection
    QList<AddOrderItemDto> m_supplierLines; // in the order added
    double m_total = 0;
    bool m_picking = false;
    int m_fitHeight = 560;

    FormTextField *m_search;
    ThemedLabel *m_state;
    QWidget *m_loading;
    QWidget *m_list;
    QVBoxLayout *m_rows;
    QList<QPointer<AddOrderItemRow>> m_shownRows;
    QPushButton *m_supplier = nullptr;
    QVBoxLayout *m_chips;
    ThemedLabel *m_summary;
    QPushButton *m_confirm;
};

// The sheet of catalogue items and supplier products to add to an order, over host; the
// chosen lines, or none when it was dismissed.
QCoro::Task<std::optional<QList<AddOrderItemDto>>> showAddOrderItemSheet(
    QWidget *host, ProviderContainer &container);

} // namespace lapidor
