/*
 * Lays out a button for each document type and a second row of text actions, and turns their
 * clicks into signals; opening a document is left to whoever connects. The type buttons are kept
 * in a hash by the type's integer value, through which setStatus later restyles them and button()
 * finds them.
 */
#include "features/orders/presentation/order_detail_documents.h"

#include "core/widgets/card_header.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/muted_icon.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "features/orders/domain/document_type.h"
#include "features/orders/domain/order_status.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace lapidor {

// Document buttons start outlined and stay so until setStatus is called. Whether the visit button
// exists is settled here and cannot change later.
OrderDocumentsCard::OrderDocumentsCard(bool withVisit, QWidget *parent)
    : Card(parent)
{
    setObjectName(u"order-documents"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 12);
    column->setSpacing(12);

    column->addWidget(new CardHeader(u"Документы"_s, this, u"description"_s));

    auto *wrap = new QWidget(this);
    auto *flow = new FlowLayout(wrap, 8, 8);
    for (const DocumentType type : allDocumentTypes()) {
        QPushButton *button = iconTextButton(documentTypeLabel(type), documentTypeIcon(type),
            u"order-document-"_s + documentTypeApiValue(type), u"outlined"_s, wrap);
        flow->addWidget(button);
        m_buttons.insert(int(type), button);
        // type is captured by value because the loop variable is gone by the time of a click.
        connect(
            button, &QPushButton::clicked, this, [this, type] { Q_EMIT documentRequested(type); });
    }
    column->addWidget(wrap);

    auto *actionsWrap = new QWidget(this);
    auto *actions = new FlowLayout(actionsWrap, 8, 8);
    QPushButton *versions = iconTextButton(
        u"Версии сметы"_s, u"history"_s, u"order-versions"_s, u"text"_s, actionsWrap);
    connect(versions, &QPushButton::clicked, this, &OrderDocumentsCard::versionsRequested);
    actions->addWidget(versions);
    QPushButton *kpHistory = iconTextButton(
        u"История КП"_s, u"send"_s, u"order-kp-history"_s, u"text"_s, actionsWrap);
    connect(kpHistory, &QPushButton::clicked, this, &OrderDocumentsCard::kpHistoryRequested);
    actions->addWidget(kpHistory);
    if (withVisit) {
        QPushButton *visit = iconTextButton(
            u"Из выезда"_s, u"straighten"_s, u"order-from-visit"_s, u"text"_s, actionsWrap);
        connect(visit, &QPushButton::clicked, this, &OrderDocumentsCard::visitRequested);
        actions->addWidget(visit);
    }
    column->addWidget(actionsWrap);
}

void OrderDocumentsCard::setStatus(OrderStatus status)
{
    // When the suggested value matches no document type, every button becomes outlined.
    const std::optional<DocumentType> suggested
        = documentTypeFromApiValue(suggestedDocument(status));
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it) {
        const QString variant
            = suggested && int(*suggested) == it.key() ? u"tonal"_s : u"outlined"_s;
        QPushButton *button = it.value();
        // Moving the suggestion from one type to another restyles just those two buttons; the rest
        // already have their variant.
        if (button->property("variant").toString() == variant)
            continue;
        button->setProperty("variant", variant);
        // A style sheet does not re-evaluate property selectors when a dynamic property changes,
        // so the button has to be polished anew to take the new look.
        button->style()->unpolish(button);
        button->style()->polish(button);
        button->update();
    }
}

QPushButton *OrderDocumentsCard::button(DocumentType type) const
{
    // Gives null for a type that has no button.
    return m_buttons.value(int(type));
}

} // namespace lapidor
