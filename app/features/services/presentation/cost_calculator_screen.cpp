/*
 * Builds the calculator page and keeps it in step with one shared CalculatorState. User actions do
 * not touch the widgets' data: they go to the notifier of calculatorProvider, and the resulting
 * state comes back through apply, which refreshes the product, warning, breakdown and buttons
 * together. After the event loop first turns, afterFirstFrame adds the reverse flow, in which
 * loaded services and the chosen product's catalogue item are synced into the same state. The
 * product picker and the order flow are coroutines that may outlast the screen, so they copy what
 * they need into locals before suspending.
 */
#include "features/services/presentation/cost_calculator_screen.h"

#include "core/async/detached.h"
#include "core/network/backend_api_exception.h"
#include "core/platform/clipboard_service_provider.h"
#include "core/providers/locale_provider.h"
#include "core/state/consumer.h"
#include "core/theme/material_icons.h"
#include "core/widgets/banner.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/content_width.h"
#include "core/widgets/page_header.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/themed_label.h"
#include "features/catalog/presentation/catalog_state_providers.h"
#include "features/orders/presentation/add_to_order_flow.h"
#include "features/services/presentation/calculator_product_section.h"
#include "features/services/presentation/calculator_providers.h"
#include "features/services/presentation/calculator_services_section.h"
#include "features/services/presentation/price_breakdown_widget.h"
#include "features/services/presentation/product_picker_sheet.h"
#include "features/services/presentation/service_screen_texts.h"
#include "l10n/s.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

// The order of the checks decides which text wins. With a product priced 0 and a service costing
// 50, the total is positive but the product text is returned; with no product and one service
// priced 0, the product check is skipped and the total text is returned.
std::optional<QString> calculatorPriceWarning(const CalculatorState &state)
{
    if (!state.hasContent())
        return std::nullopt;
    // The negated comparison covers zero and negative prices, and also a NaN, which a plain "<= 0"
    // would let through.
    if (state.selectedProduct && !(state.productPrice() > 0))
        return QStringLiteral(
            "Цена товара не задана — уточните у менеджера. Итог считается без стоимости товара.");
    if (!(state.totalPrice() > 0))
        return QStringLiteral("Итоговая стоимость равна 0. Проверьте цены выбранных позиций.");
    return std::nullopt;
}

// Product and services are optional parts, while the title and total are written in every case. A
// service priced 20 with quantity 3 gets a line ending in the formatted 60. The total is taken
// from the state rather than added up here, so it agrees with the one given to the breakdown.
QString calculatorCopyText(const CalculatorState &state)
{
    QString text = QStringLiteral("=== Расчёт стоимости ===\n\n");
    if (state.selectedProduct)
        text += QStringLiteral("Товар: ") + state.selectedProduct->name + QStringLiteral(" — ")
            + PriceBreakdownWidget::formatPrice(state.productPrice()) + QLatin1Char('\n');
    if (!state.selectedServices.isEmpty()) {
        // The leading line break leaves a blank line after the product line.
        text += QStringLiteral("\nУслуги:\n");
        for (const SelectedService &entry : state.selectedServices)
            text += QStringLiteral("  ")
                + PriceBreakdownWidget::lineLabel(entry.service.name, entry.quantity)
                + QStringLiteral(" — ")
                + PriceBreakdownWidget::formatPrice(entry.service.price * entry.quantity)
                + QLatin1Char('\n');
    }
    text += QStringLiteral("\nИТОГО: ") + PriceBreakdownWidget::formatPrice(state.totalPrice())
        + QLatin1Char('\n');
    return text;
}

namespace {

ThemedLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = new ThemedLabel(text, &ColorScheme::onSurface, 16, parent, QFont::Medium);
    label->setContentsMargins(0, 8, 0, 0);
    return label;
}

} // namespace

// Widgets are created before observe is called, because apply uses nearly all of them. Service
// choices need no connection here: the screen learns of them through calculatorProvider.
CostCalculatorScreen::CostCalculatorScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_texts(*container.read(sProvider))
{
    setObjectName(QStringLiteral("calculator-screen"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto *header = new PageHeader(QStringLiteral("Калькулятор стоимости"), false, this);
    m_reset = new QToolButton(header);
    m_reset->setObjectName(QStringLiteral("calculator-reset"));
    m_reset->setIcon(materialIcon(QStringLiteral("refresh"), 24));
    m_reset->setToolTip(QStringLiteral("Сбросить"));
    m_reset->setAccessibleName(QStringLiteral("Сбросить"));
    header->addAction(m_reset);
    page->addWidget(header);

    // Made without a parent, since it is handed over to the scroll area below, which takes
    // ownership of the widget set on it.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 24);
    column->setSpacing(12);
    column->addWidget(
        heading(m_texts.pick(QStringLiteral("Выберите товар"), QStringLiteral("Выберите товар"),
                    QStringLiteral("Select product")),
            content));
    m_product = new ProductSelectionSection(container, content);
    column->addWidget(m_product);
    column->addWidget(
        heading(m_texts.pick(QStringLiteral("Дополнительные услуги"),
                    QStringLiteral("Extra diensten"), QStringLiteral("Additional services")),
            content));
    m_services = new ServicesSection(container, content);
    column->addWidget(m_services);
    column->addWidget(heading(QStringLiteral("Итого"), content));
    m_warning = new Banner(QString(), Banner::Tone::Warning, content);
    m_warning->setObjectName(QStringLiteral("price-warning"));
    m_warning->setIconName(QStringLiteral("warning_amber"));
    column->addWidget(m_warning);
    m_breakdown = new PriceBreakdownWidget(m_texts, content);
    column->addWidget(m_breakdown);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(12);
    m_copy = new QPushButton(materialIcon(QStringLiteral("content_copy"), 18),
        QStringLiteral("Скопировать расчёт"), content);
    m_copy->setObjectName(QStringLiteral("calculator-copy"));
    m_copy->setProperty("variant", QStringLiteral("outlined"));
    m_addToOrder = new BusyButton(content);
    m_addToOrder->setObjectName(QStringLiteral("calculator-add-to-order"));
    m_addToOrder->setLabel(QStringLiteral("Добавить в заказ"));
    m_addToOrder->setIcon(materialIcon(QStringLiteral("add_shopping_cart"), 18));
    actions->addWidget(m_copy, 1);
    actions->addWidget(m_addToOrder, 1);
    column->addLayout(actions);
    // Takes up the spare height when the content is shorter than the view, so the sections stay
    // together at the top.
    column->addStretch(1);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("calculator-scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content follow the width of the view; with the horizontal bar off, a wider content
    // could not be reached by that bar.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(contentColumn(content, ContentWidth::Text));
    page->addWidget(m_scroll, 1);

    connect(m_reset, &QToolButton::clicked, this,
        [this] { m_container.read(calculatorProvider.notifier())->reset(); });
    connect(m_product, &ProductSelectionSection::pickRequested, this,
        [this] { launchDetached(pickProduct(), QStringLiteral("calculator product picker")); });
    connect(m_product, &ProductSelectionSection::removeRequested, this,
        [this] { m_container.read(calculatorProvider.notifier())->clearProduct(); });
    connect(m_copy, &QPushButton::clicked, this, &CostCalculatorScreen::copyCalculation);
    connect(m_addToOrder, &QPushButton::clicked, this,
        [this] { launchDetached(addToOrder(), QStringLiteral("calculator to order")); });

    observe(this, container, calculatorProvider,
        [this](const CalculatorState &state) { apply(state); });
    QPointer<CostCalculatorScreen> self(this);
    // A zero timer runs once control is back in the event loop, so the catalogue subscriptions are
    // not set up inside the constructor.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->afterFirstFrame();
    });
}

CostCalculatorScreen::~CostCalculatorScreen() = default;

// Order matters here. The flag goes up first so that a state change caused by the next steps
// already reaches followProduct through apply. The stale check comes before the subscriptions, so
// an outdated calculation is dropped rather than reconciled.
void CostCalculatorScreen::afterFirstFrame()
{
    m_started = true;
    auto notifier = m_container.read(calculatorProvider.notifier());
    notifier->clearIfStale();
    // Fresh catalogue data from now on, the values held already first.
    observe(this, m_container, calculatorServicesProvider,
        [this](const AsyncValue<QList<CatalogService>> &value) {
            // While there is no value, as during a first load, the calculation is left as it is.
            if (const QList<CatalogService> *services = value.valueOrNull())
                m_container.read(calculatorProvider.notifier())->syncWithServices(*services);
        });
    const CalculatorState &state = notifier->state();
    // Covers a product chosen before this point, for which apply skipped the subscription. If
    // apply has followed it meanwhile, the id matches and the call does nothing.
    followProduct(
        state.selectedProduct ? std::optional<QString>(state.selectedProduct->id) : std::nullopt);
}

// Keeps at most one product subscription. Going from product A to B deletes A's watch and makes
// one for B; going from A to none only deletes it.
void CostCalculatorScreen::followProduct(const std::optional<QString> &productId)
{
    if (productId == m_followedProduct)
        return;
    // Stored before observe, because syncWithProduct may change the state and lead back here
    // through apply; the equal id then ends the call instead of subscribing again.
    m_followedProduct = productId;
    delete m_productWatch;
    if (!productId)
        return;
    // The subscription is tied to this object rather than to the screen, so deleting it ends that
    // one alone. As a child of the screen it also goes when the screen does.
    m_productWatch = new QObject(this);
    observe(m_productWatch, m_container, catalogItemProvider(*productId),
        [this](const AsyncValue<CatalogItem> &value) {
            if (const CatalogItem *item = value.valueOrNull())
                m_container.read(calculatorProvider.notifier())->syncWithProduct(*item);
        });
}

// Redraws everything from the given state, so it can run any number of times. m_hasContent is kept
// as a field because updateActions also runs from addToOrder, where no state is passed.
void CostCalculatorScreen::apply(const CalculatorState &state)
{
    m_hasContent = state.hasContent();
    m_reset->setVisible(m_hasContent);
    m_product->setProduct(state.selectedProduct);
    const std::optional<QString> warning = calculatorPriceWarning(state);
    m_warning->setVisible(warning.has_value());
    if (warning)
        m_warning->setText(*warning);
    QList<BreakdownLine> lines;
    // Each line carries the unit price and the quantity separately, not their product.
    for (const SelectedService &entry : state.selectedServices)
        lines.append(BreakdownLine { entry.service.name, entry.service.price, entry.quantity });
    m_breakdown->setCalculation(
        state.selectedProduct ? std::optional<QString>(state.selectedProduct->name) : std::nullopt,
        state.productPrice(), lines, state.totalPrice());
    updateActions();
    // The product's catalogue copy is followed only once the screen has had its first frame.
    if (m_started)
        followProduct(state.selectedProduct ? std::optional<QString>(state.selectedProduct->id)
                                            : std::nullopt);
}

void CostCalculatorScreen::updateActions()
{
    m_copy->setEnabled(m_hasContent);
    m_addToOrder->setState(m_adding, m_hasContent);
}

void CostCalculatorScreen::copyCalculation()
{
    const QString text = calculatorCopyText(m_container.read(calculatorProvider));
    const bool copied = m_container.read(clipboardServiceProvider)->setText(text);
    // The text has been copied by now; a hidden screen only leaves out the notice.
    if (!isVisible())
        return;
    SnackBar::show(window(),
        copied ? QStringLiteral("Расчёт скопирован в буфер обмена")
               : QStringLiteral("Не удалось скопировать расчёт"),
        *m_container.read(clockProvider));
}

// The container is taken as a local reference because the screen may be destroyed while the sheet
// is open, after which its members must not be read. Closing the sheet without an item leaves the
// calculation unchanged.
QCoro::Task<void> CostCalculatorScreen::pickProduct()
{
    QPointer<CostCalculatorScreen> self(this);
    ProviderContainer &container = m_container;
    const std::optional<CatalogItem> item = co_await showProductPickerSheet(this, container);
    if (self && item)
        container.read(calculatorProvider.notifier())->selectProduct(*item);
}

QCoro::Task<void> CostCalculatorScreen::addToOrder()
{
    // A second press while the flow is open ends here. The flag is set before the first
    // suspension, so no other press can slip in between.
    if (m_adding)
        co_return;
    m_adding = true;
    updateActions();
    QPointer<CostCalculatorScreen> self(this);
    ProviderContainer &container = m_container;
    // As they are now: the calculation is reset even when the screen has been left meanwhile.
    const std::shared_ptr<CalculatorNotifier> notifier
        = container.read(calculatorProvider.notifier());
    // A failure is shown on the window, which may outlive the screen; the pointer turns null if
    // the window is gone too.
    const QPointer<QWidget> host(window());
    const std::shared_ptr<Clock> clock = container.read(clockProvider);
    try {
        // The order lines are worked out before the flow starts. Every outcome but a cancel clears
        // the calculation, while a cancel or an exception keeps it for another try.
        const AddToOrderResult result
            = co_await showAddToOrderFlow(this, container, notifier->state().toOrderLines());
        if (result.outcome != AddToOrderOutcome::cancelled)
            notifier->reset();
    } catch (...) {
        // The exception must be read inside the handler, since std::current_exception is null once
        // it has been left.
        const QString text = serviceFailureText(std::current_exception(),
            ServiceFailureTexts { QStringLiteral("Нет доступа к заказам"),
                QStringLiteral("Не удалось добавить в заказ"),
                QStringLiteral("Нет связи с сервером — повторите попытку") });
        if (host)
            SnackBar::show(host, text, *clock);
    }
    // Success, cancel and failure all arrive here, so the button is released in each case,
    // provided the screen still exists.
    if (self) {
        m_adding = false;
        updateActions();
    }
}

} // namespace lapidor
