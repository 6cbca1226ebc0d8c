/*
 * Lists the payments of one order, sums them against the order total and lets the user add a
 * payment or void one. The connection state, the owner flag, the payment list and setOrderTotals
 * each store their value in a member and call render, which rebuilds the whole body from those
 * members. Adding and voiding are coroutines launched from click handlers, with m_dialogOpening
 * and m_voidingId keeping a second run out. A successful void invalidates the providers it
 * affects, and the changed list then comes back through takePayments.
 */
#include "features/orders/presentation/order_payments_card.h"

#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/auth/auth_providers.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/providers/locale_provider.h"
#include "core/router/router_view.h"
#include "core/state/async_value.h"
#include "core/state/consumer.h"
#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/date_time.h"
#include "core/utils/display_time.h"
#include "core/utils/json.h"
#include "core/utils/money_text.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/card.h"
#include "core/widgets/card_header.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/pill.h"
#include "core/widgets/popup_menu.h"
#include "core/widgets/section_header.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/orders/data/finance_remote_datasource.h"
#include "features/orders/data/order_payments.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/data/payment_providers.h"
#include "features/orders/data/payments_local_datasource.h"
#include "features/orders/domain/payment.h"
#include "features/orders/presentation/add_payment_dialog.h"
#include "features/orders/presentation/order_payments_texts.h"
#include "features/orders/presentation/payment_labels.h"
#include "l10n/s.h"

#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcPaymentsCard, "lapidor.orders.payments", QtWarningMsg)

// A finite amount within 0 … the cap; anything else counts as 0.
double paymentRowAmount(const Json &row)
{
    const auto it = row.find("amount");
    if (it == row.end() || !it->is_number())
        return 0.0;
    const double amount = it->get<double>();
    // Tested before the clamp, because NaN would pass through std::clamp unchanged and infinity
    // would turn into the cap. A negative amount is finite and becomes 0 below.
    if (!std::isfinite(amount))
        return 0.0;
    return std::clamp(amount, 0.0, orderPaymentAmountCap);
}

// A missing key and a value that is not text both give an empty string, so callers need to test
// only for emptiness.
QString paymentRowText(const Json &row, const char *key)
{
    const auto it = row.find(key);
    return it != row.end() && it->is_string() ? asString(*it) : QString();
}

// A date unchanged, a positive number as milliseconds since the epoch, an ISO text; else none.
std::optional<DateTime> paymentPaidAt(const Json &row)
{
    const auto it = row.find("paidAt");
    if (it == row.end())
        return std::nullopt;
    if (it->is_number()) {
        const double millis = it->get<double>();
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // numbers. The upper bound also keeps the value well inside qint64, where converting a
        // larger double would be undefined.
        if (!(millis > 0) || !std::isfinite(millis) || millis > 8.64e15)
            return std::nullopt;
        return DateTime::fromMillisecondsSinceEpoch(qint64(millis));
    }
    if (it->is_string()) {
        const QString text = asString(*it).trimmed();
        if (text.isEmpty())
            return std::nullopt;
        return DateTime::tryParse(text);
    }
    return std::nullopt;
}

// A line in a signal colour with a warning icon in front.
QWidget *paymentsWarningLine(const QString &text, const QString &name, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(name);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *icon = new QLabel(row);
    icon->setPixmap(materialIcon(QStringLiteral("warning_amber"), 18, kit::pendingColor())
                        .pixmap(18, 18));
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto *label = new ThemedLabel(text, &ColorScheme::onSurface, 14, row, QFont::DemiBold);
    // The row and its text get separate object names, so either can be looked up.
    label->setObjectName(name + QStringLiteral("-text"));
    label->setTone(&kit::pendingColor);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    return row;
}

} // namespace

OrderPaymentsCard::OrderPaymentsCard(ProviderContainer &container, QString orderId, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_orderId(std::move(orderId))
    , m_s(*container.read(sProvider))
    , m_texts(std::make_unique<OrderPaymentsTexts>(m_s))
{
    setObjectName(QStringLiteral("order-payments-card"));
    auto *card = new Card(this, Card::Look::Filled);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(8);

    auto *header = new CardHeader(m_texts->title, card);
    m_refresh = iconButton(QStringLiteral("refresh"), m_texts->refresh,
        QStringLiteral("order-payments-refresh"), card);
    connect(m_refresh, &QToolButton::clicked, this, [this] { refresh(); });
    header->addTrailing(m_refresh);
    m_add = iconTextButton(
        m_texts->add, QStringLiteral("add"), QStringLiteral("order-payments-add"), QStringLiteral("tonal"), card);
    connect(m_add, &QPushButton::clicked, this,
        [this] { launchDetached(openAddDialog(), QStringLiteral("add a payment")); });
    header->addTrailing(m_add);
    column->addWidget(header);
    column->addWidget(new Divider(Qt::Horizontal, card));
    m_bodyLayout = new QVBoxLayout;
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_bodyLayout);

    // The observers are registered last because their callbacks use m_add and m_bodyLayout, which
    // have to exist by then.
    observe(this, container, isOnlineProvider, [this](const AsyncValue<bool> &online) {
        const bool *value = online.valueOrNull();
        // An empty optional means the connection state is not known yet, which countsOnline treats
        // differently from a known offline state.
        m_online = value ? std::optional<bool>(*value) : std::nullopt;
        updateAddButton();
        render();
    });
    // Ownership only affects which rows get a void menu, so a new body is enough and the add
    // button needs no update.
    observe(this, container, isOwnerProvider, [this](bool owner) {
        m_owner = owner;
        render();
    });
    observe(this, container, orderPaymentsProvider(m_orderId),
        [this](const AsyncValue<OrderPaymentList> &payments) { takePayments(payments); });
}

OrderPaymentsCard::~OrderPaymentsCard() = default;

void OrderPaymentsCard::setOrderTotals(const QString &currency, std::optional<double> orderTotal)
{
    // Unchanged totals leave the body alone, which spares open row buttons from being destroyed
    // for nothing.
    if (currency == m_currency && orderTotal == m_orderTotal)
        return;
    m_currency = currency;
    m_orderTotal = orderTotal;
    render();
}

// An unknown state counts as online, so the actions are not blocked before the first answer about
// the connection.
bool OrderPaymentsCard::countsOnline() const
{
    return m_online.value_or(true);
}

void OrderPaymentsCard::takePayments(const AsyncValue<OrderPaymentList> &payments)
{
    // The value is kept, not just drawn, because render also runs when the connection, the owner
    // flag or the totals change.
    m_payments = std::make_unique<AsyncValue<OrderPaymentList>>(payments);
    updateAddButton();
    render();
}

// The button needs a known list, a connection and no add dialog under way. Before the first
// payment value arrives m_payments is null, and that counts as loading. The tooltip explains only
// the offline case. Call this after changing any of these inputs.
void OrderPaymentsCard::updateAddButton()
{
    const bool loading = !m_payments || m_payments->isLoading();
    const bool online = countsOnline();
    m_add->setEnabled(!m_dialogOpening && online && !loading);
    m_add->setToolTip(online ? QString() : m_texts->offlineBlocked);
}

// Invalidates this order's payments together with the shared list and summary, so the other views
// do not keep older figures.
void OrderPaymentsCard::refresh()
{
    m_container.invalidate(orderPaymentsProvider(m_orderId));
    m_container.invalidate(paymentsListProvider);
    m_container.invalidate(paymentsSummaryProvider);
}

// Deletes the body and builds the one that fits the current value: error, loading or list.
// Pointers to widgets inside the body must not be kept across a call.
void OrderPaymentsCard::render()
{
    if (m_body) {
        m_bodyLayout->removeWidget(m_body);
        delete m_body;
        // Cleared at once because the return below can leave the card without a new body, and the
        // next call would delete the old one twice.
        m_body = nullptr;
    }
    // The connection and owner observers can get here before any payment value has arrived.
    if (!m_payments)
        return;
    const OrderPaymentList *list = m_payments->valueOrNull();
    // The error comes first, so it replaces the rows even when the value still holds a list. A
    // value that has neither a list nor a load in progress is shown as an error too.
    if (m_payments->hasError() || (!list && !m_payments->isLoading())) {
        auto *error = new ThemedLabel(m_texts->errorPrefix + userErrorText(m_payments->error()),
            &ColorScheme::error, 14, this);
        error->setObjectName(QStringLiteral("order-payments-error"));
        error->setWordWrap(true);
        // Limits the text to two lines: with a line spacing of 20 the label gets at most 42
        // pixels.
        error->setMaximumHeight(error->fontMetrics().lineSpacing() * 2 + 2);
        m_body = error;
    } else if (!list) {
        auto *box = new QWidget(this);
        box->setObjectName(QStringLiteral("order-payments-loading"));
        auto *layout = new QHBoxLayout(box);
        layout->setContentsMargins(0, 8, 0, 8);
        layout->addWidget(new ProgressRing(box), 0, Qt::AlignCenter);
        m_body = box;
    } else {
        m_body = buildList(*list);
    }
    m_bodyLayout->addWidget(m_body);
}

QWidget *OrderPaymentsCard::buildList(const OrderPaymentList &list)
{
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // A missing, zero or negative total switches off the remainder and the bar. It also guards the
    // division by the total further down.
    const bool hasTotal = m_orderTotal && *m_orderTotal > 0;

    if (list.rows.isEmpty()) {
        auto *empty = new ThemedLabel(m_texts->empty, &ColorScheme::onSurfaceVariant, 14, box);
        empty->setObjectName(QStringLiteral("order-payments-empty"));
        column->addWidget(empty);
        if (orderPaymentsTruncated(list))
            column->addWidget(paymentsWarningLine(
                m_texts->truncated, QStringLiteral("order-payments-truncated"), box));
        // With no rows nothing is paid, so the whole total is what remains.
        if (hasTotal) {
            auto *remainder
                = new ThemedLabel(m_texts->remaining + formatMoneyExact(*m_orderTotal, m_currency),
                    &ColorScheme::primary, 14, box, QFont::DemiBold);
            remainder->setObjectName(QStringLiteral("order-payments-remainder"));
            column->addWidget(remainder);
        }
        return box;
    }

    const QString orderCurrency = normalizePaymentCurrency(m_currency);
    const bool voidable = m_owner && countsOnline();
    for (const Json &row : list.rows) {
        const double amount = paymentRowAmount(row);
        const QString ownCurrency = paymentRowText(row, "currency");
        // A payment without a currency of its own is taken to be in the order's. Both sides go
        // through normalizePaymentCurrency, so differently written codes are formatted alike.
        const QString currency = ownCurrency.trimmed().isEmpty()
            ? orderCurrency
            : normalizePaymentCurrency(ownCurrency);
        const QString method = paymentRowText(row, "method");
        const QString status = paymentRowText(row, "status");
        const QString amountText = formatMoneyExact(amount, currency);
        QString subtitle = m_s.paymentStatusLabel(status);
        // Only a completed payment with a readable date shows the day it was paid; otherwise the
        // status label stays as the subtitle.
        if (status == u"COMPLETED") {
            if (const std::optional<DateTime> paidAt = paymentPaidAt(row))
                subtitle = m_texts->paidOn + displayDate(*paidAt);
        }
        const QString id = paymentRowText(row, "id").trimmed();
        // A payment without an id cannot be named to voidPayment, so it gets no menu even when the
        // owner is online.
        const bool menu = voidable && status == u"COMPLETED" && !id.isEmpty();
        // The last text has two uses: it names the payment in the confirmation, and when empty it
        // tells buildRow to leave out the menu.
        column->addWidget(buildRow(id,
            m_s.paymentMethodLabel(method) + QStringLiteral(" — ") + amountText, subtitle, status,
            menu ? amountText : QString(), box));
    }
    column->addWidget(new Divider(Qt::Horizontal, box));

    // Sums are held as whole hundredths per currency, so adding many payments gathers no floating
    // point error. A sum of 150050 becomes 1500.50, and a currency without an entry gives 0.
    const QMap<QString, qint64> sums = completedKopecksByCurrency(list.rows, m_currency);
    const double paid = double(sums.value(orderCurrency)) / 100.0;
    auto *total = new ThemedLabel(m_texts->totalPaid + formatMoneyExact(paid, m_currency),
        &ColorScheme::onSurface, 16, box, QFont::Bold);
    total->setObjectName(QStringLiteral("order-payments-total"));
    column->addWidget(total);
    if (orderPaymentsTruncated(list))
        column->addWidget(
            paymentsWarningLine(m_texts->truncated, QStringLiteral("order-payments-truncated"), box));
    // Other currencies are never added to the order's own: each stands apart.
    for (auto it = sums.cbegin(); it != sums.cend(); ++it) {
        if (it.key() == orderCurrency)
            continue;
        column->addWidget(paymentsWarningLine(
            m_texts->totalPaid + formatMoneyExact(double(it.value()) / 100.0, it.key()),
            QStringLiteral("order-payments-other-") + it.key(), box));
    }
    if (!hasTotal)
        return box;

    const double orderTotal = *m_orderTotal;
    // For a total of 1000 with 400 paid, the difference and the remainder are 600, the share is
    // 0.4, the text says 40% and the bar stands at 400 of 1000. With 1200 paid the difference is
    // -200, so 200 is overpaid and the share is held at 1.
    const double difference = orderTotal - paid;
    const double remaining = difference > 0 ? difference : 0.0;
    // Half a hundredth is the tolerance on both sides, because subtracting doubles can leave a
    // tiny residue. A difference of 0.004 counts as fully paid, and -0.004 is not called an
    // overpayment.
    const double overpaid = difference < -0.005 ? -difference : 0.0;
    const bool fullyPaid = difference <= 0.005;
    const double share = std::clamp(paid / orderTotal, 0.0, 1.0);
    QString text;
    if (fullyPaid) {
        text = m_texts->paidInFull;
        if (overpaid > 0)
            text += QStringLiteral("  ·  +") + formatMoneyExact(overpaid, m_currency);
    } else {
        text = m_texts->remaining + formatMoneyExact(remaining, m_currency) + m_texts->prepayment
            + QString::number(qRound(share * 100)) + QLatin1Char('%');
    }
    auto *remainder = new ThemedLabel(text, &ColorScheme::primary, 14, box, QFont::DemiBold);
    remainder->setObjectName(QStringLiteral("order-payments-remainder"));
    remainder->setWordWrap(true);
    // An overpaid order is also fully paid, so this case must be tested first or its colour would
    // never be used.
    if (overpaid > 0)
        remainder->setTone(&kit::pendingColor);
    else if (fullyPaid)
        remainder->setTone(&kit::positiveColor);
    column->addWidget(remainder);
    auto *bar = new QProgressBar(box);
    bar->setObjectName(QStringLiteral("order-payments-bar"));
    bar->setRange(0, 1000);
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    bar->setValue(int(std::lround(share * 1000)));
    column->addWidget(bar);
    return box;
}

// Builds one payment row: icon, title over subtitle, status pill and, when voidLabel is not empty,
// the menu button. The row belongs to the parent and goes with it at the next render.
QWidget *OrderPaymentsCard::buildRow(const QString &id, const QString &title,
    const QString &subtitle, const QString &status, const QString &voidLabel, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("order-payment-row"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(8);
    auto *icon = new QLabel(row);
    icon->setPixmap(materialIcon(QStringLiteral("payments"), 22, kit::colors().onSurfaceVariant)
                        .pixmap(22, 22));
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLabel = new ThemedLabel(title, &ColorScheme::onSurface, 14, row, QFont::Medium);
    titleLabel->setObjectName(QStringLiteral("order-payment-title"));
    titleLabel->setWordWrap(true);
    texts->addWidget(titleLabel);
    auto *subtitleLabel = new ThemedLabel(subtitle, &ColorScheme::onSurfaceVariant, 12, row);
    subtitleLabel->setObjectName(QStringLiteral("order-payment-subtitle"));
    texts->addWidget(subtitleLabel);
    layout->addLayout(texts, 1);
    Pill *chip = paymentStatusPill(status, m_s, row);
    chip->setObjectName(QStringLiteral("order-payment-status"));
    layout->addWidget(chip, 0, Qt::AlignVCenter);
    if (!voidLabel.isEmpty()) {
        QToolButton *more = iconButton(QStringLiteral("more_vert"), m_texts->voidPayment,
            QStringLiteral("order-payment-menu"), row);
        // Rows with and without the menu keep one height.
        more->setFixedSize(36, 36);
        // While one payment is being voided the menus of all rows are disabled. This works because
        // confirmAndVoid calls render after setting m_voidingId and again after clearing it.
        more->setEnabled(!m_voidingId);
        // The id and the label are captured by value, since the handlers may run after buildRow's
        // arguments are gone.
        connect(more, &QToolButton::clicked, this, [this, more, id, voidLabel] {
            PopupMenu *menu = PopupMenu::open(more,
                { { QStringLiteral("void"), m_texts->voidPayment, QStringLiteral("block"), true } },
                QStringLiteral("order-payment-menu"));
            // The queued connection lets the menu finish emitting its signal before the
            // confirmation starts. The chosen key is ignored because the menu has a single entry.
            connect(
                menu, &PopupMenu::chosen, this,
                [this, id, voidLabel](const QString &) {
                    launchDetached(confirmAndVoid(voidLabel, id), QStringLiteral("void a payment"));
                },
                Qt::QueuedConnection);
        });
        layout->addWidget(more, 0, Qt::AlignVCenter);
    }
    return row;
}

// Opens the add dialog, or shows a notice when the order is offline or has no positive total.
// Either way the flag is cleared at the end, so a path added here must not return early while the
// card is alive.
QCoro::Task<void> OrderPaymentsCard::openAddDialog()
{
    if (m_dialogOpening)
        co_return;
    QPointer<OrderPaymentsCard> self(this);
    QPointer<QWidget> host = noticeHost(this);
    const std::shared_ptr<Clock> clock = m_container.read(clockProvider);
    // Set before the wait, so a second click finds the flag and leaves; the button is disabled for
    // the same time.
    m_dialogOpening = true;
    updateAddButton();
    if (!countsOnline()) {
        SnackBar::show(host, m_texts->offlineBlocked, *clock);
    } else if (!m_orderTotal || !(*m_orderTotal > 0)) {
        SnackBar::show(host, m_texts->noTotal, *clock);
    } else {
        const bool added = co_await showAddPaymentDialog(this, m_container,
            AddPaymentRequest { m_orderId, m_currency, *m_orderTotal });
        // The card may have gone while the dialog was open, so self is tested before anything of
        // the card is touched. It is tested again below because a receiver of the signal may
        // destroy the card as well.
        if (self && added)
            Q_EMIT self->paymentAdded();
    }
    if (!self)
        co_return;
    m_dialogOpening = false;
    updateAddButton();
}

// Asks for confirmation, voids the payment and refreshes what depends on it. The arguments are
// taken by value because the coroutine goes on after its caller's strings are gone.
QCoro::Task<void> OrderPaymentsCard::confirmAndVoid(QString paymentLabel, QString paymentId)
{
    if (m_voidingId)
        co_return;
    // From here to the first wait, everything used later is copied into locals. The void must be
    // able to finish, with its invalidations, even if the card is destroyed on the way.
    QPointer<OrderPaymentsCard> self(this);
    QPointer<QWidget> host = noticeHost(this);
    ProviderContainer &container = m_container;
    const std::shared_ptr<Clock> clock = container.read(clockProvider);
    const OrderPaymentsTexts texts = *m_texts;
    const QString orderId = m_orderId;
    // True only for a known offline state; an empty optional does not equal false, which matches
    // countsOnline.
    if (m_online == false) {
        SnackBar::show(host, texts.offlineBlocked, *clock);
        co_return;
    }
    const bool confirmed = co_await confirmInWindow(this,
        ConfirmSpec { texts.voidTitle, texts.voidText(paymentLabel), texts.voidPayment,
            texts.cancel, true });
    // The id is checked a second time because another void may have begun while this confirmation
    // was open. The self test has to come before it, as the id is a member.
    if (!confirmed || !self || self->m_voidingId)
        co_return;
    m_voidingId = paymentId;
    // Rebuilds the rows so that their menus are disabled while the request runs.
    render();

    QString notice = texts.voided;
    try {
        co_await container.read(financeDatasourceProvider)->voidPayment(paymentId);
        // The local cache may be absent, and then only the remote void is done.
        if (const auto cache = container.read(paymentsLocalDatasourceProvider)) {
            // The payment is already voided at this point, so a cache failure is only logged.
            // Without the inner try it would reach the outer handler and be reported as a failed
            // void.
            try {
                co_await cache->removeCachedPayment(paymentId);
            } catch (...) {
                qCWarning(lcPaymentsCard).noquote()
                    << QStringLiteral("OrderPaymentsCard: removeCachedPayment failed after "
                                      "voidPayment {paymentId: %1, error: %2}")
                           .arg(paymentId, describeError(std::current_exception()));
            }
        }
        container.invalidate(orderPaymentsProvider(orderId));
        container.invalidate(paymentsListProvider);
        container.invalidate(paymentsSummaryProvider);
        // The order itself is invalidated too, unlike in refresh, since voiding a payment may
        // change what it holds.
        container.invalidate(orderProvider(orderId));
        // The same signal as after an added payment, so listeners learn of both changes through
        // it.
        if (self)
            Q_EMIT self->paymentAdded();
    } catch (...) {
        // Replaces the success text set before the try, so one notice at the end serves both
        // outcomes.
        notice = texts.voidFailed + QStringLiteral(": ") + userErrorText(std::current_exception());
    }
    if (!self)
        co_return;
    // Cleared before render, or the rebuilt rows would keep their menus disabled.
    m_voidingId.reset();
    render();
    if (host)
        SnackBar::show(host, notice, *clock);
}

} // namespace lapidor
