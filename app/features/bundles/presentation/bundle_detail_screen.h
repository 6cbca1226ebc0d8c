#pragma once

#include "core/state/async_value.h"
#include "features/bundles/domain/bundle_records.h"
#include "features/bundles/presentation/bundle_screen_texts.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QToolButton;

namespace lapidor {

class AppRouter;
class BundlePriceBlock;
class DetailPageFrame;
class ImagePager;
class InWindowDialog;
class ProviderContainer;
class StateView;

// The bundle's lines as a table: type, name, quantity, unit price, discount and line total,
// the last four aligned as numbers, and a closing tinted row "ИТОГО" with the bundle's stored
// total. Scrolls sideways when wider than its place.
//
// Object name: "bundle-line-table".
class BundleLineTable : public QWidget
{
    Q_OBJECT

public:
    enum Column { Type, Name, Quantity, Price, Discount, Total, ColumnCount };

    explicit BundleLineTable(const CatalogBundle &bundle, QWidget *parent = nullptr);

    // Rows are the lines in order, then the total row. The type column gives its icon's name.
    int rowCount() const { return int(m_cells.size()); }
    QString cellText(int row, int column) const;

private:
    QList<QStringList> m_cells;
};

// The card of one bundle ("/bundles/:id"): pictures, name and code, price, state, the lines,
// the description and the tags; its menu edits the bundle or deletes it after a confirmation,
// which also works offline (the deletion is queued).
//
// Object names: "bundle-detail-screen", "bundle-detail-menu" (shown once loaded),
// "bundle-detail-state", "bundle-detail-scroll", "bundle-gallery" or "bundle-no-images",
// "bundle-detail-name", "bundle-detail-code", "bundle-detail-status", "bundle-lines-heading",
// "bundle-line-table" or "bundle-no-lines", "bundle-detail-description", "bundle-detail-tags",
// "bundle-delete-dialog" with "bundle-delete-confirm".
class BundleDetailScreen : public QWidget
{
    Q_OBJECT

public:
    BundleDetailScreen(ProviderContainer &container, AppRouter &router, QString bundleId,
        QWidget *parent = nullptr);
    ~BundleDetailScreen() override;

    QString bundleId() const { return m_bundleId; }
    StateView *stateView() const;
    QToolButton *menuButton() const;
    // Null until the bundle has loaded.
    QWidget *body() const;
    ImagePager *gallery() const;
    BundleLineTable *lineTable() const;
    BundlePriceBlock *priceBlock() const;
    // The tag chips' texts, in order.
    QStringList tagTexts() const;

    // Opens the menu; its entries are "edit" and "delete".
    void openMenu();
    // Asks whether to delete the bundle, after the current turn (the menu closes first).
    void showDeleteDialog();

private:
    void showBundle(const AsyncValue<CatalogBundle> &value);
    void buildBody(const CatalogBundle &bundle);
    void back();
    void openDeleteDialog();
    QCoro::Task<void> runDelete(QPointer<InWindowDialog> dialog, QPointer<QWidget> host);

    ProviderContainer &m_container;
    AppRouter &m_router;
    QString m_bundleId;
    BundleDetailTexts m_texts;
    DetailPageFrame *m_frame;
};

} // namespace lapidor
