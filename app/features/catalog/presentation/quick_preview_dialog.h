#pragma once

#include "core/widgets/in_window_dialog.h"
#include "features/catalog/domain/catalog_item.h"

#include <qcoro/qcorotask.h>

class QPushButton;

namespace lapidor {

class ProviderContainer;

// A glance at one item over the catalogue: its main photo, name, article, price, key facts
// and availability, and "Подробнее" that opens the item's page. It changes nothing. The panel
// is 85 % of the window's width, kept between 300 and 400.
class QuickPreviewDialog : public InWindowDialog
{
    Q_OBJECT

public:
    QuickPreviewDialog(ProviderContainer &container, const CatalogItem &item, QWidget *anchor);

    // Opens the preview over the anchor's window and waits until it closes.
    static QCoro::Task<void> show(ProviderContainer &container, CatalogItem item, QWidget *anchor);

    // The panel's width on a window of that width.
    static int panelWidth(int windowWidth);

    QPushButton *detailsButton() const { return m_details; }
    // The fact chips' texts, in order.
    QStringList factTexts() const { return m_facts; }
    QString priceText() const { return m_price; }
    bool hasArticleLine() const { return m_hasArticle; }
    bool hasPhotoCount() const { return m_hasPhotoCount; }

private:
    QPushButton *m_details = nullptr;
    QStringList m_facts;
    QString m_price;
    bool m_hasArticle = false;
    bool m_hasPhotoCount = false;
};

} // namespace lapidor
