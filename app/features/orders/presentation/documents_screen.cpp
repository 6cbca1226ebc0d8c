/*
 * Builds the documents page as a fixed header above one replaceable body, and replaces that body
 * when the chosen order changes. The choice lives in selectedDocumentsOrderProvider and not in the
 * widget: the header's swap button clears it there, the observer set up in the constructor calls
 * showChosen, and that puts either the picker or the order view in place. A preview the order view
 * asks for opens over the page and leaves the body underneath alone.
 */
#include "features/orders/presentation/documents_screen.h"

#include "core/providers/locale_provider.h"
#include "core/state/consumer.h"
#include "core/widgets/content_width.h"
#include "core/widgets/page_header.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/widget_helpers.h"
#include "features/orders/data/documents_providers.h"
#include "features/orders/presentation/document_preview_screen.h"
#include "features/orders/presentation/documents_screen_order.h"
#include "features/orders/presentation/documents_screen_picker.h"
#include "l10n/s.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

DocumentsScreen::DocumentsScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("documents-screen"));
    const S &s = *container.read(sProvider);
    m_header = new PageHeader(s.documentsTitle(), false, this);
    m_changeOrder = iconButton(QStringLiteral("swap_horiz"), s.documentsChooseAnotherOrder(),
        QStringLiteral("documents-change-order"), m_header);
    m_header->addAction(m_changeOrder);
    connect(m_changeOrder, &QToolButton::clicked, this, [this] {
        m_container.read(selectedDocumentsOrderProvider.notifier())->choose(std::nullopt);
    });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    // A layout of its own for the body; the stretch of 1 gives it the height the header leaves.
    m_bodyLayout = new QVBoxLayout;
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_bodyLayout, 1);

    // Comes last because showChosen uses m_changeOrder and m_bodyLayout. The constructor adds no
    // body itself.
    observe(this, m_container, selectedDocumentsOrderProvider,
        [this](const std::optional<Order> &order) { showChosen(order); });
}

void DocumentsScreen::showChosen(const std::optional<Order> &order)
{
    // The old body may be the sender of the change (a tapped row): it goes once that is over.
    if (m_body) {
        // Hidden at once, since deleteLater keeps the widget in the layout until the event loop
        // runs, and a visible one would share the space with the new body.
        m_body->hide();
        m_body->deleteLater();
    }
    // Without an order the picker is already on screen, so there is nothing to swap.
    m_changeOrder->setVisible(order.has_value());
    QWidget *content = nullptr;
    if (order) {
        auto *view = new DocumentsOrderView(m_container, *order);
        // The slot keeps its own copy of the id, because it runs after this call and its `order`
        // reference are over.
        const QString orderId = order->id;
        connect(view, &DocumentsOrderView::previewRequested, this,
            [this, orderId](DocumentType type, const QString &subtitle) {
                openPreview(orderId, type, subtitle);
            });
        content = view;
    } else {
        content = new DocumentsOrderPicker(m_container);
    }
    m_body = contentColumn(content, ContentWidth::Text, this);
    m_bodyLayout->addWidget(m_body);
    // Reaches the search field through the picker's focus proxy, once the picker is in the layout.
    if (!order)
        content->setFocus();
}

void DocumentsScreen::openPreview(const QString &orderId, DocumentType type, const QString &subtitle)
{
    openPageOver(this, new DocumentPreviewScreen(m_container, orderId, type, subtitle));
}

} // namespace lapidor
