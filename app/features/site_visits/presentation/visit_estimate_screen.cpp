/*
 * Lets the user pick a recent completed visit and add the work its checklist suggests to an order.
 * load() fetches the visits and the price list; showBody() then rebuilds the page for the current
 * state: loading, failed, visit list or line list. pick() and back() move between the two lists by
 * setting or clearing m_selected, and add() sends the checked lines to the order. The outcome
 * leaves through finished(), which m_finished limits to one emission, and showVisitEstimate()
 * awaits it. The page may be deleted during an await, so the coroutines check a QPointer before
 * touching members.
 */
#include "features/site_visits/presentation/visit_estimate_screen.h"

#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/state/container.h"
#include "core/state/providers.h"
#include "core/theme/color_scheme.h"
#include "core/utils/display_time.h"
#include "core/utils/numbers.h"
#include "core/utils/unit_labels.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/content_width.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/page_header.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/domain/add_order_item_dto.h"
#include "features/orders/domain/orders_repository.h"
#include "features/services/data/service_providers.h"
#include "features/services/domain/service_repository.h"
#include "features/site_visits/domain/visit_checklist.h"
#include "features/site_visits/presentation/visit_pickers.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include <cmath>

namespace lapidor::site_visits {

using namespace Qt::Literals::StringLiterals;

namespace {

// A whole amount without its point (150), any other with two decimals (12.50).
QString priceText(double price)
{
    // Only an exact whole number takes this branch: 150.0 gives "150", while 12.5 falls through to
    // "12.50".
    if (price == std::floor(price))
        return QString::number(qint64(price));
    return QString::number(price, 'f', 2);
}

// A typed price read with a decimal comma or point; none unless above zero.
std::optional<double> typedPrice(const QString &text)
{
    // "12,50" reads as 12.5. Empty text, "0" and "-3" all give none, which add() treats as a
    // missing price.
    const std::optional<double> value = parseFiniteDecimal(text.trimmed().replace(u',', u'.'));
    if (!value || *value <= 0)
        return std::nullopt;
    return value;
}

// Used for both empty lists, so the two messages share one object name. The label is created
// without a parent and handed to centred().
QWidget *centredText(const QString &text, QWidget *parent)
{
    auto *label = new ThemedLabel(text, &ColorScheme::onSurfaceVariant, 14, nullptr);
    label->setObjectName(u"estimate-message"_s);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setMaximumWidth(480);
    return centred(label, parent);
}

// Carries the page's answer to the awaiting coroutine. It belongs to showVisitEstimate() and not
// to the page, so the awaited object still exists when the page answers from its own destructor.
// Q_OBJECT inside a .cpp file is why the .moc is included at the end.
class EstimateRelay : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    void answered(std::optional<int> added);
};

} // namespace

// Shows the loading state first and then starts load(), which runs detached and replaces the body
// when it finishes.
VisitEstimateScreen::VisitEstimateScreen(ProviderContainer &container, Order order, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_clock(container.read(clockProvider))
    , m_order(std::move(order))
{
    setObjectName(u"visit-estimate-screen"_s);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    m_header = new PageHeader(u"Выезд для сметы"_s, true, this);
    connect(m_header, &PageHeader::backRequested, this, &VisitEstimateScreen::back);
    page->addWidget(m_header);
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    page->addLayout(m_body, 1);
    showBody();
    launchDetached(load(), u"visit estimate"_s);
}

VisitEstimateScreen::~VisitEstimateScreen()
{
    // Deleted with its host, never closed: whoever waits still gets its answer.
    if (!m_finished) {
        // Signal connections are still in place here, as they are removed later, in the QObject
        // destructor.
        m_finished = true;
        Q_EMIT finished(std::nullopt);
    }
}

QString VisitEstimateScreen::title() const
{
    return m_header->title();
}

// Covers a page closed other than through finish(): the answer is then none. finish() sets
// m_finished before it calls close(), so its own answer is not followed by a second one.
void VisitEstimateScreen::closeEvent(QCloseEvent *event)
{
    if (!m_finished) {
        m_finished = true;
        Q_EMIT finished(std::nullopt);
    }
    QWidget::closeEvent(event);
}

// Works on locals across both awaits and writes the members only at the end, after checking that
// the page still exists. The container is held by its own reference because "this" may be gone
// after a suspension. Failing to load the visits is shown as an error, whereas a failing price
// list is tolerated.
QCoro::Task<void> VisitEstimateScreen::load()
{
    const QPointer<VisitEstimateScreen> self(this);
    ProviderContainer &container = m_container;
    QList<SiteVisit> visits;
    try {
        visits = co_await recentDoneVisits(
            container, m_order.customer ? m_order.customer->phone : std::nullopt);
    } catch (...) {
        if (self) {
            m_loading = false;
            m_failure = std::current_exception();
            showBody();
        }
        co_return;
    }
    if (!self)
        co_return;
    QList<VisitEstimateService> services;
    try {
        // A null repository is accepted and leaves the list empty, with the same effect as a
        // failed request.
        if (const std::shared_ptr<ServiceRepository> repository
            = container.read(serviceRepositoryProvider)) {
            for (const CatalogService &service : co_await repository->getServices())
                services.append(
                    { service.code, service.id, service.name, service.price, service.unit });
        }
    } catch (...) {
        // Without the price list every line is a line of its own.
        services.clear();
    }
    if (!self)
        co_return;
    // Both lists are stored together, so a visit cannot be picked before the services needed for
    // matching its lines are known.
    m_visits = visits;
    m_services = services;
    m_loading = false;
    showBody();
}

// Throws the old body away and builds the one for the current state. The price inputs start afresh
// from the price list, so prices typed earlier do not survive a rebuild.
void VisitEstimateScreen::showBody()
{
    discardLaidOutWidgets(m_body);
    // These hold pointers into the body just discarded. Clearing them keeps an add() still in
    // progress from reaching removed widgets: its lookups then give null, and updateAddButton()
    // returns early.
    m_prices.clear();
    m_checks.clear();
    m_add = nullptr;
    m_header->setTitle(m_selected ? u"Работы по выезду"_s : u"Выезд для сметы"_s);
    m_header->backButton()->setToolTip(m_selected ? u"К списку выездов"_s : u"Назад"_s);
    // Loading is checked first, then failure; the lists are built only when neither applies.
    // m_selected decides between lines and visits.
    if (m_loading) {
        auto *progress = new CircularProgress;
        progress->setObjectName(u"estimate-progress"_s);
        m_body->addWidget(centred(progress, this), 1);
    } else if (m_failure) {
        auto *failed = new StateView(this);
        failed->setObjectName(u"estimate-failed"_s);
        failed->setRetryable(false);
        failed->showLoadFailure(u"Выезды не загрузились"_s, m_failure);
        m_body->addWidget(failed, 1);
    } else {
        m_body->addWidget(m_selected ? lineList() : visitList(), 1);
    }
}

QWidget *VisitEstimateScreen::visitList()
{
    if (m_visits.isEmpty())
        return centredText(u"Выполненных выездов за полгода нет. Работы по участку появятся после "
                           u"выезда с заполненным чек-листом."_s,
            this);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 24);
    column->setSpacing(0);
    const std::optional<QString> phone
        = m_order.customer ? m_order.customer->phone : std::optional<QString>();
    for (const SiteVisit &visit : std::as_const(m_visits)) {
        auto *row = new ListTile(visit.contactName, content);
        row->setObjectName(u"estimate-visit-"_s + visit.id);
        // A visit that matches the phone of the order's customer gets a person icon, the others a
        // place icon.
        row->setLeadingIcon(visitOfPhone(visit, phone) ? u"person_pin"_s : u"place"_s);
        QStringList parts { displayDate(visit.plannedAt) };
        if (visit.address && !visit.address->isEmpty())
            parts << *visit.address;
        parts << visit.surveyor;
        row->setSubtitle(parts.join(u" · "_s));
        // Counted with the same function pick() uses, so the number in the row equals the number
        // of lines shown after choosing it.
        row->setTrailingText(
            QString::number(visitEstimateProposals(visit.checklist).size()) + u" раб."_s);
        connect(row, &ListTile::activated, this, [this, visit] { pick(visit); });
        column->addWidget(row);
    }
    column->addStretch(1);
    return pageScrollArea(contentColumn(content, ContentWidth::Text), u"estimate-visits"_s, this);
}

// One block per suggested line: a checkbox, its notes and a unit price. The checkbox state is kept
// in m_codes by line code, while the price stays in its input until add() reads it through
// m_prices.
QWidget *VisitEstimateScreen::lineList()
{
    if (m_lines.isEmpty())
        return centredText(u"По чек-листу дополнительных работ нет: демонтажа, фундамента, "
                           u"подъёмника и проноса замерщик не отметил."_s,
            this);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 24);
    column->setSpacing(12);
    auto *intro = new ThemedLabel(
        u"Предложено по выезду. Отметьте, что войдёт в смету, и проверьте цену за единицу."_s,
        &ColorScheme::onSurfaceVariant, 14, content);
    intro->setWordWrap(true);
    column->addWidget(intro);
    for (const VisitEstimateLine &line : std::as_const(m_lines)) {
        const std::optional<VisitEstimateService> service = matchService(line, m_services);
        auto *box = new QWidget(content);
        auto *boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(0, 0, 0, 0);
        boxColumn->setSpacing(4);
        // Unit "m" is shown as metres, and other units as pieces.
        auto *check = new QCheckBox(line.title + u" · "_s + displayQuantity(line.qty) + u' '
                + (line.unit == u"m"_s ? u"м"_s : u"шт"_s),
            box);
        check->setObjectName(u"estimate-line-"_s + line.code);
        // Set before the connection below, so restoring the state does not run the handler.
        check->setChecked(m_codes.contains(line.code));
        connect(check, &QCheckBox::toggled, this, [this, code = line.code](bool on) {
            if (on)
                m_codes.insert(code);
            else
                m_codes.remove(code);
            updateAddButton();
        });
        m_checks.insert(line.code, check);
        boxColumn->addWidget(check);
        const auto small = [&](const QString &text, const QString &name) {
            auto *label = new ThemedLabel(text, &ColorScheme::onSurfaceVariant, 12, box);
            // The note is shown literally, so markup characters in it are not interpreted.
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            label->setObjectName(name);
            label->setContentsMargins(28, 0, 0, 0);
            boxColumn->addWidget(label);
        };
        if (!line.note.isEmpty())
            small(line.note, u"estimate-note-"_s + line.code);
        small(service ? u"Прайс: "_s + service->name : u"В прайсе нет — своя строка"_s,
            u"estimate-service-"_s + line.code);
        auto *price = new FormTextField(u"estimate-price-"_s + line.code, QString(), box);
        price->setLabel(u"Цена за единицу, BYN"_s);
        price->makeNumber(2);
        price->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        // Without a matching service the price stays empty. A checked line like that has to be
        // priced by hand, or add() refuses to send.
        price->setText(service ? priceText(service->price) : QString());
        price->setContentsMargins(28, 0, 0, 0);
        m_prices.insert(line.code, price);
        boxColumn->addWidget(price);
        column->addWidget(box);
    }
    // Created without a caption, which updateAddButton() fills in below with the count of checked
    // lines.
    m_add = iconTextButton(QString(), u"playlist_add"_s, u"estimate-add"_s, u"filled"_s, content);
    connect(m_add, &QPushButton::clicked, this,
        [this] { launchDetached(add(), u"visit estimate lines"_s); });
    column->addWidget(m_add, 0, Qt::AlignLeft);
    column->addStretch(1);
    updateAddButton();
    return pageScrollArea(contentColumn(content, ContentWidth::Form), u"estimate-lines"_s, this);
}

// m_add is null unless the line list is shown. The button stays enabled with nothing checked, and
// add() answers that case with a message; only a running add() disables it.
void VisitEstimateScreen::updateAddButton()
{
    if (!m_add)
        return;
    m_add->setText(u"Добавить в смету ("_s + QString::number(m_codes.size()) + u')');
    m_add->setEnabled(!m_busy);
}

// Starts with all suggested lines checked. The visit may be a copy held by the clicked row's
// handler, so it is read in full before showBody() discards that row.
void VisitEstimateScreen::pick(const SiteVisit &visit)
{
    m_selected = visit;
    m_lines = visitEstimateProposals(visit.checklist);
    m_codes.clear();
    for (const VisitEstimateLine &line : std::as_const(m_lines))
        m_codes.insert(line.code);
    showBody();
}

// From the lines it goes one step back to the visits, and from there it leaves the page with no
// result. The old lines and codes stay in memory but are replaced by the next pick().
void VisitEstimateScreen::back()
{
    if (m_selected) {
        m_selected.reset();
        showBody();
        return;
    }
    finish(std::nullopt);
}

void VisitEstimateScreen::notify(const QString &text)
{
    SnackBar::show(this, text, *m_clock);
}

// Checks all chosen lines first and sends them afterwards, so a missing price stops the run before
// a single item reaches the order. Unchecked lines are skipped without looking at their price.
QCoro::Task<void> VisitEstimateScreen::add()
{
    if (m_busy || !m_selected)
        co_return;
    QList<QString> codes;
    QList<AddOrderItemDto> items;
    for (const VisitEstimateLine &line : std::as_const(m_lines)) {
        if (!m_codes.contains(line.code))
            continue;
        // A missing input counts as empty text and so ends in the same request for a price.
        const FormTextField *field = m_prices.value(line.code);
        const std::optional<double> price = typedPrice(field ? field->text() : QString());
        if (!price) {
            notify(u"Укажите цену: «"_s + line.title + u'»');
            co_return;
        }
        // codes and items grow together, so codes[i] names the line behind items[i] when the loop
        // below marks it as sent.
        codes.append(line.code);
        items.append(visitLineToItem(line, matchService(line, m_services), *m_selected, *price));
    }
    if (items.isEmpty()) {
        notify(u"Ничего не отмечено"_s);
        co_return;
    }

    // What the loop needs is copied out of the page, since the page may be deleted while a request
    // is under way. The remaining items are still sent in that case; only the updates of the page
    // are skipped.
    const QPointer<VisitEstimateScreen> self(this);
    ProviderContainer &container = m_container;
    const QString orderId = m_order.id;
    const std::shared_ptr<OrdersRepository> repository = container.read(ordersRepositoryProvider);
    m_busy = true;
    updateAddButton();
    int count = 0;
    // One request at a time, stopping at the first failure. If the third of four fails, the
    // message reads 2 out of 4, and the two unsent lines stay checked for another attempt.
    for (qsizetype i = 0; i < items.size(); ++i) {
        try {
            co_await repository->addOrderItem(orderId, items[i]);
        } catch (...) {
            const QString error = userErrorText(std::current_exception());
            if (self) {
                m_busy = false;
                updateAddButton();
                notify(u"Добавлено "_s + QString::number(count) + u" из "_s
                    + QString::number(items.size()) + u": "_s + error);
            }
            // Done after a failure too, because earlier items of this run may already be in the
            // order.
            container.invalidate(orderProvider(orderId));
            co_return;
        }
        ++count;
        if (self) {
            // In the order now: a retry must not send it again.
            ++m_added;
            m_codes.remove(codes[i]);
            if (QCheckBox *check = m_checks.value(codes[i])) {
                // The toggled handler would repeat the code removal and button update done here,
                // so it is kept silent.
                const QSignalBlocker quiet(check);
                check->setChecked(false);
            }
            updateAddButton();
        }
    }
    container.invalidate(orderProvider(orderId));
    if (self) {
        m_busy = false;
        // m_added counts across attempts, unlike count: 1 line before a failure and 2 on the retry
        // give 3.
        finish(m_added);
    }
}

void VisitEstimateScreen::finish(std::optional<int> added)
{
    if (m_finished)
        return;
    m_finished = true;
    // A slot of finished() may delete the page, so close() is called only if it is still there.
    const QPointer<VisitEstimateScreen> self(this);
    Q_EMIT finished(added);
    if (self)
        close();
}

// Opens the page over the host and resumes with the number of added lines, or none when the page
// was left without finishing an add. A null host gives none at once, without creating a page.
QCoro::Task<std::optional<int>> showVisitEstimate(
    QWidget *host, ProviderContainer &container, Order order)
{
    if (!host)
        co_return std::nullopt;
    auto *page = new VisitEstimateScreen(container, std::move(order));
    auto relay = std::make_unique<EstimateRelay>();
    // Connected before the page opens. load() already started in the constructor, but it does not
    // emit finished(), so no answer is missed.
    QObject::connect(page, &VisitEstimateScreen::finished, relay.get(), &EstimateRelay::answered);
    auto answered = qCoro(relay.get(), &EstimateRelay::answered);
    openPageOver(host, page);
    co_return co_await std::move(answered);
}

} // namespace lapidor::site_visits

#include "visit_estimate_screen.moc"
