/*
 * Shows the catalogue's bundles as a grid of cards with a search field, a refresh and a button for
 * a new bundle. The search text goes into bundleFiltersProvider and a refresh invalidates
 * catalogBundlesProvider; the answers come back through observe into showBundles. That method
 * picks one of three pages in the stack: the loading or error state, the empty page or the grid.
 * Once a list has been shown, m_shown marks later loads as reloads, during which the old content
 * stays and scrolling is locked.
 */
#include "features/bundles/presentation/bundle_list_screen.h"

#include "core/network/path_encoding.h"
#include "core/providers/locale_provider.h"
#include "core/router/app_router.h"
#include "core/state/consumer.h"
#include "core/widgets/content_width.h"
#include "core/widgets/debounced_search.h"
#include "core/widgets/list_load_state.h"
#include "core/widgets/muted_icon.h"
#include "core/widgets/page_header.h"
#include "core/widgets/paged_results.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/tile_grid.h"
#include "core/widgets/widget_helpers.h"
#include "features/bundles/data/bundle_providers.h"
#include "features/bundles/presentation/bundle_card.h"
#include "features/bundles/presentation/bundle_screen_providers.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// The margin and height both place the add button and set the free room under the grid, so the two
// stay in step when a value changes.
constexpr int fabMargin = 16;
constexpr int fabHeight = 56;
constexpr int gridMargin = 16;

} // namespace

// ---- BundleListScreen ----

BundleListScreen::BundleListScreen(ProviderContainer &container, AppRouter &router, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
    , m_clock(container.read(clockProvider))
    , m_s(*container.read(sProvider))
    , m_texts(BundleListTexts::of(m_s))
    , m_body(new QStackedWidget(this))
    , m_state(new StateView(m_body))
    , m_reloadFailed(new ReloadFailureBanner(this))
    , m_empty(new QWidget(m_body))
    , m_scroll(new QScrollArea(m_body))
    , m_grid(new TileGrid(
          [this](int) { return columnsFor(m_scroll->width()); }, cardSpacing, cardAspectRatio))
{
    m_grid->setObjectName(QStringLiteral("bundle-grid"));
    setObjectName(QStringLiteral("bundle-list-screen"));

    auto *header = new PageHeader(m_texts.title, false, this);
    auto *refreshButton = iconButton(
        QStringLiteral("refresh"), m_texts.refresh, QStringLiteral("bundle-list-refresh"), header);
    header->addAction(refreshButton);
    connect(refreshButton, &QToolButton::clicked, this, [this] { refresh(); });

    auto *top = new QWidget(this);
    auto *topColumn = new QVBoxLayout(top);
    topColumn->setContentsMargins(16, 4, 16, 4);
    // Not trimmed: a text of spaces is a search.
    m_searchBox = new DebouncedSearch(
        m_texts.searchHint, m_texts.clearSearch, QStringLiteral("bundle-search"), m_clock,
        searchDelay,
        [this](const QString &text) {
            // An empty field becomes none, so a cleared search and no search are the same filter
            // state.
            m_container.read(bundleFiltersProvider.notifier())
                ->setSearch(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
        },
        top);
    m_search = m_searchBox->field();
    topColumn->addWidget(m_search);
    // Only the user's edits wait for quiet: clearing applies at once.

    m_state->setObjectName(QStringLiteral("bundle-list-state"));
    m_state->retryButton()->setText(m_texts.retry);
    connect(m_state, &StateView::retryRequested, this, [this] { refresh(); });
    m_body->addWidget(m_state);

    // Nothing to show: with a search, a way back to everything; without, a way to the first.
    m_empty->setObjectName(QStringLiteral("bundle-list-empty"));
    // Both icons, and both buttons below, stand in one column; showEmpty makes one of each pair
    // visible.
    m_searchOffIcon = new MutedIcon(QStringLiteral("search_off"), 64, m_empty);
    m_boxIcon = new MutedIcon(QStringLiteral("inventory_2"), 64, m_empty);
    m_emptyTitle = new ThemedLabel(QString(), &ColorScheme::onSurface, 18, m_empty, QFont::Medium);
    m_emptyTitle->setObjectName(QStringLiteral("bundle-empty-title"));
    m_emptyTitle->setWordWrap(true);
    m_emptyText = new ThemedLabel(QString(), &ColorScheme::onSurfaceVariant, 14, m_empty);
    m_emptyText->setObjectName(QStringLiteral("bundle-empty-text"));
    m_emptyText->setWordWrap(true);
    for (ThemedLabel *label : { m_emptyTitle, m_emptyText })
        label->setAlignment(Qt::AlignCenter);
    m_emptyReset = iconTextButton(m_texts.resetFilters, QStringLiteral("filter_alt_off"),
        QStringLiteral("bundle-empty-reset"), QStringLiteral("outlined"), m_empty);
    m_emptyCreate = iconTextButton(m_texts.createFirst, QStringLiteral("add"),
        QStringLiteral("bundle-empty-create"), QStringLiteral("filled"), m_empty);
    // The texts wrap within a column of at most 440 px, centred.
    auto *texts = new QWidget(m_empty);
    texts->setMaximumWidth(440);
    texts->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *emptyColumn = new QVBoxLayout(texts);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    emptyColumn->setSpacing(12);
    emptyColumn->addWidget(m_searchOffIcon, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(m_boxIcon, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(m_emptyTitle);
    emptyColumn->addWidget(m_emptyText);
    emptyColumn->addWidget(m_emptyReset, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(m_emptyCreate, 0, Qt::AlignHCenter);
    auto *emptyRow = new QHBoxLayout;
    emptyRow->addStretch(1);
    emptyRow->addWidget(texts, 10);
    emptyRow->addStretch(1);
    auto *emptyOuter = new QVBoxLayout(m_empty);
    emptyOuter->setContentsMargins(24, 24, 24, 24);
    // One part of the spare height goes above and two below, so the text sits a little above the
    // middle: of 300 px, 100 are above and 200 below.
    emptyOuter->addStretch(1);
    emptyOuter->addLayout(emptyRow);
    emptyOuter->addStretch(2);
    connect(m_emptyReset, &QPushButton::clicked, this, [this] { m_searchBox->clear(); });
    connect(m_emptyCreate, &QPushButton::clicked, this, [this] { openCreate(); });
    m_body->addWidget(m_empty);

    m_scroll->setObjectName(QStringLiteral("bundle-list-scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *gridPage = new QWidget;
    auto *gridColumn = new QVBoxLayout(gridPage);
    // Room below the last row, clear of the add button.
    gridColumn->setContentsMargins(gridMargin, 8, gridMargin, floatingButtonRoom(fabHeight, fabMargin));
    // The grid was created without a parent. The page's layout gives it one, and the scroll area
    // takes over the page with setWidget.
    gridColumn->addWidget(m_grid);
    gridColumn->addStretch(1);
    m_scroll->setWidget(gridPage);
    // Wheel events reach the viewport and not the scroll area itself. Filters run in reverse order
    // of installation, so this one comes before the scroll area's own.
    m_scroll->viewport()->installEventFilter(this);
    m_body->addWidget(m_scroll);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    column->addWidget(contentColumn(top, ContentWidth::Text, this));
    m_reloadFailed->setObjectName(QStringLiteral("bundle-list-reload-failed"));
    connect(m_reloadFailed, &ReloadFailureBanner::retryRequested, this, [this] { refresh(); });
    column->addWidget(m_reloadFailed);
    column->addWidget(m_body, 1);

    // Not part of the column layout, so that it floats over the list. Its position is set at the
    // end of the constructor and again on each resize.
    m_fab = iconTextButton(m_texts.create, QStringLiteral("add"), QStringLiteral("bundle-list-add"),
        QStringLiteral("tonal"), this);
    m_fab->setIconSize(QSize(24, 24));
    m_fab->setMinimumHeight(fabHeight);
    connect(m_fab, &QPushButton::clicked, this, [this] { openCreate(); });

    // Pulling the list down, on the desktop.
    auto *refreshKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // F5 works only while the focus is inside this screen, so it doesn't refresh the list from
    // another page.
    refreshKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refreshKey, &QShortcut::activated, this, [this] { refresh(); });

    // A search survives leaving the list while the filters live.
    m_search->setText(m_container.read(bundleFiltersProvider).search.value_or(QString()));

    // Comes after the pages are built, because showBundles fills them and switches between them as
    // soon as a value arrives.
    observe(this, m_container, catalogBundlesProvider,
        [this](const AsyncValue<QList<CatalogBundle>> &value) { showBundles(value); });
    placeFloatingButton(m_fab, fabMargin);
}

BundleListScreen::~BundleListScreen() = default;

int BundleListScreen::columnsFor(int listWidth)
{
    // The limits are exclusive: 600 px still gives one column and 601 two, 900 gives two and 901
    // three.
    if (listWidth > 900)
        return 3;
    if (listWidth > 600)
        return 2;
    return 1;
}

QList<BundleCard *> BundleListScreen::cards() const
{
    QList<BundleCard *> cards;
    // The cast needs no check because showGrid fills the grid with BundleCard objects only and
    // showEmpty clears it. Another kind of tile would break it.
    for (QWidget *tile : m_grid->tiles())
        cards.append(static_cast<BundleCard *>(tile));
    return cards;
}

QString BundleListScreen::emptyTitle() const
{
    // The label keeps its last text after the grid returns, so it counts only while the empty page
    // is the current one.
    return m_body->currentWidget() == m_empty ? m_emptyTitle->text() : QString();
}

QAction *BundleListScreen::clearAction() const
{
    return m_searchBox->clearAction();
}

void BundleListScreen::refresh()
{
    // Touches no widget; the loading state and the new list arrive through the observer.
    m_container.invalidate(catalogBundlesProvider);
}

void BundleListScreen::openCreate()
{
    m_router.push(QStringLiteral("/bundles/create"));
}

void BundleListScreen::showBundles(const AsyncValue<QList<CatalogBundle>> &value)
{
    // The banner's title is the error prefix without its separator. The prefix must end in exactly
    // two such characters, or the title loses letters.
    QString title = m_texts.loadErrorPrefix;
    title.chop(2); // its ": "
    const ListLoadView view { m_body, m_state, m_state, m_reloadFailed, title, QString(),
        [this](const std::exception_ptr &error) {
            m_state->showError(m_texts.loadErrorPrefix + bundleFailureText(error));
        } };
    // A reload keeps the old cards on screen, still, until the answer is in.
    setScrollLocked(m_shown && value.isLoading());
    // A value that is loading can still carry the error of the load before, so an error counts
    // only once loading is over.
    const bool failed = !value.isLoading() && value.hasError();
    // False means there is no list to show yet, so the method stops before value.value() is read.
    if (!listLoadReady(
            view, value.isLoading(), failed ? value.error() : std::exception_ptr(), m_shown))
        return;
    // Set for an empty list too, so the empty page also stays in place during a reload. Nothing
    // here sets it back.
    m_shown = true;
    const QList<CatalogBundle> bundles = value.value();
    if (bundles.isEmpty()) {
        showEmpty();
        return;
    }
    showGrid(bundles);
}

void BundleListScreen::showGrid(const QList<CatalogBundle> &bundles)
{
    // Each answer builds all cards anew, so none keeps outdated data, and each new card needs its
    // own connection.
    QList<QWidget *> made;
    made.reserve(bundles.size());
    for (const CatalogBundle &bundle : bundles) {
        auto *card = new BundleCard(bundle, m_s);
        connect(card, &BundleCard::openRequested, this, [this](const QString &id) {
            // The id is one segment of the route. Unencoded, an id with a slash would be split
            // into two.
            m_router.push(QStringLiteral("/bundles/") + encodePathSegment(id));
        });
        made.append(card);
    }
    m_grid->setTiles(made);
    // Switched after the tiles are set, so the page never appears with the cards of the previous
    // list.
    m_body->setCurrentWidget(m_scroll);
}

void BundleListScreen::showEmpty()
{
    // A text of spaces counts as a search here as well, in line with the filter. The user is then
    // offered the reset and not the creation of a first bundle.
    const bool searching = !m_search->text().isEmpty();
    m_searchOffIcon->setVisible(searching);
    m_boxIcon->setVisible(!searching);
    m_emptyTitle->setText(searching ? m_texts.nothingFound : m_texts.noBundles);
    m_emptyText->setText(searching ? m_texts.nothingFoundHint : m_texts.noBundlesHint);
    m_emptyReset->setVisible(searching);
    m_emptyCreate->setVisible(!searching);
    // Drops the old cards, so cards() gives an empty list while this page is shown.
    m_grid->setTiles({});
    m_body->setCurrentWidget(m_empty);
}

void BundleListScreen::setScrollLocked(bool locked)
{
    m_scrollLocked = locked;
    // A disabled bar can't be dragged; the wheel is held back separately in eventFilter, which
    // reads m_scrollLocked.
    m_scroll->verticalScrollBar()->setEnabled(!locked);
}

bool BundleListScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true swallows the event. Only the wheel is stopped, so the old cards can still be
    // clicked during a reload.
    if (watched == m_scroll->viewport() && m_scrollLocked && event->type() == QEvent::Wheel)
        return true;
    return QWidget::eventFilter(watched, event);
}

void BundleListScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout moves the button, so without this it would stay at its old place when the window
    // changes size.
    placeFloatingButton(m_fab, fabMargin);
}

} // namespace lapidor
