#pragma once

#include "features/catalog/domain/catalog_item.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QPushButton;

namespace lapidor {

class AppRouter;
class BottomSheet;
class ProviderContainer;

// The actions on the shown item, full width one under another: share (copies the text),
// add to an order and mark up the stela form (each only while its feature is there), price it
// in the configurator, ask for a consultation. `page` hosts the pages it opens.
//
// Object names: "detail-share", "detail-add-to-order", "detail-configure",
// "detail-stela-form", "detail-consult".
class CatalogDetailActions : public QWidget
{
    Q_OBJECT

public:
    CatalogDetailActions(ProviderContainer &container, AppRouter &router, CatalogItem item,
        QWidget *page, QWidget *parent = nullptr);

    // Name, price line, and material with stone name, on three lines, trimmed.
    static QString shareText(const CatalogItem &item);
    // The consultation sheet for the item over the anchor's window.
    static BottomSheet *showConsultationSheet(QWidget *anchor, const CatalogItem &item);

private:
    void share();
    void addToOrder();
    void notify(const QString &text);

    ProviderContainer &m_container;
    AppRouter &m_router;
    CatalogItem m_item;
    QPointer<QWidget> m_page;
};

} // namespace lapidor
