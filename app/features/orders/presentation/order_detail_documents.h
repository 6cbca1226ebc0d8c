#pragma once

#include "core/widgets/card.h"

#include <QHash>

class QPushButton;

namespace lapidor {

enum class DocumentType;
enum class OrderStatus;

// "Документы": one button per document kind, the one the status suggests tonal and the others
// outlined; the estimate versions and the proposal history; and "Из выезда" when site visits
// are there to add estimate lines.
//
// Object names: "order-documents", "order-document-<api value>" ("order-document-contract_jur"),
// "order-versions", "order-kp-history", "order-from-visit".
class OrderDocumentsCard : public Card
{
    Q_OBJECT

public:
    OrderDocumentsCard(bool withVisit, QWidget *parent = nullptr);

    void setStatus(OrderStatus status);
    QPushButton *button(DocumentType type) const;

Q_SIGNALS:
    void documentRequested(DocumentType type);
    void versionsRequested();
    void kpHistoryRequested();
    void visitRequested();

private:
    QHash<int, QPushButton *> m_buttons;
};

} // namespace lapidor
