#pragma once

#include "features/orders/domain/document_type.h"
#include "features/orders/domain/order.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QToolButton;
class QVBoxLayout;

namespace lapidor {

class PageHeader;
class ProviderContainer;

// The documents page ("/documents"): first an order is picked, then its server documents are
// shown. The chosen order is kept by selectedDocumentsOrderProvider, so it is there again when
// the page comes back; the bar's swap action returns to the picker. Previews open over this
// page.
//
// Object names: "documents-screen", "documents-change-order", and those of
// DocumentsOrderPicker and DocumentsOrderView.
class DocumentsScreen : public QWidget
{
    Q_OBJECT

public:
    explicit DocumentsScreen(ProviderContainer &container, QWidget *parent = nullptr);

private:
    void showChosen(const std::optional<Order> &order);
    void openPreview(const QString &orderId, DocumentType type, const QString &subtitle);

    ProviderContainer &m_container;
    PageHeader *m_header;
    QToolButton *m_changeOrder;
    QVBoxLayout *m_bodyLayout;
    QPointer<QWidget> m_body;
};

} // namespace lapidor
