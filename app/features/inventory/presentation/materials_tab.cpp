/*
 * Shows the material documents as a lazily built list of cards, with separate pages for loading or
 * failure and for an empty list. The documents arrive through materialsProvider; its changes, and
 * those of the organisation and the connection, all end in render(), which reads the current value
 * afresh and picks the page. refresh() forces a reload: it asks the guard shared with the stock
 * tab for a token, invalidates materialsPageProvider and waits for the result. m_shown keeps the
 * documents last shown and spares the list a rebuild when they have not changed.
 */
#include "features/inventory/presentation/materials_tab.h"

#include "core/async/detached.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/state/consumer.h"
#include "core/utils/money_text.h"
#include "core/utils/unit_labels.h"
#include "core/widgets/card.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/lazy_column.h"
#include "core/widgets/list_load_state.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "features/inventory/domain/inventory_values.h"
#include "features/inventory/presentation/inventory_empty_page.h"

#include <QPointer>
#include <QProgressBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace lapidor {

// The texts are read straight from the JSON rather than through StockItem, so a document the stock
// tab has to skip still gets its card here. The card is made without a parent; whoever asked for
// it has to place it.
QWidget *makeMaterialCard(const Json &document)
{
    auto *card = new Card(nullptr);
    card->setObjectName(QStringLiteral("material-card"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0); // the card has its own padding
    column->setSpacing(4);
    // One line each, cut with an ellipsis (the whole text in the tooltip).
    auto *title = new ElidedLabel(&ColorScheme::onSurface, 16, card, QFont::Medium);
    title->setObjectName(QStringLiteral("material-card-title"));
    title->setFullText(
        stockText(document, "code") + QStringLiteral(" — ") + stockText(document, "name"));
    title->setToolTip(title->fullText());
    column->addWidget(title);
    auto *subtitle = new ElidedLabel(&ColorScheme::onSurfaceVariant, 14, card);
    subtitle->setObjectName(QStringLiteral("material-card-subtitle"));
    // The cost per the material's own unit, which says the unit too; "ед" only for a material
    // without one.
    const QString unit = unitLabel(stockText(document, "uom"));
    subtitle->setFullText(formatMoneyExact(materialUnitCost(document)) + QLatin1Char('/')
        + (unit.isEmpty() ? QStringLiteral("ед") : unit));
    column->addWidget(subtitle);
    return card;
}

MaterialsTab::MaterialsTab(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_guard(container.read(materialsRefreshGuardProvider))
{
    setObjectName(QStringLiteral("inventory-materials-tab"));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("materials-progress"));
    // An empty range makes QProgressBar a busy indicator, since the load reports no percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(2);
    m_progress->hide();

    m_pages = new QStackedWidget(this);
    m_state = new StateView(m_pages);
    m_state->setObjectName(QStringLiteral("materials-state"));
    connect(m_state, &StateView::retryRequested, this,
        [this] { launchDetached(refresh(), QStringLiteral("materials refresh")); });
    m_list = new LazyColumn(m_pages);
    m_list->setObjectName(QStringLiteral("materials-list"));
    m_empty = new InventoryEmptyPage(QStringLiteral("materials"), QStringLiteral("category"),
        QStringLiteral("Нет материалов"), m_pages);
    connect(m_empty, &InventoryEmptyPage::refreshRequested, this,
        [this] { launchDetached(refresh(), QStringLiteral("materials refresh")); });
    // The stack starts on its first page, so the state page is the one on show until render()
    // picks another.
    m_pages->addWidget(m_state);
    m_pages->addWidget(m_list);
    m_pages->addWidget(m_empty);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_progress);
    m_reloadFailed = new ReloadFailureBanner(this);
    m_reloadFailed->setObjectName(QStringLiteral("materials-reload-failed"));
    connect(m_reloadFailed, &ReloadFailureBanner::retryRequested, this,
        [this] { launchDetached(refresh(), QStringLiteral("materials refresh")); });
    column->addWidget(m_reloadFailed);
    column->addWidget(m_pages, 1);

    // Observed last, because the listeners call render(), which uses the widgets created above.
    observe(this, m_container, materialsProvider,
        [this](const AsyncValue<MaterialsListResult> *previous,
            const AsyncValue<MaterialsListResult> &next) { onMaterialsChanged(previous, next); });
    // The organisation and the connection change only the wording of the empty page. A full
    // render() is still cheap, as m_shown keeps an unchanged list from being rebuilt.
    observe(
        this, m_container, tenantIdMissingProvider, [this](bool) { render(); }, false);
    observe(
        this, m_container, connectivityStatusProvider,
        [this](const AsyncValue<QList<LinkKind>> &) { render(); }, false);
}

MaterialsTab::~MaterialsTab() = default;

QCoro::Task<void> MaterialsTab::refresh()
{
    // The tab may be destroyed while the load is awaited. The guard is therefore held by a copy of
    // its shared pointer, and the tab is touched after the wait only through the QPointer.
    QPointer<MaterialsTab> self(this);
    const std::shared_ptr<RefreshGuard> guard = m_guard;
    ProviderContainer *container = &m_container;
    const qint64 token = guard->tryAcquire();
    // Set even without a token, so that the bar also runs while this call waits for a reload
    // started elsewhere.
    setRefreshing(true);
    try {
        // Without a token another reload is under way: wait for it instead of starting one.
        if (token != 0)
            container->invalidate(materialsPageProvider);
        // A failed load throws here; it is swallowed so that the token below is released on
        // failure as well.
        co_await container->read(materialsProvider.future());
    } catch (...) {
        // The tab shows the failure through the provider's value.
    }
    // Done whether or not the tab still exists, since the guard outlives it and would otherwise
    // refuse reloads until the token goes stale. If the token has already been replaced, release()
    // changes nothing.
    if (token != 0)
        guard->release(token);
    if (self && self->m_refreshing)
        self->setRefreshing(false);
}

void MaterialsTab::onMaterialsChanged(
    const AsyncValue<MaterialsListResult> *previous, const AsyncValue<MaterialsListResult> &next)
{
    // exception_ptr compares by identity, so an error that is merely carried over into the next
    // value is logged once, while a new failure is logged again.
    if (next.hasError() && (!previous || previous->error() != next.error()))
        qCCritical(lcInventoryScreen).noquote()
            << QStringLiteral("inventory: не удалось загрузить список материалов")
            << next.errorText();
    render();
}

void MaterialsTab::setRefreshing(bool refreshing)
{
    if (m_refreshing == refreshing)
        return;
    m_refreshing = refreshing;
    render();
}

void MaterialsTab::render()
{
    const AsyncValue<MaterialsListResult> value = m_container.read(materialsProvider);
    const ListLoadView view { m_pages, m_state, m_state, m_reloadFailed,
        QStringLiteral("Не удалось загрузить список материалов"), QString(),
        [this](const std::exception_ptr &error) {
            m_state->showError(QString(),
                failureNotice(QStringLiteral("Не удалось загрузить список материалов"), error,
                    QStringLiteral("Не удалось загрузить список материалов. "
                                   "Проверьте подключение и попробуйте ещё раз.")));
        } };
    // An error still held while a new load runs does not count as a failure, so a retry shows as
    // loading.
    const bool failed = !value.isLoading() && value.hasError();
    // The third argument is true only for a load with no earlier value to show; the last one tells
    // whether this tab has already shown a result.
    if (!listLoadReady(view, value.isLoading() && !value.hasValue(),
            failed ? value.error() : std::exception_ptr(), m_shown.has_value())) {
        // The thin bar belongs to a reload over content already shown; during the first load and
        // after a failure it stays hidden.
        m_progress->setVisible(m_refreshing && m_shown && !failed);
        return;
    }
    if (const MaterialsListResult *result = value.valueOrNull()) {
        if (result->items.isEmpty()) {
            m_progress->hide();
            // Remembering the empty list matters twice: the tab counts as having shown a result,
            // and the same cards coming back later differ from m_shown and are built again.
            m_shown = result->items;
            const EmptyExplanation explanation = materialsEmptyExplanation(
                m_container.read(tenantIdMissingProvider), isConnectivityOffline(m_container));
            m_empty->setText(explanation.text, explanation.muted);
            m_pages->setCurrentWidget(m_empty);
            return;
        }
        m_progress->setVisible(m_refreshing);
        // The page is switched before the comparison, because an unchanged list may have to come
        // back after the state page was on show.
        m_pages->setCurrentWidget(m_list);
        if (m_shown && *m_shown == result->items)
            return;
        m_shown = result->items;
        // The callback captures its own copy, since cards are built by index after this function
        // has returned and result points into the local value. QList shares its data, so the copy
        // is cheap.
        const QList<Json> documents = result->items;
        m_list->setContent(nullptr, int(documents.size()),
            [documents](int index) { return makeMaterialCard(documents[index]); });
        return;
    }
}

} // namespace lapidor
