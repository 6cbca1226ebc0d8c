/*
 * Runs an item's page as a stack of two pages: a plain frame for loading and failure, and a
 * scrolling body that is built once, when the first item arrives. The observed provider feeds
 * showItem, which stores the route's item, passes it to the variant selection and calls
 * refreshBody; changes of the selection or of the owner flag lead to refreshBody as well. That
 * method compares its inputs with the remembered ones and replaces only the blocks they affect.
 * Favourite and delete run as detached coroutines that can outlast the page, so they copy what
 * they need before waiting and check a QPointer afterwards.
 */
#include "features/catalog/presentation/catalog_detail_screen.h"

#include "core/async/detached.h"
#include "core/auth/auth_providers.h"
#include "core/network/path_encoding.h"
#include "core/router/app_router.h"
#include "core/state/consumer.h"
#include "core/widgets/content_width.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/page_header.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/user_error_text.h"
#include "features/catalog/data/catalog_repository_providers.h"
#include "features/catalog/domain/catalog_repository.h"
#include "features/catalog/presentation/catalog_cache_invalidation.h"
#include "features/catalog/presentation/catalog_detail_actions.h"
#include "features/catalog/presentation/catalog_detail_header.h"
#include "features/catalog/presentation/catalog_detail_sections.h"
#include "features/catalog/presentation/catalog_state_providers.h"
#include "features/catalog/presentation/catalog_variant_controls.h"
#include "features/catalog/presentation/catalog_variant_selection.h"
#include "features/catalog/presentation/image_zoom_overlay.h"
#include "features/catalog/presentation/similar_items_strip.h"
#include "features/catalog/presentation/variant_blocks.h"
#include "features/favorites/data/favorites_providers.h"
#include "features/favorites/presentation/favorite_toggle.h"

#include <QMetaObject>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace lapidor {

namespace {

constexpr int sideMargin = 20;

void showNotice(QWidget *host, const QString &text, Clock &clock, std::chrono::milliseconds duration)
{
    // The host is held by a QPointer while a request runs, so it can be null by now; the notice is
    // then dropped.
    if (!host)
        return;
    SnackBar::Options options;
    options.duration = duration;
    SnackBar::show(host, text, clock, options);
}

// Off the page at once, deleted once the signal that led here has returned (a retry button
// replaces its own block).
void dropLater(QWidget *widget)
{
    // Null on the first build, when there is no earlier block to replace.
    if (!widget)
        return;
    widget->hide();
    // Losing its parent also takes the widget out of the slot's layout, so the old block takes up
    // no room beside its replacement while it waits for deletion.
    widget->setParent(nullptr);
    widget->deleteLater();
}

} // namespace

CatalogDetailScreen::CatalogDetailScreen(
    ProviderContainer &container, AppRouter &router, QString itemId, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
    , m_itemId(std::move(itemId))
    , m_selection(new CatalogVariantSelection(container, m_itemId, this))
    , m_pages(new QStackedWidget(this))
    , m_frameBar(new PageHeader(QStringLiteral("Каталог"), true, this))
    , m_state(new StateView(this))
{
    setObjectName(QStringLiteral("catalog-detail-screen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Loading and failure: a plain bar over the state.
    auto *frame = new QWidget(m_pages);
    auto *frameColumn = new QVBoxLayout(frame);
    frameColumn->setContentsMargins(0, 0, 0, 0);
    frameColumn->setSpacing(0);
    // The bar and the state view were created as children of the screen; they move into the frame
    // so that the stack shows and hides them with it.
    m_frameBar->setParent(frame);
    m_frameBar->backButton()->setObjectName(QStringLiteral("detail-frame-back"));
    m_state->setParent(frame);
    frameColumn->addWidget(m_frameBar);
    frameColumn->addWidget(m_state, 1);
    // Added first, so the frame has index 0, which showItem relies on for loading and failure.
    m_pages->addWidget(frame);
    column->addWidget(m_pages);
    connect(m_frameBar, &PageHeader::backRequested, this, [this] { backToCatalog(); });
    // Only invalidates; what comes of the new load reaches the page through the observer below.
    connect(m_state, &StateView::retryRequested, this,
        [this] { m_container.invalidate(catalogItemProvider(m_itemId)); });

    connect(m_selection, &CatalogVariantSelection::changed, this, [this] { refreshBody(); });
    // The selection exists before the body does, so the header can still be null here.
    connect(m_selection, &CatalogVariantSelection::selectionApplied, this, [this] {
        if (m_header)
            m_header->showFirstPhoto();
    });

    // Comes after the stack, the state view and the selection are set up, because showItem uses
    // all three.
    observe(this, m_container, catalogItemProvider(m_itemId),
        [this](const AsyncValue<CatalogItem> &item) { showItem(item); });
    // The owner flag decides whether cost and margin are shown, so a change has to rebuild the
    // sections. Before the first item has loaded refreshBody returns at once.
    observe(this, m_container, isOwnerProvider, [this](const bool &) { refreshBody(); }, false);
}

CatalogDetailScreen::~CatalogDetailScreen() = default;

void CatalogDetailScreen::showItem(const AsyncValue<CatalogItem> &item)
{
    item.when(
        [this](const CatalogItem &loaded) {
            m_routeItem = loaded;
            // Later loads reuse the same body, so the scroll area and its connections are made
            // once. A reload passes through the frame page and then returns to this body.
            if (!m_scroll)
                buildBody();
            // Comes after m_routeItem and the body are in place: if the selection emits changed
            // from here, refreshBody already finds both.
            m_selection->setRouteItem(loaded);
            m_pages->setCurrentWidget(m_scroll);
            // Called directly too, so the page is right even if the selection reports no change. A
            // repeated call with equal inputs rebuilds neither the resolved area nor the strip.
            refreshBody();
        },
        [this](const std::exception_ptr &error) {
            m_state->showError(QStringLiteral("Ошибка загрузки: ") + userErrorText(error));
            m_pages->setCurrentIndex(0);
        },
        [this] {
            m_state->showLoading(QString());
            m_pages->setCurrentIndex(0);
        });
}

// Makes the lasting parts of the body and leaves two empty slots, which refreshBody fills and
// refills. Everything that uses m_header without a check must be connected from here on.
void CatalogDetailScreen::buildBody()
{
    m_scroll = new QScrollArea(m_pages);
    m_scroll->setObjectName(QStringLiteral("detail-scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // Starts without a parent; setWidget below gives it, wrapped by contentColumn, to the scroll
    // area.
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 32);
    column->setSpacing(0);
    m_header = new CatalogDetailHeader(m_container, m_scroll, body);
    column->addWidget(m_header);
    connect(m_header, &CatalogDetailHeader::backRequested, this, [this] { backToCatalog(); });
    connect(m_header, &CatalogDetailHeader::favoriteRequested, this, [this] { toggleFavorite(); });
    connect(m_header, &CatalogDetailHeader::editRequested, this, [this] {
        m_router.push(QStringLiteral("/catalog/") + encodePathSegment(m_itemId)
            + QStringLiteral("/edit"));
    });
    connect(m_header, &CatalogDetailHeader::deleteRequested, this, [this] { showDeleteDialog(); });
    connect(m_header, &CatalogDetailHeader::zoomRequested, this,
        [this](const QStringList &images, int index) { showImageZoom(images, index); });

    auto *sections = new QWidget(body);
    auto *sectionColumn = new QVBoxLayout(sections);
    sectionColumn->setContentsMargins(sideMargin, 16, sideMargin, 0);
    sectionColumn->setSpacing(0);
    m_variantControls = new CatalogVariantControls(*m_selection, sections);
    sectionColumn->addWidget(m_variantControls);
    // The slots are layouts with a fixed place in the column, so a rebuilt block lands where the
    // old one was.
    m_resolvedSlot = new QVBoxLayout;
    m_resolvedSlot->setContentsMargins(0, 0, 0, 0);
    sectionColumn->addLayout(m_resolvedSlot);
    m_similarSlot = new QVBoxLayout;
    m_similarSlot->setContentsMargins(0, 24, 0, 0);
    sectionColumn->addLayout(m_similarSlot);
    column->addWidget(sections);
    // Takes the spare height when the content is shorter than the window, so the sections stay at
    // the top instead of being spread out.
    column->addStretch(1);

    // A reading column on wide windows; the photos' height follows its width.
    m_scroll->setWidget(contentColumn(body, ContentWidth::Text));
    m_pages->addWidget(m_scroll);

    // Observed here and not in the constructor because the callback needs the header to exist.
    observe(this, m_container, isFavoriteProvider(m_itemId),
        [this](const AsyncValue<bool> &favorite) { m_header->setFavorite(favorite); });
}

void CatalogDetailScreen::refreshBody()
{
    // The selection or the owner flag can change before the first item has loaded.
    if (!m_routeItem || !m_header)
        return;
    const CatalogItem shown = m_selection->effectiveItem();
    const VariantResolution resolution = m_selection->resolution();
    const bool owner = m_container.read(isOwnerProvider);
    m_header->setItem(shown);

    // An unchanged area is kept, along with any state its widgets hold. The pointer test covers
    // the first build; after that a different resolution, item or owner flag is enough to rebuild.
    if (!m_resolvedArea || m_resolutionShown != resolution || m_shownFor != shown
        || m_ownerShown != owner) {
        dropLater(m_resolvedArea);
        m_resolutionShown = resolution;
        m_shownFor = shown;
        m_ownerShown = owner;
        auto *area = new QWidget;
        auto *areaColumn = new QVBoxLayout(area);
        areaColumn->setContentsMargins(0, 0, 0, 0);
        areaColumn->setSpacing(0);
        // Sections and actions exist only in the resolved case, so a variant that is pending or
        // failed shows no price and offers no action.
        switch (resolution) {
        case VariantResolution::Failed: {
            auto *block = new VariantLoadErrorBlock(area);
            // This retry goes to the selection, unlike the one in the frame, which reloads the
            // route's item.
            connect(block, &VariantLoadErrorBlock::retryRequested, m_selection,
                &CatalogVariantSelection::retry);
            areaColumn->addSpacing(16);
            areaColumn->addWidget(block);
            break;
        }
        case VariantResolution::Pending:
            areaColumn->addSpacing(20);
            areaColumn->addWidget(new VariantPendingPlaceholder(area));
            break;
        case VariantResolution::Resolved:
            areaColumn->addWidget(new CatalogDetailSections(m_container, shown, owner, area));
            areaColumn->addSpacing(24);
            areaColumn->addWidget(new CatalogDetailActions(m_container, m_router, shown, this, area));
            break;
        }
        m_resolvedSlot->addWidget(area);
        m_resolvedArea = area;
    }

    // The strip depends on group and id alone, so a new price leaves it standing. The line break
    // keeps the two parts apart: group "ab" with id "c" and group "a" with id "bc" would otherwise
    // both give "abc".
    const QString similarKey = shown.group + QLatin1Char('\n') + shown.id;
    if (!m_similar || similarKey != m_similarKey) {
        dropLater(m_similar);
        m_similarKey = similarKey;
        m_similar = new SimilarItemsStrip(m_container, shown);
        m_similarSlot->addWidget(m_similar);
    }
}

void CatalogDetailScreen::backToCatalog()
{
    if (m_router.canPop())
        m_router.pop();
    else
        m_router.go(QStringLiteral("/catalog"));
}

void CatalogDetailScreen::showImageZoom(const QStringList &images, int index)
{
    // The qualified name reaches the free function; the bare one would find this method again.
    if (!images.isEmpty())
        lapidor::showImageZoom(m_container, this, images, index);
}

void CatalogDetailScreen::toggleFavorite()
{
    // A chosen variant lends its name and first photo, but the id passed on is the route's, so the
    // favourite belongs to the same item whichever variant is shown.
    const CatalogItem shown = m_selection->effectiveItem();
    const std::optional<QString> image
        = shown.images.isEmpty() ? std::nullopt : std::optional<QString>(shown.images.first());
    launchDetached(runFavoriteToggle(m_itemId, image, shown.name), QStringLiteral("favourite toggle"));
}

// Takes its arguments by value: they have to live in the coroutine's frame, since toggleFavorite
// returns while the request is still running.
QCoro::Task<void> CatalogDetailScreen::runFavoriteToggle(
    QString itemId, std::optional<QString> image, QString name)
{
    QPointer<CatalogDetailScreen> self(this);
    // After the wait the members may be gone with the screen, so the container and the clock are
    // fetched first. The container is held by reference and must outlive the request.
    ProviderContainer &container = m_container;
    const std::shared_ptr<Clock> clock = container.read(clockProvider);
    const bool favorite = co_await lapidor::toggleFavorite(
        container, std::move(itemId), std::move(image), std::move(name), QPointer<QWidget>(window()));
    // Leaving the page meanwhile drops the notice, not the toggle.
    if (!self)
        co_return;
    showNotice(self->window(),
        favorite ? QStringLiteral("Добавлено в избранное") : QStringLiteral("Удалено из избранного"),
        *clock, std::chrono::seconds(1));
}

void CatalogDetailScreen::showDeleteDialog()
{
    // After the menu has closed.
    QMetaObject::invokeMethod(this, [this] { openDeleteDialog(); }, Qt::QueuedConnection);
}

void CatalogDetailScreen::openDeleteDialog()
{
    // Kept apart from the screen, because the notice about the deletion is shown after the page
    // has been popped.
    QPointer<QWidget> host = window();
    auto *dialog = new InWindowDialog(this);
    dialog->setObjectName(QStringLiteral("detail-delete-dialog"));
    dialog->setTitle(QStringLiteral("Удалить позицию?"));
    dialog->setText(
        QStringLiteral("Позиция будет деактивирована и не будет отображаться в каталоге."));
    dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel);
    dialog->addAction(QStringLiteral("Удалить"), InWindowDialog::ActionRole::Destructive)
        ->setObjectName(QStringLiteral("detail-delete-confirm"));
    // The dialog stays open and busy during the request; runDelete closes it.
    dialog->setCloseOnConfirm(false);
    QPointer<InWindowDialog> guard(dialog);
    connect(dialog, &InWindowDialog::confirmRequested, this, [this, guard, host] {
        // The busy flag disables both buttons: a second press starts nothing.
        if (!guard || guard->isBusy() || m_deleting)
            return;
        // The flag belongs to the screen, not to the dialog, so a newly opened dialog cannot start
        // a second deletion while one is running.
        m_deleting = true;
        guard->setBusy(true);
        launchDetached(runDelete(guard, host), QStringLiteral("delete catalogue item"));
    });
    dialog->open();
}

QCoro::Task<void> CatalogDetailScreen::runDelete(QPointer<InWindowDialog> dialog, QPointer<QWidget> host)
{
    QPointer<CatalogDetailScreen> self(this);
    ProviderContainer &container = m_container;
    AppRouter &router = m_router;
    const QString id = m_itemId;
    const std::shared_ptr<Clock> clock = container.read(clockProvider);
    std::exception_ptr failure;
    try {
        // The caches are invalidated only after the deletion went through, and even if the screen
        // has gone by then. An exception from either call counts as a failure.
        co_await container.read(catalogRepositoryProvider)->deleteItem(id);
        invalidateCatalogItemCaches(container, id);
    } catch (...) {
        // Kept for later, so that success and failure share the clean-up of flag and dialog.
        failure = std::current_exception();
    }
    if (self)
        self->m_deleting = false;
    if (dialog) {
        dialog->setBusy(false);
        dialog->reject();
    }
    // Reported even when the screen is gone, as long as its window still exists.
    if (failure) {
        showNotice(host, QStringLiteral("Ошибка: ") + userErrorText(failure), *clock,
            std::chrono::seconds(4));
        co_return;
    }
    // If the user has already left, a pop would take away whichever page is on top now.
    if (!self)
        co_return;
    // The pop may destroy this screen, so only locals are used from here on.
    router.pop();
    showNotice(host, QStringLiteral("Позиция удалена"), *clock, std::chrono::seconds(4));
}

} // namespace lapidor
