/*
 * Lays out a scrolled page for one order: a card naming it, a card per document kind, and the
 * documents already saved. The saved part is fed by one subscription to savedDocumentsProvider for
 * the order's id. The refresh button, F5 and the retry button all invalidate that provider, and
 * showSaved then draws either the state view or the rows. Cards open nothing themselves: they emit
 * previewRequested with the kind and the order's label, and the owner of the view does the rest.
 */
#include "features/orders/presentation/documents_screen_order.h"

#include "core/providers/locale_provider.h"
#include "core/state/consumer.h"
#include "core/utils/display_text.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/section_header.h"
#include "core/widgets/widget_helpers.h"
#include "features/orders/data/documents_providers.h"
#include "features/orders/presentation/documents_screen_states.h"
#include "l10n/s.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

QString documentsOrderLabel(const S &s, const Order &order)
{
    QString label = s.documentsOrderTitle(order.orderNumber);
    // A missing customer and an empty name both leave the order title alone, with no separator at
    // its end.
    if (order.customer && !order.customer->fullName.isEmpty())
        label += QStringLiteral(" · ") + displayText(order.customer->fullName);
    return label;
}

QString savedDocumentSubtitle(const SavedDocument &document)
{
    // Gathering the parts first keeps the separator out when just one is known; with neither the
    // subtitle is an empty string.
    QStringList parts;
    if (document.type)
        parts.append(documentTypeLabel(*document.type));
    if (document.createdAt) {
        // Converted before the day is read, because close to midnight the local date can differ
        // from the stored one.
        const DateTime local = document.createdAt->toLocal();
        // Day and month are zero-filled to two digits: 5 March 2024 becomes 05.03.2024.
        parts.append(QStringLiteral("%1.%2.%3")
                .arg(local.day(), 2, 10, QLatin1Char('0'))
                .arg(local.month(), 2, 10, QLatin1Char('0'))
                .arg(local.year()));
    }
    return parts.join(QStringLiteral(" · "));
}

// m_label is built from m_s and m_order, so those two must stay declared before it in the class.
// `order` has been moved from by the time the body runs; use m_order there.
DocumentsOrderView::DocumentsOrderView(ProviderContainer &container, Order order, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_s(*container.read(sProvider))
    , m_order(std::move(order))
    , m_label(documentsOrderLabel(m_s, m_order))
{
    setObjectName(QStringLiteral("documents-order-view"));

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 24);
    column->setSpacing(8);

    auto *orderTile = new ListTile(m_label);
    orderTile->setObjectName(QStringLiteral("documents-order-card"));
    orderTile->setLeadingIcon(QStringLiteral("receipt"));
    orderTile->setSubtitle(m_s.documentsOrderDocuments());
    // This card is a heading with no activation connected, so keyboard focus skips it.
    orderTile->setFocusPolicy(Qt::NoFocus);
    column->addWidget(documentsTileCard(orderTile, content));

    column->addWidget(new SectionHeader(m_s.documentsGenerate(), content));
    for (const DocumentType type : allDocumentTypes()) {
        auto *tile = new ListTile(documentTypeLabel(type));
        tile->setObjectName(QStringLiteral("documents-kind-") + documentTypeApiValue(type));
        tile->setLeadingIcon(documentTypeIcon(type));
        tile->setSubtitle(m_s.documentsOpenPreview());
        tile->setTrailingIcon(QStringLiteral("picture_as_pdf"));
        // The kind is captured by value, as the loop variable ends with each pass. The subtitle
        // sent along is the order's label, not the kind's.
        connect(tile, &ListTile::activated, this,
            [this, type] { Q_EMIT previewRequested(type, m_label); });
        column->addWidget(documentsTileCard(tile, content));
    }

    auto *savedHead = new QHBoxLayout;
    savedHead->setContentsMargins(0, 8, 0, 0);
    savedHead->addWidget(new SectionHeader(m_s.documentsSaved(), content), 1);
    QToolButton *refresh = iconButton(QStringLiteral("refresh"), m_s.refresh(),
        QStringLiteral("documents-saved-refresh"), content);
    connect(refresh, &QToolButton::clicked, this, &DocumentsOrderView::reloadSaved);
    savedHead->addWidget(refresh);
    column->addLayout(savedHead);

    // The state view and the list of rows share this place in the column; showSaved shows one and
    // hides the other.
    m_savedState = new DocumentsStateView(container.read(clockProvider), m_s.retry(), content);
    m_savedState->setObjectName(QStringLiteral("documents-saved-state"));
    connect(m_savedState, &DocumentsStateView::retryAccepted, this, &DocumentsOrderView::reloadSaved);
    column->addWidget(m_savedState);
    m_savedList = new QWidget(content);
    m_savedRows = new QVBoxLayout(m_savedList);
    m_savedRows->setContentsMargins(0, 0, 0, 0);
    m_savedRows->setSpacing(8);
    column->addWidget(m_savedList);
    column->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pageScrollArea(content, QStringLiteral("documents-order-scroll"), this));

    // Pull to refresh on the desktop.
    auto *refreshKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // The default context would take F5 from the whole window; this one limits it to focus in the
    // view or its children.
    refreshKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refreshKey, &QShortcut::activated, this, &DocumentsOrderView::reloadSaved);

    // Subscribed last, since showSaved needs m_savedState, m_savedList and m_savedRows.
    observe(this, m_container, savedDocumentsProvider(m_order.id),
        [this](const AsyncValue<QList<SavedDocument>> &value) { showSaved(value); });
}

// Draws nothing itself: after the invalidation the subscription made in the constructor brings the
// new values to showSaved.
void DocumentsOrderView::reloadSaved()
{
    m_container.invalidate(savedDocumentsProvider(m_order.id));
}

// Checks loading, then error, then an empty list, and value.value() is read just when the first
// two are ruled out. The early returns hide the old rows without deleting them; they are cleared
// when the next non-empty list arrives.
void DocumentsOrderView::showSaved(const AsyncValue<QList<SavedDocument>> &value)
{
    const auto showState = [this] {
        m_savedList->hide();
        m_savedState->setVisible(true);
    };
    if (value.isLoading()) {
        m_savedState->showSpinner();
        showState();
        return;
    }
    if (value.hasError()) {
        m_savedState->showError(m_s.documentsSavedLoadError());
        showState();
        return;
    }
    const QList<SavedDocument> documents = value.value();
    if (documents.isEmpty()) {
        m_savedState->showEmpty(m_s.documentsNoSaved(), QString(), QStringLiteral("folder_open"));
        showState();
        return;
    }
    // takeAt detaches just the layout item. The card is still a child of m_savedList and would
    // stay on screen beside the new rows if it were not deleted too.
    while (QLayoutItem *item = m_savedRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const SavedDocument &document : documents) {
        auto *tile = new ListTile(document.displayTitle());
        tile->setObjectName(QStringLiteral("documents-saved-item"));
        tile->setLeadingIcon(
            document.type ? documentTypeIcon(*document.type) : QStringLiteral("insert_drive_file"));
        tile->setSubtitle(savedDocumentSubtitle(document));
        // The preview is asked for by kind, not by saved document, so two saved documents of one
        // kind send the same request.
        if (document.type) {
            const DocumentType type = *document.type;
            tile->setTrailingIcon(QStringLiteral("open_in_new"));
            connect(tile, &ListTile::activated, this,
                [this, type] { Q_EMIT previewRequested(type, m_label); });
        } else {
            // Nothing to open: the kind is unknown to this program.
            tile->setFocusPolicy(Qt::NoFocus);
        }
        m_savedRows->addWidget(documentsTileCard(tile, m_savedList));
    }
    m_savedState->hide();
    m_savedList->show();
}

} // namespace lapidor
