#pragma once

#include "core/state/async_value.h"
#include "features/orders/domain/document_type.h"
#include "features/orders/domain/order.h"
#include "features/orders/domain/saved_document.h"

#include <QList>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace lapidor {

class DocumentsStateView;
class ProviderContainer;
class S;

// "Заказ <number>", then " · <customer>" when the order has a customer with a name.
QString documentsOrderLabel(const S &s, const Order &order);
// The kind's label and the creation date (dd.MM.yyyy, local time) joined by " · ", each only
// when known.
QString savedDocumentSubtitle(const SavedDocument &document);

// The second step of the documents page: the chosen order, one card per document kind that
// opens the server's preview, and the documents the server keeps for the order. F5 and the
// refresh button reload the saved documents.
//
// Object names: "documents-order-card", "documents-kind-<code>", "documents-saved-refresh",
// "documents-saved-state", "documents-saved-item" (each saved document).
class DocumentsOrderView : public QWidget
{
    Q_OBJECT

public:
    DocumentsOrderView(ProviderContainer &container, Order order, QWidget *parent = nullptr);

    const Order &order() const { return m_order; }

Q_SIGNALS:
    void previewRequested(DocumentType type, const QString &subtitle);

private:
    void reloadSaved();
    void showSaved(const AsyncValue<QList<SavedDocument>> &value);

    ProviderContainer &m_container;
    const S &m_s;
    Order m_order;
    QString m_label;
    DocumentsStateView *m_savedState;
    QWidget *m_savedList;
    QVBoxLayout *m_savedRows;
};

} // namespace lapidor
