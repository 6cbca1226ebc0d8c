#include "features/configurator/presentation/catalog_configurator_screen.h"

#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/async/shared_future.h"
#include "core/router/app_router.h"
#include "core/state/async_value.h"
#include "core/state/consumer.h"
#include "core/theme/material_icons.h"
#include "core/theme/shipped_fonts.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/content_width.h"
#include "core/widgets/form_leave_guard.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/page_header.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/staged_build.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "features/configurator/data/configurator_catalog_providers.h"
#include "features/configurator/domain/configurator_output.h"
#include "features/configurator/domain/fence_estimate.h"
#include "features/configurator/domain/monument_3d_config.h"
#include "features/configurator/domain/monument_pricing.h"
#include "features/configurator/domain/order_persons.h"
#include "features/configurator/domain/persons.h"
#include "features/configurator/domain/stela_contours.h"
#include "features/configurator/presentation/catalog_picker_sheet.h"
#include "features/configurator/presentation/configurator_model.h"
#include "features/configurator/presentation/drawing_export.h"
#include "features/configurator/presentation/engraving_block_view.h"
#include "features/configurator/presentation/fence_section_view.h"
#include "features/configurator/presentation/form_catalog_sheet.h"
#include "features/configurator/presentation/landscaping_section_view.h"
#include "features/configurator/presentation/monument_3d_actions.h"
#include "features/configurator/presentation/monument_section_view.h"
#include "features/configurator/presentation/order_persons_dialog.h"
#include "features/configurator/presentation/plot_card.h"
#include "features/configurator/presentation/preview_box.h"
#include "features/configurator/presentation/rates_card.h"
#include "features/configurator/presentation/stela_form_editor_screen.h"
#include "features/configurator/presentation/widgets/big_section.h"
#include "features/configurator/presentation/widgets/monument_3d_view.h"
#include "features/configurator/presentation/works_section_view.h"
#include "features/orders/domain/add_order_item_dto.h"
#include "features/orders/presentation/add_to_order_flow.h"

#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

Q_LOGGING_CATEGORY(lcConfiguratorHandOver, "lapidor.configurator.hand_over", QtWarningMsg)

namespace {

// A named coroutine rather than a lambda: the state pointer must live in the frame.
QCoro::Task<std::optional<QByteArray>> previewStill(QPointer<Monument3DViewState> state)
{
    if (!state)
        throw Monument3DStateError("3D view disposed");
    co_return co_await state->captureScreenshot();
}

} // namespace

CatalogConfiguratorScreen::CatalogConfiguratorScreen(ProviderContainer &container,
    AppRouter &router, std::optional<QString> preselectedItemId, const QString &pageKey,
    QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
    , m_model(new ConfiguratorModel(container, this))
    , m_leaveGuard(new FormLeaveGuard(
          this, router, pageKey, AppRouter::homeLocation, QStringLiteral("configurator")))
{
    setObjectName(QStringLiteral("configurator-screen"));
    // The engraving previews name the shipped faces. Loading them takes tens of milliseconds,
    // so it waits for the pause after home's first frame, or else for the first configurator,
    // rather than slowing every start.
    registerShippedFonts();
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    // Nothing of the design is stored: leaving a changed one asks first.
    m_leaveGuard->setUnsaved([this] { return m_model->designChanged(); });
    m_leaveGuard->setTitle([] { return QStringLiteral("Выйти из конструктора?"); });
    m_leaveGuard->setQuestion([] {
        return QStringLiteral("Памятник не сохраняется: выбранная модель, размеры, надписи и "
                              "цены будут потеряны.");
    });
    // The drawing, the view switch, full screen and AR join the bar with the 3D preview. A
    // page opened over another one goes back to it.
    auto *header = new PageHeader(QStringLiteral("Конструктор памятника"), router.canPop(), this);
    connect(header, &PageHeader::backRequested, m_leaveGuard, &FormLeaveGuard::leave);
    page->addWidget(header);
    m_studioToggle = iconButton(QStringLiteral("storefront"), QStringLiteral("Каталожный вид"),
        QStringLiteral("configurator-studio-view"), header);
    m_studioToggle->setCheckable(true);
    connect(m_studioToggle, &QToolButton::clicked, this, [this] {
        const bool next = !m_model->state().sections.studioView;
        m_model->update([next](ConfiguratorState &s) { s.sections.studioView = next; });
        if (Monument3DView *view = preview3d();
            view && view->state() && view->state()->studio() != next)
            view->state()->setStudio(next);
    });
    // Padded like the sections' column, so that the box lines up with the cards below it.
    auto *previewRow = new QWidget;
    auto *previewLayout = new QVBoxLayout(previewRow);
    previewLayout->setContentsMargins(16, 8, 16, 0);
    m_preview = new PreviewBox(container, previewRow);
    previewLayout->addWidget(m_preview);
    page->addWidget(contentColumn(previewRow, ContentWidth::Text, this));

    // The first frame shows the top of the monument section: the rest of it and the sections
    // below come on later turns, one at a time, their headers and totals standing meanwhile.
    m_build = new StagedBuild(this);
    auto *body = new QWidget;
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(16, 8, 16, 16);
    m_column->setSpacing(12);
    m_monumentBody = new MonumentSectionView(container, *m_model, m_build);
    m_monument = addSection(
        QStringLiteral("Памятник"), QStringLiteral("section-monument"), &SectionsState::monumentOn);
    m_monument->setBody(m_monumentBody);
    connect(m_monumentBody, &MonumentSectionView::pickModelRequested, this,
        [this] { launchDetached(pickModel(), QStringLiteral("pick a stela model")); });
    connect(m_monumentBody, &MonumentSectionView::formEditorRequested, this,
        [this] { launchDetached(openFormEditor(), QStringLiteral("open the stela form editor")); });
    connect(m_monumentBody, &MonumentSectionView::formCatalogRequested, this, [this] {
        launchDetached(openFormCatalog(), QStringLiteral("open the stela form catalogue"));
    });
    connect(m_monumentBody, &MonumentSectionView::personCountRequested, this, [this](int count) {
        launchDetached(changePersonCount(count), QStringLiteral("change the persons' count"));
    });
    // "Усопшие из заказа" of the engraving block fills the persons from an order.
    connect(m_monumentBody, &MonumentSectionView::personsFromOrderRequested, this, [this] {
        launchDetached(personsFromOrder(), QStringLiteral("take the persons from an order"));
    });
    m_fence = addSection(
        QStringLiteral("Ограда"), QStringLiteral("section-fence"), &SectionsState::fenceOn);
    m_landscaping = addSection(QStringLiteral("Благоустройство"),
        QStringLiteral("section-landscaping"), &SectionsState::landscapingOn);
    m_works = addSection(QStringLiteral("Монтаж и работы (авто)"), QStringLiteral("section-works"),
        &SectionsState::worksOn);
    m_column->addStretch(1);
    // Each body shows the design as it is when it comes (its constructor refreshes it).
    m_build->add([this] {
        m_fenceBody = new FenceSectionView(m_container, *m_model, m_fence);
        m_fence->setBody(m_fenceBody);
    });
    m_build->add(
        [this] { m_landscaping->setBody(new LandscapingSectionView(*m_model, m_landscaping)); });
    m_build->add([this] { m_works->setBody(new WorksSectionView(*m_model, m_works)); });
    m_build->add([this] {
        m_plot = new PlotCard(m_container, *m_model);
        m_column->insertWidget(m_column->count() - 1, m_plot);
        m_plot->show();
    });
    m_build->add([this] {
        m_rates = new RatesCard(*m_model);
        m_column->insertWidget(m_column->count() - 1, m_rates);
        m_rates->show();
    });
    connect(m_build, &StagedBuild::done, this, &CatalogConfiguratorScreen::built);
    page->addWidget(pageScrollArea(contentColumn(body, ContentWidth::Text),
                        QStringLiteral("configurator-scroll"), this),
        1);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("configurator-total-bar"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(16, 8, 16, 12);
    barLayout->setSpacing(16);
    auto *totals = new QVBoxLayout;
    totals->setSpacing(0);
    m_vatLine = new ThemedLabel(QString(), &ColorScheme::onSurfaceVariant, 12, bar);
    m_vatLine->setObjectName(QStringLiteral("configurator-vat"));
    totals->addWidget(m_vatLine);
    m_total = new ThemedLabel(QString(), &ColorScheme::onSurface, 22, bar, QFont::Bold);
    m_total->setObjectName(QStringLiteral("configurator-total"));
    totals->addWidget(m_total);
    barLayout->addLayout(totals);
    m_toOrder = new BusyButton(bar);
    m_toOrder->setObjectName(QStringLiteral("configurator-to-order"));
    m_toOrder->setLabel(QStringLiteral("В заказ"));
    m_toOrder->setIconSize(QSize(18, 18));
    m_toOrder->setCursor(Qt::PointingHandCursor);
    connect(m_toOrder, &QPushButton::clicked, this,
        [this] { launchDetached(addToOrder(), QStringLiteral("hand the design to an order")); });
    barLayout->addWidget(m_toOrder, 1);
    page->addWidget(bar);

    // The bar's actions in order: the drawing, the view toggle, full screen and AR. The
    // drawing's still picture comes from the 3D preview; without one it is not ready.
    installDrawingAction(this, container, m_model, [this]() -> DrawingScreenshot {
        Monument3DView *view = preview3d();
        QPointer<Monument3DViewState> state = view ? view->state() : nullptr;
        if (!state)
            return {};
        return [state] { return previewStill(state); };
    });
    header->addAction(m_studioToggle);
    connect(m_model, &ConfiguratorModel::changed, this, [this] { refresh(); });
    installMonument3DActions(*this, container);
    // The catalogue's current values arrive together: the views are drawn once for all of them.
    const bool told = m_model->batch([this] { listenCatalogData(); });
    if (!told)
        refresh();
    if (preselectedItemId) {
        launchDetached(m_model->preselectModel(*preselectedItemId,
                           [container = &m_container]() -> QCoro::Task<QList<CatalogItem>> {
                               co_return co_await container->read(
                                   configuratorModelsProvider.future());
                           }),
            QStringLiteral("preselect a stela model"));
    }
}

CatalogConfiguratorScreen::~CatalogConfiguratorScreen() = default;

BigSection *CatalogConfiguratorScreen::addSection(
    const QString &title, const QString &name, bool SectionsState::*on)
{
    auto *section = new BigSection(title, m_column->parentWidget());
    section->setObjectName(name);
    connect(section, &BigSection::toggled, this, [this, on](bool value) {
        m_model->update([on, value](ConfiguratorState &s) { s.sections.*on = value; });
    });
    m_column->addWidget(section);
    return section;
}

void CatalogConfiguratorScreen::finishBuild()
{
    m_build->finish();
}

bool CatalogConfiguratorScreen::isBuilt() const
{
    return m_build->isDone();
}

void CatalogConfiguratorScreen::refreshSection(
    BigSection *section, bool on, double sectionTotal, const std::function<void()> &refreshBody)
{
    section->setOn(on);
    section->setTotalText(money(sectionTotal));
    // A body still to come shows the design as it is then.
    if (on && section->body())
        refreshBody();
}

void CatalogConfiguratorScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_preview->fitTo(window()->height());
}

QPushButton *CatalogConfiguratorScreen::toOrderButton() const
{
    return m_toOrder;
}

Monument3DView *CatalogConfiguratorScreen::preview3d() const
{
    return m_preview->view3d();
}

Monument3DConfig CatalogConfiguratorScreen::buildConfig() const
{
    return buildMonument3DConfig(m_model->state());
}

void CatalogConfiguratorScreen::listenCatalogData()
{
    // Later changes reach the design as they come; the current values are taken at once.
    ConfiguratorModel *model = m_model;
    observe(this, m_container, medallionPricesProvider,
        [model](const AsyncValue<MedallionPriceList> &v) { model->takeMedallionPrices(v); });
    observe(this, m_container, decorAssetsProvider,
        [model](const AsyncValue<QSet<QString>> &v) { model->takeDecorAssets(v); });
    observe(this, m_container, stelaContoursProvider,
        [model](const AsyncValue<QMap<QString, Json>> &v) { model->takeContours(v); });
    observe(this, m_container, stelaFormsProvider,
        [model](const AsyncValue<QMap<QString, Json>> &v) { model->takeStelaForms(v); });
    observe(this, m_container, blgWorksProvider,
        [model](const AsyncValue<BlgWorkList> &v) { model->takeBlgWorks(v); });
}

void CatalogConfiguratorScreen::refresh()
{
    const ConfiguratorState &s = m_model->state();
    if (s.sections.monumentOn)
        m_preview->showDesign(buildConfig());
    else
        m_preview->showHint();
    // A new view (the monument switched back on) starts in the normal view: it follows the
    // toggle as soon as it can take commands.
    if (Monument3DView *view = preview3d();
        view && view->state() && view->state()->studio() != s.sections.studioView)
        view->state()->setStudio(s.sections.studioView);
    m_studioToggle->setVisible(s.sections.monumentOn);
    m_studioToggle->setChecked(s.sections.studioView);
    const QString studioTip = s.sections.studioView ? QStringLiteral("Обычный вид (двор)")
                                                    : QStringLiteral("Каталожный вид");
    m_studioToggle->setToolTip(studioTip);
    m_studioToggle->setAccessibleName(studioTip);
    refreshSection(
        m_monument, s.sections.monumentOn, monumentTotal(s), [this] { m_monumentBody->refresh(); });
    refreshSection(m_fence, s.sections.fenceOn, fenceTotal(s), [this] { m_fenceBody->refresh(); });
    refreshSection(m_landscaping, s.sections.landscapingOn, landscapeTotal(s),
        [this] { static_cast<LandscapingSectionView *>(m_landscaping->body())->refresh(); });
    refreshSection(m_works, s.sections.worksOn, worksTotal(s),
        [this] { static_cast<WorksSectionView *>(m_works->body())->refresh(); });
    if (m_plot)
        m_plot->refresh();
    if (m_rates)
        m_rates->refresh();
    const double sum = total(s);
    m_vatLine->setText(totalVatCaption(sum));
    m_total->setText(money(sum));
    // The progress ring stands in for the icon and the label while a hand-over runs.
    m_toOrder->setIcon(
        s.output.addToOrderBusy ? QIcon() : materialIcon(QStringLiteral("add_shopping_cart"), 18));
    m_toOrder->setState(s.output.addToOrderBusy, sum > 0);
}

QCoro::Task<bool> CatalogConfiguratorScreen::confirmPersonReduce(int count)
{
    const std::optional<PersonReductionQuestion> question
        = personReductionQuestion(m_model->state(), count);
    if (!question)
        co_return true;
    co_return co_await confirmInWindow(this,
        ConfirmSpec {
            question->title, question->text, question->confirmLabel, question->cancelLabel });
}

QCoro::Task<void> CatalogConfiguratorScreen::changePersonCount(int count)
{
    QPointer<CatalogConfiguratorScreen> self(this);
    const int current = m_model->state().persons.personCount;
    if (count == current)
        co_return;
    if (count < current && !co_await confirmPersonReduce(count))
        co_return;
    if (!self)
        co_return;
    m_model->update([count](ConfiguratorState &s) { applyPersonCount(s, count); });
}

QCoro::Task<void> CatalogConfiguratorScreen::pickModel()
{
    QPointer<CatalogConfiguratorScreen> self(this);
    const std::optional<CatalogItem> item
        = co_await lapidor::pickModel(this, m_container, PickerKind::model,
            m_model->state().persons.personCount, [self](int count) -> QCoro::Task<bool> {
                if (!self)
                    co_return false;
                co_return co_await self->confirmPersonReduce(count);
            });
    if (self && item)
        m_model->applyPickedModel(*item);
}

QCoro::Task<void> CatalogConfiguratorScreen::openFormEditor()
{
    if (!m_model->state().model || m_model->state().model->images.isEmpty())
        co_return;
    const CatalogItem item = *m_model->state().model;
    // The editor may close because the screen goes: its model may then be gone before the
    // screen's pointer is.
    QPointer<CatalogConfiguratorScreen> self(this);
    QPointer<ConfiguratorModel> model(m_model);
    auto *editor = new StelaFormEditorScreen(m_container, item.code, item.images.first());
    openPageOver(this, editor);
    // The page deletes itself when it closes; its result is not needed. (Awaiting the signal
    // itself would never resume: the sender is already half gone when it emits it.)
    Completer<void> closed;
    connect(editor, &QObject::destroyed, [closed]() mutable { closed.complete(); });
    co_await closed.future();
    if (!self || !model)
        co_return;
    QMap<QString, Json> contours;
    try {
        // The editor invalidated the contours on a save or reset, so this value has the edit.
        contours = co_await m_container.read(stelaContoursProvider.future());
    } catch (...) {
        co_return; // the edit arrives with the next delivery of the contours
    }
    if (self && model)
        model->update([&](ConfiguratorState &s) { applyEditedContours(s, contours, item); });
}

QCoro::Task<void> CatalogConfiguratorScreen::openFormCatalog()
{
    QPointer<CatalogConfiguratorScreen> self(this);
    QPointer<ConfiguratorModel> model(m_model);
    const std::optional<Json> entry
        = co_await FormCatalogSheet::pick(this, stelaFormCatalog(m_model->state()));
    if (!entry || !self || !model)
        co_return;
    // A form without 3 usable points changes nothing.
    model->update([&](ConfiguratorState &s) { applyStelaForm(s, *entry); });
}

void CatalogConfiguratorScreen::showNotice(const QString &text)
{
    if (isVisible())
        SnackBar::show(window(), text, *m_container.read(clockProvider));
}

QCoro::Task<void> CatalogConfiguratorScreen::addToOrder()
{
    if (m_model->state().output.addToOrderBusy)
        co_return;
    QPointer<CatalogConfiguratorScreen> self(this);
    m_model->update([](ConfiguratorState &s) { s.output.addToOrderBusy = true; });
    try {
        co_await addToOrderImpl();
    } catch (...) {
        // The flow reports the failures of single lines itself; anything else ends the hand-over.
        qCWarning(lcConfiguratorHandOver)
            << "hand-over failed" << describeError(std::current_exception());
    }
    if (self)
        m_model->update([](ConfiguratorState &s) { s.output.addToOrderBusy = false; });
}

QCoro::Task<void> CatalogConfiguratorScreen::addToOrderImpl()
{
    QPointer<CatalogConfiguratorScreen> self(this);
    m_model->flushText();
    // The positions are taken in one go: changes made while the flow is open do not reach them.
    const HandOverPlan plan = planHandOver(
        m_model->state(), m_container.read(clockProvider)->now().toQDateTime().date());
    if (plan.engravingPriceError) {
        const bool flag = *plan.engravingPriceError;
        m_model->update([flag](ConfiguratorState &s) { s.engraving.engravingPriceError = flag; });
    }
    if (plan.refusal) {
        showNotice(*plan.refusal);
        co_return;
    }
    const AddToOrderResult result = co_await showAddToOrderFlow(this, m_container, plan.positions);
    if (self && result.order) {
        const QString number = result.order->orderNumber;
        m_model->update([number](ConfiguratorState &s) { s.output.lastOrderNumber = number; });
    }
}

QCoro::Task<void> CatalogConfiguratorScreen::personsFromOrder()
{
    QPointer<CatalogConfiguratorScreen> self(this);
    const std::optional<QList<PersonPrefill>> picked = co_await pickOrderPersons(this, m_container);
    if (!self || !picked || picked->isEmpty())
        co_return;
    const int count = std::clamp(int(picked->size()), 1, maxOrderPersons);
    if (count < m_model->state().persons.personCount && !co_await confirmPersonReduce(count))
        co_return;
    if (!self)
        co_return;
    const QList<PersonPrefill> persons = *picked;
    m_model->update(
        [count, persons](ConfiguratorState &s) { fillPersonsFromOrder(s, persons.mid(0, count)); });
}

} // namespace lapidor
