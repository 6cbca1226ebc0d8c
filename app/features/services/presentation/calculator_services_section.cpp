/*
 * Lists the services a calculation can include, with a checkbox and a quantity each, and builds
 * widgets only near the visible part. ServicesSection watches the listing and shows either a state
 * card or the grouped rows. ServiceRowsView computes the rows' offsets from fixed heights, which
 * lets it know positions before a widget exists, and creates headers and tiles as scrolling brings
 * them near. A tile sends the user's input to the calculator notifier and takes its look from the
 * provider, so the choice does not depend on the widget being there.
 */
#include "features/services/presentation/calculator_services_section.h"

#include "core/async/detached.h"
#include "core/state/consumer.h"
#include "core/theme/material_icons.h"
#include "core/widgets/card.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/muted_icon.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "features/services/domain/service_quantity.h"
#include "features/services/presentation/calculator_providers.h"
#include "features/services/presentation/price_breakdown_widget.h"
#include "features/services/presentation/service_quantity_dialog.h"
#include "features/services/presentation/service_screen_texts.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace lapidor {

QString ServiceRow::key() const
{
    // The prefix keeps the two kinds of row apart: a service with id "7" gives "svc:7", a category
    // "7" gives "cat:7". setRows() relies on this when it casts widgets.
    return service ? QStringLiteral("svc:") + service->id : QStringLiteral("cat:") + categoryKey;
}

// Groups services under one header per category. Known categories come first, in the order of
// allServiceCategories, then unknown texts as first met; inside a group the input order stays.
// With categories X, B, X, where only B is known, the rows are header B, its service, header X and
// its two services.
QList<ServiceRow> calculatorServiceRows(const QList<CatalogService> &services)
{
    QStringList order; // category texts as first met
    // Holds pointers into the argument; the services are copied only when the rows are made.
    QHash<QString, QList<const CatalogService *>> groups;
    for (const CatalogService &service : services) {
        if (!groups.contains(service.category))
            order.append(service.category);
        groups[service.category].append(&service);
    }
    QStringList keys;
    for (const ServiceCategory category : allServiceCategories) {
        const QString name = serviceCategoryName(category);
        if (groups.contains(name))
            keys.append(name);
    }
    for (const QString &key : order) {
        // Known categories are already in keys; without this test they would appear twice.
        if (!serviceCategoryFromName(key))
            keys.append(key);
    }
    QList<ServiceRow> rows;
    for (const QString &key : keys) {
        rows.append(ServiceRow { key, std::nullopt });
        for (const CatalogService *service : groups.value(key))
            rows.append(ServiceRow { key, *service });
    }
    return rows;
}

namespace {

QWidget *makeCategoryHeader(const QString &key, QWidget *parent)
{
    auto *header = new QWidget(parent);
    // The name carries the raw category text, while the label shows its wording for the user.
    header->setObjectName(QStringLiteral("category-header-") + key);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(4, 12, 4, 4);
    row->setSpacing(8);
    auto *icon = new MutedIcon(serviceCategoryIcon(key), 18, header);
    row->addWidget(icon);
    auto *label = new ThemedLabel(
        serviceCategoryLabelOf(key), &ColorScheme::onSurfaceVariant, 13, header, QFont::DemiBold);
    label->setObjectName(QStringLiteral("category-label"));
    row->addWidget(label, 1);
    return header;
}

} // namespace

// ---------------------------------------------------------------------------------------

QuantitySelector::QuantitySelector(const QString &unit, QWidget *parent)
    : QWidget(parent)
    , m_unit(unit)
{
    setObjectName(QStringLiteral("quantity-selector"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    m_minus = new QToolButton(this);
    m_minus->setObjectName(QStringLiteral("quantity-minus"));
    m_minus->setIcon(materialIcon(QStringLiteral("remove"), 18));
    m_minus->setAccessibleName(QStringLiteral("Меньше"));
    m_value = new QPushButton(this);
    m_value->setObjectName(QStringLiteral("quantity-value"));
    m_value->setProperty("variant", QStringLiteral("text"));
    m_value->setAccessibleDescription(QStringLiteral("Количество"));
    QFont font = m_value->font();
    font.setUnderline(true);
    font.setWeight(QFont::DemiBold);
    m_value->setFont(font);
    m_plus = new QToolButton(this);
    m_plus->setObjectName(QStringLiteral("quantity-plus"));
    m_plus->setIcon(materialIcon(QStringLiteral("add"), 18));
    m_plus->setAccessibleName(QStringLiteral("Больше"));
    row->addWidget(m_minus);
    row->addWidget(m_value);
    row->addWidget(m_plus);
    // Only asks for a quantity; the number shown changes when setQuantity() is called. Steps stop
    // at 1 and at maxServiceQuantity, so one down from 1.5 asks for max(0.5, 1) = 1.
    connect(m_minus, &QToolButton::clicked, this,
        [this] { Q_EMIT quantityWanted(std::max(m_quantity - 1, 1.0)); });
    connect(m_plus, &QToolButton::clicked, this,
        [this] { Q_EMIT quantityWanted(std::min(m_quantity + 1, maxServiceQuantity)); });
    connect(m_value, &QPushButton::clicked, this,
        [this] { launchDetached(askQuantity(), QStringLiteral("service quantity dialog")); });
    setQuantity(1);
}

void QuantitySelector::setQuantity(double quantity)
{
    m_quantity = quantity;
    m_value->setText(PriceBreakdownWidget::formatQuantity(quantity));
    // At 0.5 the button is off as well: the floor of 1 would turn a step down into a rise.
    m_minus->setEnabled(quantity > 1);
    m_plus->setEnabled(quantity < maxServiceQuantity);
}

QCoro::Task<void> QuantitySelector::askQuantity()
{
    // The selector may be destroyed while the dialog is open, so the answer is sent only if it
    // still exists.
    QPointer<QuantitySelector> self(this);
    const std::optional<double> typed
        = co_await showServiceQuantityDialog(this, m_unit, m_quantity);
    if (self && typed)
        Q_EMIT self->quantityWanted(*typed);
}

// ---------------------------------------------------------------------------------------

ServiceCheckTile::ServiceCheckTile(
    ProviderContainer &container, const CatalogService &service, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_service(service)
{
    setObjectName(QStringLiteral("service-tile"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(12);
    m_check = new QCheckBox(this);
    m_check->setObjectName(QStringLiteral("service-check"));
    row->addWidget(m_check, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new ElidedLabel(&ColorScheme::onSurface, 15, this);
    m_title->setObjectName(QStringLiteral("service-title"));
    texts->addWidget(m_title);
    auto *second = new QHBoxLayout;
    second->setSpacing(12);
    m_price = new ThemedLabel(QString(), &ColorScheme::onSurfaceVariant, 13, this);
    m_price->setObjectName(QStringLiteral("service-price"));
    second->addWidget(m_price);
    m_selector = new QuantitySelector(service.unit, this);
    second->addWidget(m_selector);
    second->addStretch(1);
    texts->addLayout(second);
    row->addLayout(texts, 1);
    // Fills the labels and the selector, so it has to follow their creation.
    setService(service);

    // Copied for the observer below. The id holds for the tile's whole life, because setRows()
    // hands a tile only services with the same key.
    const QString id = service.id;
    // Uses clicked, not toggled: applyPair() calls setChecked(), which emits toggled, and that
    // would send the provider's own change back as a user's toggle.
    connect(m_check, &QCheckBox::clicked, this,
        [this] { m_container.read(calculatorProvider.notifier())->toggleService(m_service); });
    connect(m_selector, &QuantitySelector::quantityWanted, this, [this](double quantity) {
        m_container.read(calculatorProvider.notifier())->setServiceQuantity(m_service.id, quantity);
    });
    // Narrows the state to what this tile shows: (false, 0) when the service is not chosen, (true,
    // 2) for a quantity of 2.
    observe(this, container, calculatorProvider.select([id](const CalculatorState &state) {
        return std::pair<bool, double>(state.isServiceSelected(id),
            state.isServiceSelected(id) ? state.getServiceQuantity(id) : 0.0);
    }),
        [this](const std::pair<bool, double> &pair) { applyPair(pair.first, pair.second); });
}

void ServiceCheckTile::setService(const CatalogService &service)
{
    // The selection and quantity are left alone here; they come from the provider through
    // applyPair().
    m_service = service;
    setAccessibleName(service.name);
    m_check->setAccessibleName(service.name);
    m_title->setFullText(service.name);
    m_title->setToolTip(service.name);
    m_price->setText(
        PriceBreakdownWidget::formatPrice(service.price) + servicePriceSuffix(service));
    m_selector->setUnit(service.unit);
}

void ServiceCheckTile::applyPair(bool selected, double quantity)
{
    ++m_updates;
    m_check->setChecked(selected);
    m_selector->setVisible(selected);
    // The 0 of an unchosen service must not reach the selector, which hides and keeps its last
    // number until the service is chosen again.
    if (selected)
        m_selector->setQuantity(quantity);
}

// ---------------------------------------------------------------------------------------

ServiceRowsView::ServiceRowsView(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("service-rows"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int ServiceRowsView::heightOf(const ServiceRow &row)
{
    return row.service ? ServiceCheckTile::rowHeight : headerHeight;
}

void ServiceRowsView::setRows(const QList<ServiceRow> &rows)
{
    // Offsets are computed first, then the built widgets are matched with the new rows, and only
    // then are missing ones created, because building and placing both read the offsets.
    m_rows = rows;
    m_tops.clear();
    m_total = 0;
    QHash<QString, const ServiceRow *> present;
    for (const ServiceRow &row : m_rows) {
        // Each top is the sum of the heights before it: for a header of 40 and two tiles of 60 the
        // tops are 0, 40 and 100, and the total is 160.
        m_tops.append(m_total);
        m_total += heightOf(row);
        present.insert(row.key(), &row);
    }
    // Rows that left the list go; the others keep their widget, with the fresh service.
    for (auto it = m_built.begin(); it != m_built.end();) {
        const ServiceRow *row = present.value(it.key());
        if (!row) {
            // The widget and its entry go together, so m_built keeps no pointer to a deleted
            // widget. erase() returns the next position, hence the continue past the increment.
            delete it.value();
            it = m_built.erase(it);
            continue;
        }
        if (row->service) {
            // The cast holds because a row with a service has an "svc:" key, and buildNearView()
            // stores only tiles under such keys.
            auto *tile = static_cast<ServiceCheckTile *>(it.value());
            if (!(tile->service() == *row->service))
                tile->setService(*row->service);
        }
        ++it;
    }
    // Claims the height of the full list although few rows have widgets, which gives the scroll
    // bar its correct range.
    setFixedHeight(m_total);
    updateGeometry();
    follow();
    buildNearView();
    // Needed even if nothing was built: buildNearView() places rows only after making one, and
    // kept rows may have moved.
    place();
}

QSize ServiceRowsView::sizeHint() const
{
    return { 320, m_total };
}

QSize ServiceRowsView::minimumSizeHint() const
{
    return { 200, m_total };
}

bool ServiceRowsView::event(QEvent *event)
{
    // ParentChange tells only of this widget's own parent. When an ancestor was moved into another
    // scroll area, the next Show picks it up.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        follow();
        buildNearView();
        place();
    }
    return QWidget::event(event);
}

void ServiceRowsView::follow()
{
    QScrollArea *scroll = nullptr;
    // Walks upwards and stops at the nearest scroll area; none at all is allowed.
    for (QWidget *p = parentWidget(); p; p = p->parentWidget()) {
        if ((scroll = qobject_cast<QScrollArea *>(p)))
            break;
    }
    if (scroll == m_scroll)
        return;
    // Both links to the former area are cut, or its scrolling and resizing would go on triggering
    // builds here.
    if (m_scroll) {
        m_scroll->verticalScrollBar()->disconnect(this);
        m_scroll->viewport()->removeEventFilter(this);
    }
    m_scroll = scroll;
    if (!m_scroll)
        return;
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
        &ServiceRowsView::buildNearView);
    m_scroll->viewport()->installEventFilter(this);
}

bool ServiceRowsView::eventFilter(QObject *watched, QEvent *event)
{
    // A taller viewport uncovers rows without moving the scroll bar, so valueChanged alone would
    // leave gaps. The event is only observed and still reaches the viewport.
    if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        buildNearView();
    return QWidget::eventFilter(watched, event);
}

void ServiceRowsView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Rows are positioned by hand, without a layout, so a new width has to be passed on to them.
    place();
}

// Creates the missing widgets of rows inside the band. Scrolling away removes none; rows lose
// their widgets only in setRows().
void ServiceRowsView::buildNearView()
{
    if (m_rows.isEmpty())
        return;
    // The band of the list that the view shows, widened ahead and behind.
    int from = 0;
    int to = m_total;
    // mapFrom() needs an ancestor, hence the check. Without a scroll area the band stays the whole
    // list and every row is built.
    if (m_scroll && m_scroll->viewport()->isAncestorOf(this)) {
        // The viewport's top edge in list coordinates: with the list at the top of the content and
        // scrolled by 900, y is 900. It is negative while content above the list is in view.
        const QPoint top = mapFrom(m_scroll->viewport(), QPoint(0, 0));
        from = top.y() - aheadDistance;
        to = top.y() + m_scroll->viewport()->height() + aheadDistance;
    }
    // Finds the first row that starts after the band's edge; the one before it contains the edge.
    // With tops 0, 40, 100 and an edge at 60 that is index 2, less one gives 1. A negative edge
    // gives -1, which is raised to 0.
    const auto first = std::upper_bound(m_tops.begin(), m_tops.end(), from);
    qsizetype index = std::max<qsizetype>(0, (first - m_tops.begin()) - 1);
    bool made = false;
    for (; index < m_rows.size() && m_tops.at(index) < to; ++index) {
        const ServiceRow &row = m_rows.at(index);
        const QString key = row.key();
        // Scrolling calls this often, and overlapping bands must not build a row twice.
        if (m_built.contains(key))
            continue;
        QWidget *widget = row.service
            ? static_cast<QWidget *>(new ServiceCheckTile(m_container, *row.service, this))
            : makeCategoryHeader(row.categoryKey, this);
        m_built.insert(key, widget);
        made = true;
    }
    if (made)
        place();
}

void ServiceRowsView::place()
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        QWidget *widget = m_built.value(m_rows.at(i).key());
        if (!widget)
            continue;
        widget->setGeometry(0, m_tops.at(i), width(), heightOf(m_rows.at(i)));
        // A child created after its parent was shown stays hidden until it is shown itself.
        widget->show();
    }
}

// ---------------------------------------------------------------------------------------

ServicesSection::ServicesSection(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("services-section"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_stateCard = new Card(this);
    auto *cardColumn = new QVBoxLayout(m_stateCard);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    m_state = new StateView(m_stateCard);
    m_state->setObjectName(QStringLiteral("services-state"));
    cardColumn->addWidget(m_state);
    column->addWidget(m_stateCard);
    m_rows = new ServiceRowsView(container, this);
    column->addWidget(m_rows);
    // Discards the provider's failed result, so the listing runs again and comes back through the
    // observer below.
    connect(m_state, &StateView::retryRequested, this,
        [this] { m_container.invalidate(calculatorServicesProvider); });
    // Set up last, since show() uses the state card and the rows view.
    observe(this, container, calculatorServicesProvider,
        [this](const AsyncValue<QList<CatalogService>> &value) { show(value); });
}

void ServicesSection::show(const AsyncValue<QList<CatalogService>> &value)
{
    // An error wins over a value that is still held: the list gives way to the error text. A value
    // without an error keeps the list up, also during a reload that carries the earlier value.
    if (const QList<CatalogService> *services = value.valueOrNull();
        services && !value.hasError()) {
        if (services->isEmpty()) {
            // Deletes the built tiles and headers, whose services are no longer offered.
            m_rows->setRows({});
            m_rows->setVisible(false);
            m_stateCard->setVisible(true);
            m_state->showEmpty(
                QStringLiteral("Нет доступных услуг"), {}, QStringLiteral("design_services"));
            return;
        }
        m_stateCard->setVisible(false);
        m_rows->setVisible(true);
        m_rows->setRows(calculatorServiceRows(*services));
        return;
    }
    // Only hidden, not emptied: after a retry setRows() finds the built widgets again and reuses
    // those whose rows are still present.
    m_rows->setVisible(false);
    m_stateCard->setVisible(true);
    if (value.hasError())
        m_state->showError(serviceFailureText(value.error(),
            ServiceFailureTexts { QStringLiteral("Нет доступа к каталогу услуг"),
                QStringLiteral("Не удалось загрузить услуги, попробуйте ещё раз"),
                QStringLiteral("Нет связи с сервером — список не загрузился, повторите") }));
    else
        m_state->showLoading();
}

} // namespace lapidor
