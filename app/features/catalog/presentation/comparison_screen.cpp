/*
 * Shows the marked items as a table, or one state view for too few marks, loading and errors. Two
 * observers drive the page: showList reacts to the marked ids, showItems to the loaded items, and
 * both use m_shownFor to tell a refresh of the same list from a new one. The buttons only change
 * or invalidate providers; the page then follows through the observers.
 */
#include "features/catalog/presentation/comparison_screen.h"

#include "core/router/app_router.h"
#include "core/state/consumer.h"
#include "core/widgets/list_load_state.h"
#include "core/widgets/page_header.h"
#include "core/widgets/state_view.h"
#include "core/widgets/user_error_text.h"
#include "features/catalog/presentation/comparison_providers.h"
#include "features/catalog/presentation/comparison_table.h"

#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace lapidor {

// m_state is created inside m_pages, so m_pages has to stay declared before it in the class:
// members are initialised in the order of their declaration.
ComparisonScreen::ComparisonScreen(ProviderContainer &container, AppRouter &router, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
    , m_header(new PageHeader(QStringLiteral("Сравнение товаров"), true, this))
    , m_clear(new QPushButton(QStringLiteral("Очистить")))
    , m_pages(new QStackedWidget(this))
    , m_state(new StateView(m_pages))
    , m_reloadFailed(new ReloadFailureBanner(this))
{
    setObjectName(QStringLiteral("comparison-screen"));
    m_clear->setObjectName(QStringLiteral("comparison-clear"));
    m_clear->setProperty("variant", QStringLiteral("text"));
    m_header->addAction(m_clear);
    m_state->setObjectName(QStringLiteral("comparison-state"));
    m_pages->addWidget(m_state);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    m_reloadFailed->setObjectName(QStringLiteral("comparison-reload-failed"));
    m_reloadFailed->hide();
    column->addWidget(m_reloadFailed);
    column->addWidget(m_pages, 1);

    // With nothing to pop, as when the page is the first one opened, back leads to the catalogue.
    connect(m_header, &PageHeader::backRequested, this, [this] {
        if (m_router.canPop())
            m_router.pop();
        else
            m_router.go(QStringLiteral("/catalog"));
    });
    connect(m_clear, &QPushButton::clicked, this,
        [this] { m_container.read(comparisonProvider.notifier())->clear(); });
    // Only the loaded items are invalidated; the marked ids stay as they are.
    connect(m_state, &StateView::retryRequested, this,
        [this] { m_container.invalidate(comparisonItemsProvider); });
    connect(m_reloadFailed, &ReloadFailureBanner::retryRequested, this,
        [this] { m_container.invalidate(comparisonItemsProvider); });

    // Set up last, because the callbacks use the widgets made above.
    observe(this, m_container, comparisonProvider, [this](const QStringList &ids) { showList(ids); });
    observe(this, m_container, comparisonItemsProvider,
        [this](const AsyncValue<QList<CatalogItem>> &items) { showItems(items); });
}

ComparisonScreen::~ComparisonScreen() = default;

ComparisonTable *ComparisonScreen::table() const
{
    // m_table can still hold a table while the state view is in front, so the view decides, not
    // the pointer.
    return m_view == View::Table ? m_table.data() : nullptr;
}

void ComparisonScreen::showList(const QStringList &ids)
{
    m_clear->setEnabled(!ids.isEmpty());
    m_clear->setToolTip(ids.isEmpty() ? QStringLiteral("Нет позиций для очистки")
                                      : QStringLiteral("Очистить список сравнения"));
    if (ids.size() < 2) {
        // Forgetting the list makes it load visibly when it comes back: from A, B to A and back to
        // A, B, the page shows loading, not the old table.
        m_shownFor.reset();
        m_state->showEmpty(QStringLiteral("Выберите минимум 2 товара\nдля сравнения"),
            QStringLiteral("Выбрано: %1 из %2").arg(ids.size()).arg(ComparisonNotifier::maxItems),
            QStringLiteral("compare"));
        showState(View::FewerThanTwo);
        return;
    }
    // Another list: the items load anew (their provider hears of it after this call).
    if (m_shownFor != ids) {
        m_shownFor.reset();
        m_state->showLoading(QString());
        showState(View::Loading);
    }
}

void ComparisonScreen::showItems(const AsyncValue<QList<CatalogItem>> &items)
{
    // The loaded state does not carry its ids, so the current list is read here. Below two ids the
    // view set by showList stays.
    const QStringList ids = m_container.read(comparisonProvider);
    if (ids.size() < 2)
        return;
    if (items.isLoading()) {
        if (m_shownFor == ids && (m_view == View::Table || m_view == View::Error))
            return; // refreshed or retried: what is shown stays until the answer
        m_state->showLoading(QString());
        showState(View::Loading);
        return;
    }
    // A failed reload keeps the table of the same list.
    const bool shown = m_shownFor == ids && m_view == View::Table;
    // Assigned only after shown was computed, which needs the earlier value. From here on the
    // table or the error belongs to this list.
    m_shownFor = ids;
    const ListLoadView view { m_pages, m_state, m_state, m_reloadFailed,
        QStringLiteral("Не удалось загрузить сравнение"), QString(),
        [this](const std::exception_ptr &error) {
            // The view is set here because showState does not run on this path; a retry of the
            // same list then finds Error and leaves the message up while loading.
            m_state->showError(QStringLiteral("Ошибка: ") + userErrorText(error));
            m_view = View::Error;
        } };
    // items.value() is read only when the helper reports that there is a list to show.
    if (listLoadReady(view, false, items.hasError() ? items.error() : std::exception_ptr(), shown))
        showTable(items.value());
}

void ComparisonScreen::showState(View view)
{
    m_view = view;
    // The banner speaks of a failed reload behind a table, so it goes whenever a state view takes
    // over. Callers fill m_state before they call this.
    m_reloadFailed->hide();
    m_pages->setCurrentWidget(m_state);
}

void ComparisonScreen::showTable(const QList<CatalogItem> &items)
{
    m_view = View::Table;
    // Equal items keep the existing widget, and with it the scroll positions.
    if (m_table && m_table->items() == items) {
        m_pages->setCurrentWidget(m_table);
        return;
    }
    if (m_table) {
        // Its close button may be the sender of the change that got here.
        m_table->hide();
        // removeWidget takes the page out of the stack without deleting it, hence the deleteLater
        // that follows.
        m_pages->removeWidget(m_table);
        m_table->deleteLater();
    }
    m_table = new ComparisonTable(m_container, items, m_pages);
    ProviderContainer *container = &m_container;
    // The table only asks for the removal; the changed list then comes back through showList and
    // the provider.
    connect(m_table, &ComparisonTable::removeRequested, this, [container](const QString &id) {
        container->read(comparisonProvider.notifier())->removeItem(id);
    });
    m_pages->addWidget(m_table);
    m_pages->setCurrentWidget(m_table);
}

} // namespace lapidor
