/*
 * Shows one catalogue service as a page and offers to edit or delete it. The constructor
 * subscribes to the provider for the service id, and showService turns each reported state into
 * loading, failure or a body newly built by buildBody inside the shared frame. The menu either
 * pushes the edit route or leads through a queued call to the confirmation dialog. Confirming
 * starts runDelete, a detached coroutine that may outlive the screen: it works on local copies,
 * closes the dialog, and then leaves the page or reports the failure.
 */
#include "features/services/presentation/service_detail_screen.h"

#include "core/async/detached.h"
#include "core/network/network_exception.h"
#include "core/network/path_encoding.h"
#include "core/offline/providers/time_limit.h"
#include "core/router/app_router.h"
#include "core/state/consumer.h"
#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/unit_labels.h"
#include "core/widgets/card.h"
#include "core/widgets/detail_page_frame.h"
#include "core/widgets/detail_parts.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/image_pager.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/muted_icon.h"
#include "core/widgets/network_image_view.h"
#include "core/widgets/pill.h"
#include "core/widgets/popup_menu.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/tone_icon.h"
#include "core/widgets/widget_helpers.h"
#include "features/catalog/presentation/catalog_cache_invalidation.h"
#include "features/services/data/service_providers.h"
#include "features/services/presentation/add_to_order_section.h"
#include "features/services/presentation/service_screen_texts.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace lapidor {

namespace {

constexpr int detailBodyMargin = 24;

// The 15 s is plain text and does not follow ServiceDetailScreen::deleteLimit, so the two have to
// be changed together.
const QString serviceDeleteTimeoutText = QStringLiteral(
    "Не удалось удалить услугу: превышено время ожидания (15 с). Проверьте соединение.");

// A null host is allowed: runDelete passes a QPointer that becomes null once the window has gone,
// and the notice is then dropped.
void showDetailNotice(QWidget *host, const QString &text, Clock &clock)
{
    if (!host)
        return;
    SnackBar::Options options;
    options.duration = std::chrono::seconds(4);
    SnackBar::show(host, text, clock, options);
}

// The deletion runs on after a time-out: it keeps the repository it works on.
QCoro::Task<void> deleteKeepingRepository(std::shared_ptr<ServiceRepository> repository, QString id)
{
    // The repository and id are parameters by value, so they live in this coroutine's frame until
    // the call has finished, even when deleteWithinLimit has returned before.
    co_await repository->deleteService(id);
}

// Turns a missed limit into an exception, so that runDelete handles it on the same path as a
// failed request.
QCoro::Task<void> deleteWithinLimit(
    std::shared_ptr<ServiceRepository> repository, std::shared_ptr<Clock> clock, QString id)
{
    const bool inTime = co_await awaitWithin(std::move(clock), ServiceDetailScreen::deleteLimit,
        deleteKeepingRepository(std::move(repository), id));
    if (!inTime)
        throw NetworkException(NetworkException::Kind::Timeout, serviceDeleteTimeoutText);
}

} // namespace

// ---- ServiceDetailScreen ----

ServiceDetailScreen::ServiceDetailScreen(
    ProviderContainer &container, AppRouter &router, QString serviceId, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
    , m_serviceId(std::move(serviceId))
    , m_frame(new DetailPageFrame(
          QStringLiteral("Детали услуги"), QStringLiteral("service-detail"), this))
{
    setObjectName(QStringLiteral("service-detail-screen"));
    connect(m_frame, &DetailPageFrame::backRequested, this, [this] { back(); });
    connect(m_frame, &DetailPageFrame::menuRequested, this, [this] { openMenu(); });
    // Invalidates the very provider observed below, so the new attempt comes back through
    // showService.
    connect(m_frame, &DetailPageFrame::retryRequested, this,
        [this] { m_container.invalidate(catalogServiceProvider(m_serviceId)); });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_frame);

    // The screen itself is the context of the subscription, and the id is fixed, so one
    // subscription serves for its whole life.
    observe(this, m_container, catalogServiceProvider(m_serviceId),
        [this](const AsyncValue<CatalogService> &value) { showService(value); });
}

ServiceDetailScreen::~ServiceDetailScreen() = default;

StateView *ServiceDetailScreen::stateView() const
{
    return m_frame->stateView();
}

QToolButton *ServiceDetailScreen::menuButton() const
{
    return m_frame->menuButton();
}

QWidget *ServiceDetailScreen::body() const
{
    return m_frame->body();
}

// Null before a body is shown and also for a service without images, which gets a NoImagesBlock
// instead. It is looked up on each call because buildBody makes a new pager for every value.
ImagePager *ServiceDetailScreen::gallery() const
{
    return body() ? body()->findChild<ImagePager *>() : nullptr;
}

// Null until a service has loaded, and looked up afresh for the same reason as the gallery.
AddToOrderSection *ServiceDetailScreen::addSection() const
{
    return body() ? body()->findChild<AddToOrderSection *>() : nullptr;
}

QString ServiceDetailScreen::priceDisplayText(const CatalogService &service)
{
    return servicePriceText(service);
}

// Used for both the chip and the information card, so the two show the same duration text.
QString ServiceDetailScreen::durationText(double hours)
{
    return displayDecimal(hours, 1) + QStringLiteral(" ч");
}

void ServiceDetailScreen::showService(const AsyncValue<CatalogService> &value)
{
    // A value counts only without an error beside it, so a failed reload replaces the page with
    // the failure. Loading comes last: a reload that still carries its former value keeps the
    // content on show.
    if (value.hasValue() && !value.hasError())
        buildBody(value.value());
    else if (value.hasError())
        m_frame->showError(serviceLoadFailureText(value.error()));
    else
        m_frame->showLoading();
}

// Builds the whole page anew from one service and hands it to the frame at the end. The sections
// appear in the order in which they are added here.
void ServiceDetailScreen::buildBody(const CatalogService &service)
{
    // Has no parent until showBody takes it; the widgets below are its descendants, so they form
    // one tree.
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (service.images.isEmpty()) {
        auto *none = new NoImagesBlock(QStringLiteral("handyman"), body);
        none->setObjectName(QStringLiteral("service-no-images"));
        column->addWidget(none);
    } else {
        auto *gallery = new ImagePager(
            m_container, service.images, QStringLiteral("Фотографии услуги"), body);
        gallery->setObjectName(QStringLiteral("service-gallery"));
        column->addWidget(gallery);
    }

    auto *content = new QWidget(body);
    auto *sections = new QVBoxLayout(content);
    sections->setContentsMargins(
        detailBodyMargin, detailBodyMargin, detailBodyMargin, detailBodyMargin);
    sections->setSpacing(12);

    auto *name = new ThemedLabel(service.name, &ColorScheme::onSurface, 24, content, QFont::Bold);
    name->setObjectName(QStringLiteral("service-detail-name"));
    // The name is catalogue data: plain text shows something like "<b>" as typed, where QLabel's
    // automatic detection could render it as markup. The code and description are treated the same
    // way.
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    sections->addWidget(name);
    auto *code = new ThemedLabel(
        QStringLiteral("Код: ") + service.code, &ColorScheme::onSurfaceVariant, 14, content);
    code->setTextFormat(Qt::PlainText);
    sections->addWidget(code);
    auto *price = new ThemedLabel(
        priceDisplayText(service), &ColorScheme::primary, 28, content, QFont::Bold);
    price->setObjectName(QStringLiteral("service-detail-price"));
    sections->addWidget(price);

    // A category or price type not recognised by name still gets its chip with a label, only
    // without an icon.
    const bool knownCategory = serviceCategoryFromName(service.category).has_value();
    const bool knownPriceType = priceTypeFromName(service.priceType).has_value();
    QList<QWidget *> chips {
        detailChip(knownCategory ? serviceCategoryIcon(service.category) : QString(),
            serviceCategoryLabelOf(service.category), content),
        detailChip(knownPriceType ? QStringLiteral("payments") : QString(),
            priceTypeLabelOf(service.priceType), content),
    };
    // Tests whether a duration is present, not its size, so a stored 0 is shown too. The card
    // further down follows the same rule.
    if (service.duration)
        chips.append(
            detailChip(QStringLiteral("schedule"), durationText(*service.duration), content));
    auto *chipsRow = detailChipRow(chips, content);
    chipsRow->setObjectName(QStringLiteral("service-detail-chips"));
    sections->addWidget(chipsRow);

    const QString infoName = QStringLiteral("service-info-");
    sections->addWidget(detailInfoCard(QStringLiteral("category"), QStringLiteral("Категория"),
        serviceCategoryLabelOf(service.category), infoName, content));
    sections->addWidget(detailInfoCard(QStringLiteral("payments"), QStringLiteral("Тип цены"),
        priceTypeLabelOf(service.priceType), infoName, content));
    if (service.duration) {
        sections->addWidget(detailInfoCard(QStringLiteral("timer"), QStringLiteral("Длительность"),
            durationText(*service.duration), infoName, content));
    }

    // Adds a heading with a row of chips, or nothing at all for an empty list, so no bare heading
    // appears. Capturing by reference is fine because the lambda is called only within buildBody.
    const auto listSection
        = [&](const QString &title, const QStringList &entries, const QString &objectName) {
              if (entries.isEmpty())
                  return;
              auto *section = new QWidget(content);
              section->setObjectName(objectName);
              auto *sectionColumn = new QVBoxLayout(section);
              sectionColumn->setContentsMargins(0, 8, 0, 0);
              sectionColumn->setSpacing(8);
              sectionColumn->addWidget(detailHeading(title, section));
              QList<QWidget *> entryChips;
              for (const QString &entry : entries)
                  entryChips.append(detailChip(QString(), entry, section));
              sectionColumn->addWidget(detailChipRow(entryChips, section));
              sections->addWidget(section);
          };
    listSection(QStringLiteral("Связанные группы товаров"), service.linkedProductGroups,
        QStringLiteral("service-detail-groups"));
    // Both an absent and an empty description leave the section out; one made only of blanks still
    // gets it.
    if (service.description && !service.description->isEmpty()) {
        auto *section = new QWidget(content);
        section->setObjectName(QStringLiteral("service-detail-description"));
        auto *sectionColumn = new QVBoxLayout(section);
        sectionColumn->setContentsMargins(0, 8, 0, 0);
        sectionColumn->setSpacing(8);
        sectionColumn->addWidget(detailHeading(QStringLiteral("Описание"), section));
        auto *text = new ThemedLabel(*service.description, &ColorScheme::onSurface, 14, section);
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        sectionColumn->addWidget(text);
        sections->addWidget(section);
    }
    listSection(QStringLiteral("Теги"), service.tags, QStringLiteral("service-detail-tags"));

    auto *status = new QWidget(content);
    status->setObjectName(QStringLiteral("service-detail-status"));
    auto *statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(0, 8, 0, 0);
    statusRow->setSpacing(8);
    // A copy for the colour function below, which must not depend on the service reference after
    // buildBody has returned.
    const bool active = service.active;
    auto *mark = new ToneIcon(
        active ? QStringLiteral("check_circle") : QStringLiteral("cancel"), 20,
        [active] { return active ? kit::positiveColor() : kit::colors().error; }, status);
    statusRow->addWidget(mark);
    statusRow->addWidget(
        new ThemedLabel(service.active ? QStringLiteral("Активна") : QStringLiteral("Неактивна"),
            &ColorScheme::onSurface, 14, status));
    statusRow->addStretch(1);
    sections->addWidget(status);

    sections->addSpacing(8);
    sections->addWidget(new AddToOrderSection(m_container, service, content));
    column->addWidget(content);
    // Takes up spare height below the content, so a short page stays at the top and its sections
    // are not spread apart.
    column->addStretch(1);

    m_frame->showBody(body);
}

// Without an earlier page to return to, as when the screen was the first one opened, it goes to
// the service list instead.
void ServiceDetailScreen::back()
{
    if (m_router.canPop())
        m_router.pop();
    else
        m_router.go(QStringLiteral("/services"));
}

void ServiceDetailScreen::openMenu()
{
    PopupMenu *menu = PopupMenu::open(m_frame->menuButton(),
        { PopupMenuEntry {
              QStringLiteral("edit"), QStringLiteral("Редактировать"), QStringLiteral("edit") },
            PopupMenuEntry { QStringLiteral("delete"), QStringLiteral("Удалить"),
                QStringLiteral("delete"), true } },
        QStringLiteral("service-detail-actions"));
    // The values compared here are the ones given to the entries above; a new entry needs a branch
    // of its own. With the screen as context, the connection ends when the screen is destroyed.
    connect(menu, &PopupMenu::chosen, this, [this](const QString &value) {
        if (value == QLatin1String("edit")) {
            // Encoding keeps the id within one path segment: an id such as "a/b" would otherwise
            // add a segment and miss the edit route.
            m_router.push(QStringLiteral("/services/") + encodePathSegment(m_serviceId)
                + QStringLiteral("/edit"));
        } else if (value == QLatin1String("delete")) {
            showDeleteDialog();
        }
    });
}

void ServiceDetailScreen::showDeleteDialog()
{
    // After the menu has closed; nothing when the card has gone by then.
    QMetaObject::invokeMethod(
        this, [this] { openDeleteDialog(); }, Qt::QueuedConnection);
}

void ServiceDetailScreen::openDeleteDialog()
{
    auto *dialog = new InWindowDialog(this);
    dialog->setObjectName(QStringLiteral("service-delete-dialog"));
    dialog->setTitle(QStringLiteral("Удалить услугу?"));
    dialog->setText(
        QStringLiteral("Услуга будет деактивирована и не будет отображаться в каталоге."));
    dialog->setClosesOnScrimClick(false);
    dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel);
    dialog->addAction(QStringLiteral("Удалить"), InWindowDialog::ActionRole::Destructive)
        ->setObjectName(QStringLiteral("service-delete-confirm"));
    // Keeps the dialog open while the deletion runs; runDelete closes it when the outcome is
    // known.
    dialog->setCloseOnConfirm(false);
    // A QPointer and not the bare pointer, because runDelete carries it across its suspension,
    // during which the dialog may be destroyed.
    const QPointer<InWindowDialog> guard(dialog);
    connect(dialog, &InWindowDialog::confirmRequested, this, [this, guard] {
        // Busy disables both buttons and is never cleared: one dialog, one deletion.
        if (!guard || guard->isBusy())
            return;
        guard->setBusy(true);
        launchDetached(runDelete(guard), QStringLiteral("delete service"));
    });
    dialog->open();
}

// Carries out the confirmed deletion. Everything needed later is copied into locals first, since
// the screen may be destroyed while the request is awaited and its members must not be touched
// then. The container and router are references to objects the screen does not own, and both have
// to outlive this coroutine.
QCoro::Task<void> ServiceDetailScreen::runDelete(QPointer<InWindowDialog> dialog)
{
    const QPointer<ServiceDetailScreen> self(this);
    ProviderContainer &container = m_container;
    AppRouter &router = m_router;
    const QString id = m_serviceId;
    // The window, not the screen, carries the notice, so it can still be shown after the screen
    // has been left.
    const QPointer<QWidget> host = window();
    // The shared pointer keeps the clock alive for the notices at the end.
    const std::shared_ptr<Clock> clock = container.read(clockProvider);
    std::exception_ptr failure;
    try {
        co_await deleteWithinLimit(container.read(serviceRepositoryProvider), clock, id);
        // Reached only when the deletion returned without an exception. It uses the locals, so the
        // caches are refreshed even if the screen has gone in the meantime.
        invalidateCatalogItemCaches(container, id);
    } catch (...) {
        // Kept for later, so that success and failure share the same closing of the dialog below.
        // It also catches the time-out thrown by deleteWithinLimit.
        failure = std::current_exception();
    }
    // With the dialog gone, neither navigation nor a notice follows; the caches have been dealt
    // with by then.
    if (!dialog)
        co_return;
    dialog->setBusy(false);
    // Passes true for a completed deletion and false for a failed one.
    dialog->done(!failure);
    // Without its screen there is no page to leave, and a pop would remove whichever page is now
    // on top.
    if (!self)
        co_return;
    // After a failure the screen stays where it is, with the service still shown, so the user can
    // try again from the menu.
    if (failure) {
        showDetailNotice(host, serviceDeleteFailureText(failure), *clock);
        co_return;
    }
    // From here on the navigation may destroy the screen, so only the local router, host and clock
    // are used.
    if (router.canPop())
        router.pop();
    else
        router.go(QStringLiteral("/services"));
    // Shown after the navigation, so it appears over the page the user has returned to.
    showDetailNotice(host, QStringLiteral("Услуга удалена"), *clock);
}

} // namespace lapidor
