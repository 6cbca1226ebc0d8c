/*
 * Lets the user find an order and choose it. Typed text passes a debounce into m_query, watchQuery
 * subscribes to the order list for that query, and showValue sends what arrives to one of the two
 * pages of m_body: the state view or the scrolled rows. Activating a row writes the order to
 * selectedDocumentsOrderProvider; the picker itself does not react to the choice, which is left to
 * whoever watches that provider.
 */
#include "features/orders/presentation/documents_screen_picker.h"

#include "core/providers/locale_provider.h"
#include "core/state/consumer.h"
#include "core/theme/material_icons.h"
#include "core/utils/display_text.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/section_header.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "features/orders/data/documents_providers.h"
#include "features/orders/presentation/documents_screen_states.h"
#include "l10n/s.h"

#include <QAction>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace lapidor {

DocumentsOrderPicker::DocumentsOrderPicker(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_s(*container.read(sProvider))
    , m_clock(container.read(clockProvider))
{
    setObjectName(QStringLiteral("documents-picker"));

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("documents-search"));
    m_search->setPlaceholderText(m_s.documentsSearchHint());
    m_search->setAccessibleName(m_s.documentsSearchHint());
    m_search->setMinimumHeight(56);
    m_search->addAction(materialIcon(QStringLiteral("search"), 24), QLineEdit::LeadingPosition);
    // Only the user's edits search.
    connect(m_search, &QLineEdit::textEdited, this, &DocumentsOrderPicker::onTextEdited);

    auto *prompt = new ThemedLabel(
        m_s.documentsPickPrompt(), &ColorScheme::onSurfaceVariant, 14, this);
    prompt->setObjectName(QStringLiteral("documents-pick-prompt"));
    prompt->setWordWrap(true);

    m_body = new QStackedWidget(this);
    m_state = new DocumentsStateView(m_clock, m_s.retry(), m_body);
    m_state->setObjectName(QStringLiteral("documents-orders-state"));
    // Reads m_query when the tap comes, so a retry reloads the list of the current query and not
    // the one the picker started with.
    connect(m_state, &DocumentsStateView::retryAccepted, this,
        [this] { m_container.invalidate(documentsOrderPickerListProvider(m_query)); });
    m_body->addWidget(m_state);

    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 16);
    contentLayout->setSpacing(0);
    m_note = new ThemedLabel(QString(), &ColorScheme::onSurfaceVariant, 12, content);
    m_note->setObjectName(QStringLiteral("documents-orders-note"));
    m_note->setWordWrap(true);
    m_note->setContentsMargins(16, 4, 16, 4);
    contentLayout->addWidget(m_note);
    // Kept apart from contentLayout so that clearing the rows leaves the note above and the
    // stretch below in place.
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(0);
    contentLayout->addLayout(m_rows);
    contentLayout->addStretch(1);
    m_listPage = pageScrollArea(content, QStringLiteral("documents-orders-list"), m_body);
    m_body->addWidget(m_listPage);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);
    auto *top = new QVBoxLayout;
    top->setContentsMargins(16, 0, 16, 0);
    top->setSpacing(8);
    top->addWidget(m_search);
    top->addWidget(prompt);
    column->addLayout(top);
    column->addWidget(m_body, 1);

    // Focus given to the picker lands in the search field.
    setFocusProxy(m_search);
    // Starts with the empty query, so orders are listed before anything is typed. The pages of
    // m_body must exist by now, as showValue switches between them.
    watchQuery();
}

// Each edit replaces m_debounce and so drops the wait still running: edits at 0, 100 and 250 ms
// lead to one search at 550 ms.
void DocumentsOrderPicker::onTextEdited()
{
    // The handle dies with the picker: leaving the page cancels the wait.
    m_debounce = m_clock->singleShot(searchDelay, [this] {
        // Read when the wait ends, so it is the latest text. A letter typed and deleted again
        // within the delay gives the text applied last and keeps the present subscription. Both
        // m_query and m_lastApplied start empty, matching the first subscription.
        const QString text = m_search->text();
        if (text == m_lastApplied)
            return;
        m_lastApplied = text;
        m_query = text; // as typed, not trimmed
        watchQuery();
    });
}

// The life of m_watch is the life of the subscription. Deleting it ends the one for the previous
// query, so a late answer to an older text can't replace the rows of a newer one. On the first
// call it is null and the delete does nothing.
void DocumentsOrderPicker::watchQuery()
{
    delete m_watch;
    m_watch = new QObject(this);
    observe(m_watch.data(), m_container, documentsOrderPickerListProvider(m_query),
        [this](const AsyncValue<OrderListResponse> &value) { showValue(value); });
}

void DocumentsOrderPicker::showValue(const AsyncValue<OrderListResponse> &value)
{
    // Each branch sets up the state before turning to its page, and value.value() is read just
    // when there is neither loading nor an error.
    if (value.isLoading()) {
        m_state->showSpinner();
        m_body->setCurrentWidget(m_state);
    } else if (value.hasError()) {
        m_state->showError(m_s.documentsOrdersLoadError());
        m_body->setCurrentWidget(m_state);
    } else {
        showOrders(value.value());
    }
}

void DocumentsOrderPicker::showOrders(const OrderListResponse &response)
{
    // An empty answer has two meanings: without a query there are no orders to pick from, with one
    // nothing matched. The query is not trimmed, so a single space counts as a search.
    if (response.orders.isEmpty()) {
        m_state->showEmpty(m_query.isEmpty() ? m_s.documentsNoOrdersAvailable()
                                             : m_s.documentsNoOrdersFound(),
            QString(), QStringLiteral("inbox"));
        m_body->setCurrentWidget(m_state);
        return;
    }
    // Rows and dividers are both widgets here. takeAt gives back just the layout item, so the
    // widget has to be deleted separately.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const qint64 shown = response.orders.size();
    // The answer may hold only part of the matches: 20 of 57 shows the note, 20 of 20 hides it.
    m_note->setVisible(shown < response.total);
    m_note->setText(m_s.documentsShownFirst(shown, response.total));
    QWidget *rowsParent = m_note->parentWidget();
    for (qsizetype i = 0; i < response.orders.size(); ++i) {
        const Order order = response.orders.at(i);
        if (i > 0)
            m_rows->addWidget(new Divider(Qt::Horizontal, rowsParent));
        auto *row = new ListTile(m_s.documentsOrderTitle(order.orderNumber), rowsParent);
        row->setObjectName(QStringLiteral("documents-order-row"));
        row->setLeadingIcon(QStringLiteral("description"));
        // A missing customer and a name that displayText leaves empty get the same subtitle.
        const QString customer = order.customer ? displayText(order.customer->fullName) : QString();
        row->setSubtitle(customer.isEmpty() ? m_s.documentsWithoutCustomer() : customer);
        row->setChevron(true);
        // The slot works from the container and its own copy of the order. It touches no member of
        // the picker, which the page retires in response to choose().
        ProviderContainer *container = &m_container;
        connect(row, &ListTile::activated, this, [container, order] {
            container->read(selectedDocumentsOrderProvider.notifier())->choose(order);
        });
        m_rows->addWidget(row);
    }
    m_body->setCurrentWidget(m_listPage);
}

} // namespace lapidor
