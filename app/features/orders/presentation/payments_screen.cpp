/*
 * Shows one page of payments under a summary of totals by currency and two rows of filter chips,
 * with a pager below. Chips and pager write to one filters provider, refresh and retry invalidate
 * the list or the summary, and three observers redraw the part that changed. The summary is
 * rebuilt whole on each notice, while the list keeps its rows during a reload. makePaymentCard
 * builds a single row and leads from it to the payment's order.
 */
#include "features/orders/presentation/payments_screen.h"
#include "core/utils/money_text.h"

#include "core/network/backend_api_exception.h"
#include "core/network/path_encoding.h"
#include "core/providers/locale_provider.h"
#include "core/router/app_router.h"
#include "core/state/consumer.h"
#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/display_time.h"
#include "core/widgets/card.h"
#include "core/widgets/chip.h"
#include "core/widgets/content_width.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/horizontal_strip.h"
#include "core/widgets/lazy_column.h"
#include "core/widgets/list_load_state.h"
#include "core/widgets/page_header.h"
#include "core/widgets/paging_bar.h"
#include "core/widgets/pill.h"
#include "core/widgets/pressable_card.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "features/orders/data/payment_providers.h"
#include "features/orders/presentation/payment_labels.h"
#include "l10n/s.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace lapidor {

namespace {

// The chips are made in this order and showFilters pairs them with the entries by index, so the
// lists must not change between the two. The empty first entry stands for no filter.
const QStringList paymentStatusFilters { QString(), QStringLiteral("COMPLETED"),
    QStringLiteral("REFUNDED") };
const QStringList paymentMethodFilters { QString(), QStringLiteral("CASH"),
    QStringLiteral("BANK_TRANSFER"), QStringLiteral("CARD"), QStringLiteral("ONLINE") };

// An exception_ptr shows its type only when rethrown. An exception of another type counts as not
// forbidden. The pointer must hold an exception, as rethrowing a null one is undefined.
bool isForbidden(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const BackendApiException &e) {
        return e.statusCode() == 403;
    } catch (...) {
        return false;
    }
}

// A label in a signal colour of the theme in effect now.
ThemedLabel *signalLabel(const QString &text, ThemedLabel::Tone color, int pixelSize,
    QFont::Weight weight, QWidget *parent)
{
    auto *label = new ThemedLabel(text, &ColorScheme::onSurface, pixelSize, parent, weight);
    label->setTone(color);
    return label;
}

// "Получено" or "Ожидает" with its amount.
QWidget *summaryTile(const QString &title, const QString &amount, QColor (*color)(),
    const QString &name, QWidget *parent)
{
    auto *tile = new Card(parent, Card::Look::Filled);
    tile->setObjectName(name);
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(2);
    column->addWidget(signalLabel(title, color, 12, QFont::Medium, tile));
    auto *value = signalLabel(amount, color, 18, QFont::Bold, tile);
    value->setObjectName(name + QStringLiteral("-amount"));
    column->addWidget(value);
    return tile;
}

// Pointers to the colour functions rather than colours read once at start-up, so that a tile gets
// the colour of the theme in effect when it asks.
QColor (*const positive)() = &kit::positiveColor;
QColor (*const pending)() = &kit::pendingColor;

} // namespace

// The card comes back without a parent, so the caller has to give it one or delete it. s is read
// only while the card is built, but the tap handler keeps a reference to router, which must
// outlive the card.
QWidget *makePaymentCard(const Payment &payment, const S &s, AppRouter &router)
{
    // Without an order id there is no page to open, so the payment gets a plain card that does not
    // react to taps.
    const bool tappable = !payment.orderId.isEmpty();
    Card *card = tappable ? new PressableCard(nullptr) : new Card(nullptr);
    card->setObjectName(QStringLiteral("payment-card"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(6);

    auto *first = new QHBoxLayout;
    auto *amount = new ThemedLabel(formatMoneyExact(payment.amount, payment.currency),
        &ColorScheme::onSurface, 16, card, QFont::Bold);
    amount->setObjectName(QStringLiteral("payment-amount"));
    first->addWidget(amount, 1);
    const QString status = payment.status;
    Pill *badge = paymentStatusPill(status, s, card);
    badge->setObjectName(QStringLiteral("payment-status"));
    first->addWidget(badge, 0, Qt::AlignVCenter);
    column->addLayout(first);

    auto *second = new QHBoxLayout;
    second->setSpacing(6);
    auto *method = new Pill([] {
        const QColor grey = kit::colors().onSurfaceVariant;
        return Pill::Colors { kit::withAlpha(grey, 0.10), grey };
    }, card);
    method->setObjectName(QStringLiteral("payment-method"));
    method->setIconName(paymentMethodIconName(payment.method));
    method->setText(s.paymentMethodLabel(payment.method));
    method->setFontPixelSize(12);
    method->setRadius(8);
    method->setPadding(8, 2);
    second->addWidget(method);
    // A missing reference and an empty one are treated alike: a stretch takes the place of the
    // label and keeps the method pill at the left.
    if (payment.reference && !payment.reference->isEmpty()) {
        auto *tag = new QLabel(card);
        tag->setPixmap(materialIcon(QStringLiteral("local_offer"), 14).pixmap(14, 14));
        second->addWidget(tag);
        // Cut with an ellipsis to the room the row leaves.
        auto *reference = new ElidedLabel(&ColorScheme::onSurfaceVariant, 12, card);
        reference->setObjectName(QStringLiteral("payment-reference"));
        // The tooltip keeps the whole reference readable when the label cuts it.
        reference->setToolTip(*payment.reference);
        reference->setFullText(*payment.reference);
        second->addWidget(reference, 1);
    } else {
        second->addStretch(1);
    }
    column->addLayout(second);

    auto *third = new QHBoxLayout;
    third->setSpacing(6);
    auto *receipt = new QLabel(card);
    receipt->setPixmap(materialIcon(QStringLiteral("receipt"), 16).pixmap(16, 16));
    third->addWidget(receipt);
    // A missing order number becomes an empty string here, which makes paymentOrderLabel fall back
    // to the start of the order id.
    auto *order = new ThemedLabel(
        s.paymentsOrderLabel(paymentOrderLabel(payment.orderNumber.value_or(QString()), payment.orderId)),
        &ColorScheme::primary, 13, card);
    order->setObjectName(QStringLiteral("payment-order"));
    third->addWidget(order, 1);
    // Server times carry their zone: the day is the one staff lived it.
    auto *date = new ThemedLabel(displayDate(payment.createdAt),
        &ColorScheme::onSurfaceVariant, 12, card);
    date->setObjectName(QStringLiteral("payment-date"));
    third->addWidget(date);
    column->addLayout(third);

    if (tappable) {
        // Encoded, so that a slash or another special character in the id cannot split the path
        // into more segments.
        const QString location = QStringLiteral("/orders/") + encodePathSegment(payment.orderId);
        // The cast holds because the same tappable flag chose PressableCard above; the two
        // conditions must stay the same. With the card as context, the connection ends when the
        // card is destroyed.
        QObject::connect(static_cast<PressableCard *>(card), &PressableCard::activated, card,
            [&router, location] { router.push(location); });
    }
    return card;
}

PaymentsScreen::PaymentsScreen(ProviderContainer &container, AppRouter &router, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
    , m_s(*container.read(sProvider))
{
    setObjectName(QStringLiteral("payments-screen"));
    m_header = new PageHeader(m_s.paymentsTitle(), false, this);
    auto *refresh = iconButton(QStringLiteral("refresh"), m_s.paymentsRefresh(),
        QStringLiteral("payments-refresh"), m_header);
    m_header->addAction(refresh);
    // List and summary are separate providers, so a refresh has to drop both; the retry buttons
    // further down each drop only the one that failed.
    connect(refresh, &QToolButton::clicked, this, [this] {
        m_container.invalidate(paymentsListProvider);
        m_container.invalidate(paymentsSummaryProvider);
    });

    auto *content = new QWidget;
    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(16, 12, 16, 0);
    body->setSpacing(8);
    m_summarySlot = new QVBoxLayout;
    m_summarySlot->setContentsMargins(0, 0, 0, 0);
    body->addLayout(m_summarySlot);

    // Used only inside the constructor, so capturing the locals by reference is enough. The status
    // flag selects both the label of a chip and the filter its tap writes.
    const auto chipRow = [&](const QStringList &values, const QString &prefix, bool status,
                             QList<Chip *> &chips) {
        auto *strip = new HorizontalStrip(32, 8, content);
        for (const QString &value : values) {
            const QString label = value.isEmpty()
                ? m_s.paymentsAll()
                : (status ? m_s.paymentStatusLabel(value) : m_s.paymentMethodLabel(value));
            auto *chip = new Chip(label, Chip::Kind::Choice, strip);
            chip->setObjectName(prefix + (value.isEmpty() ? QStringLiteral("all") : value));
            // value and status are captured by copy, since the tap comes long after the loop. It
            // only writes the filter; showFilters then marks the chosen chip, so the chips follow
            // the provider even when something else changes it.
            connect(chip, &Chip::clicked, this, [this, value, status] {
                const std::optional<QString> chosen
                    = value.isEmpty() ? std::nullopt : std::optional<QString>(value);
                auto notifier = m_container.read(financeFiltersProvider.notifier());
                if (status)
                    notifier->setStatus(chosen);
                else
                    notifier->setMethod(chosen);
            });
            strip->addItem(chip);
            chips.append(chip);
        }
        body->addWidget(strip);
    };
    chipRow(paymentStatusFilters, QStringLiteral("payments-status-"), true, m_statusChips);
    chipRow(paymentMethodFilters, QStringLiteral("payments-method-"), false, m_methodChips);

    // Holds three pages of which one shows at a time: the state view, the rows and the text for an
    // empty result. showList reaches this stack through the parent of m_list, so the list has to
    // stay its direct page.
    auto *results = new QStackedWidget(content);
    m_state = new StateView(results);
    m_state->setObjectName(QStringLiteral("payments-state"));
    connect(m_state, &StateView::retryRequested, this,
        [this] { m_container.invalidate(paymentsListProvider); });
    m_list = new LazyColumn(results);
    m_list->setObjectName(QStringLiteral("payments-list"));
    auto *empty = new ThemedLabel(m_s.paymentsEmpty(), &ColorScheme::onSurfaceVariant, 16, results);
    empty->setObjectName(QStringLiteral("payments-empty"));
    empty->setAlignment(Qt::AlignCenter);
    m_empty = empty;
    results->addWidget(m_state);
    results->addWidget(m_list);
    results->addWidget(m_empty);
    // Placed outside the stack, so that it can stand above the rows that a failed reload leaves on
    // screen.
    m_reloadFailed = new ReloadFailureBanner(content);
    m_reloadFailed->setObjectName(QStringLiteral("payments-reload-failed"));
    connect(m_reloadFailed, &ReloadFailureBanner::retryRequested, this,
        [this] { m_container.invalidate(paymentsListProvider); });
    body->addWidget(m_reloadFailed);
    body->addWidget(results, 1);
    m_pager = new PagingBar(m_s.paymentsPreviousPage(), m_s.paymentsNextPage(),
        QStringLiteral("payments"), content);
    // Hidden until showList has a page to describe.
    m_pager->hide();
    connect(m_pager, &PagingBar::previousRequested, this, [this] { goToPage(-1); });
    connect(m_pager, &PagingBar::nextRequested, this, [this] { goToPage(+1); });
    body->addWidget(m_pager);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(contentColumn(content, ContentWidth::Text, this), 1);

    // Registered last, because the callbacks use the chips, the summary slot, the list and the
    // pager. They ignore the value passed in, as each show method reads its provider again.
    observe(this, m_container, paymentsSummaryProvider, [this](const auto &) { showSummary(); });
    observe(this, m_container, paymentsListProvider, [this](const auto &) { showList(); });
    observe(this, m_container, financeFiltersProvider, [this](const auto &) { showFilters(); });
}

PaymentsScreen::~PaymentsScreen() = default;

void PaymentsScreen::showFilters()
{
    // A filter that is not set turns into an empty string and so matches the first entry. With
    // status REFUNDED and no method, the third status chip and the first method chip are checked.
    // A value outside the lists leaves its row with no chip checked.
    const FinanceFilters filters = m_container.read(financeFiltersProvider);
    for (int i = 0; i < m_statusChips.size(); ++i)
        m_statusChips[i]->setChecked(paymentStatusFilters[i] == filters.status.value_or(QString()));
    for (int i = 0; i < m_methodChips.size(); ++i)
        m_methodChips[i]->setChecked(paymentMethodFilters[i] == filters.method.value_or(QString()));
}

void PaymentsScreen::showSummary()
{
    // Deleted later rather than at once, because the retry button whose click may have led here is
    // a child of this box and could still be handling that click.
    if (m_summary)
        m_summary->deleteLater();
    const auto value = m_container.read(paymentsSummaryProvider);
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("payments-summary"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    // Data is tested before the error, so a value that still carries totals shows them, and the
    // error card or the progress bar appears only when there are none.
    if (value.hasValue()) {
        const PaymentsSummary summary = value.value();
        // Partial totals get this sign before each amount, and a note below the tiles.
        const QString approx = summary.isPartial ? QStringLiteral("≈ ") : QString();
        auto *tiles = new QWidget(box);
        auto *flow = new QGridLayout(tiles);
        flow->setContentsMargins(0, 0, 0, 0);
        flow->setSpacing(8);
        int index = 0;
        // Two tiles a row at most, so the page keeps its shape on a narrow window.
        const auto place = [&](QWidget *tile) {
            // The running index gives row and column: tiles 0 and 1 fill the first row, and tile 2
            // starts the second at column 0. A currency without a pending tile leaves no gap,
            // since the next currency takes the free place.
            flow->addWidget(tile, index / 2, index % 2);
            ++index;
        };
        for (const auto &[currency, totals] : summary.byCurrency()) {
            // A completed total below zero is shown as zero: -50 reads as 0. This tile appears for
            // every currency in the summary, the pending one only when its amount is above zero.
            place(summaryTile(m_s.paymentsReceived(),
                approx + formatMoneyExact(std::max(0.0, totals.completed), currency), positive,
                QStringLiteral("payments-received-") + currency, tiles));
            if (totals.pending > 0)
                place(summaryTile(m_s.paymentsPending(),
                    approx + formatMoneyExact(totals.pending, currency), pending,
                    QStringLiteral("payments-pending-") + currency, tiles));
        }
        layout->addWidget(tiles);
        if (summary.isPartial) {
            auto *note = new QWidget(box);
            note->setObjectName(QStringLiteral("payments-partial-note"));
            auto *row = new QHBoxLayout(note);
            row->setContentsMargins(0, 0, 0, 0);
            auto *icon = new QLabel(note);
            icon->setPixmap(materialIcon(QStringLiteral("info_outline"), 16).pixmap(16, 16));
            row->addWidget(icon, 0, Qt::AlignTop);
            auto *text = new ThemedLabel(m_s.paymentsPartialNote(), &ColorScheme::onSurfaceVariant, 12, note);
            text->setWordWrap(true);
            row->addWidget(text, 1);
            layout->addWidget(note);
        }
    } else if (value.hasError()) {
        auto *card = new Card(box);
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(12, 8, 12, 8);
        // Selects the icon, the text and whether a retry is offered: a 403 gets a lock and no
        // button, since asking again does not change the user's rights.
        const bool forbidden = isForbidden(value.error());
        auto *icon = new QLabel(card);
        icon->setPixmap(materialIcon(forbidden ? QStringLiteral("lock") : QStringLiteral("error_outline"), 20)
                .pixmap(20, 20));
        row->addWidget(icon);
        auto *text = new ThemedLabel(forbidden ? m_s.paymentsSummaryNoPermission() : m_s.paymentsSummaryLoadError(),
            &ColorScheme::onSurface, 14, card);
        text->setObjectName(QStringLiteral("payments-summary-error"));
        text->setWordWrap(true);
        row->addWidget(text, 1);
        if (!forbidden) {
            auto *retry = textButton(m_s.paymentsRetry(), QStringLiteral("payments-summary-retry"), card);
            connect(retry, &QPushButton::clicked, this,
                [this] { m_container.invalidate(paymentsSummaryProvider); });
            row->addWidget(retry);
        }
        layout->addWidget(card);
    } else {
        auto *bar = new QProgressBar(box);
        bar->setObjectName(QStringLiteral("payments-summary-loading"));
        // An equal minimum and maximum of 0 make Qt show a busy bar without a percentage.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setMaximumHeight(4);
        layout->addWidget(bar);
    }
    // Remembered so that the next call can remove this box before it adds its own.
    m_summary = box;
    m_summarySlot->addWidget(box);
}

void PaymentsScreen::showList()
{
    // The constructor added m_list to the stack, which made the stack its parent. Wrapping the
    // list in another widget would make this cast wrong.
    auto *results = static_cast<QStackedWidget *>(m_list->parentWidget());
    const auto value = m_container.read(paymentsListProvider);
    // Groups the widgets that listLoadReady works on, with a handler for failures: a 403 shows the
    // lock and the text about missing rights, other errors the general text and a retry button
    // with the translated caption.
    const ListLoadView view { results, m_state, m_state, m_reloadFailed, m_s.paymentsLoadError(),
        QString(), [this](const std::exception_ptr &error) {
            if (isForbidden(error)) {
                m_state->showEmpty(m_s.paymentsNoPermission(), QString(), QStringLiteral("lock"));
            } else {
                m_state->showError(m_s.paymentsLoadError());
                m_state->retryButton()->setText(m_s.paymentsRetry());
            }
        } };
    // An error carried by a value that is loading again does not count as a failure, so a retry in
    // progress is treated as loading.
    const bool failed = !value.isLoading() && value.hasError();
    // A reload keeps the rows on screen as they are.
    const bool loading = value.isLoading() && (m_listShown || !value.hasValue());
    if (!listLoadReady(view, loading, failed ? value.error() : std::exception_ptr(), m_listShown)) {
        // With no rows on screen the pager would have nothing to step through; while rows stay on
        // screen during a reload or after a failed one, it stays with them.
        if (!m_listShown)
            m_pager->hide();
        return;
    }
    m_listShown = true;
    const PaymentListResponse response = value.value();
    // A reported page below 1 counts as 1, here and in goToPage, so the label and the steps start
    // from the same number.
    const qint64 page = std::max<qint64>(response.page, 1);
    if (response.items.isEmpty()) {
        // Drops the rows of the page before, which would otherwise live on behind the text for an
        // empty result.
        m_list->setContent(nullptr, 0, {});
        results->setCurrentWidget(m_empty);
    } else {
        // The maker can run after this call has ended, so it keeps its own copy of the payments,
        // whose data Qt shares, and plain pointers to the strings and the router instead of the
        // local response.
        const QList<Payment> items = response.items;
        const S *s = &m_s;
        AppRouter *router = &m_router;
        m_list->setContent(nullptr, int(items.size()),
            [items, s, router](int index) { return makePaymentCard(items[index], *s, *router); });
        results->setCurrentWidget(m_list);
    }
    // The pager also shows past page 1 when the response counts fewer than two pages: on page 3
    // with pages at 1 it is the way back. Page 1 of 1 has nowhere to go and hides it.
    if (response.pages >= 2 || page > 1)
        m_pager->showPage(
            page, response.pages, m_s.paymentsPageLabel(page, response.pages, response.total));
    else
        m_pager->hide();
}

void PaymentsScreen::goToPage(int delta)
{
    // Before the first response there is no page to step from, so the request is dropped.
    const auto value = m_container.read(paymentsListProvider);
    if (!value.hasValue())
        return;
    // Steps from the page the response reports, not the one held in the filters: a reported 2 and
    // a step of -1 give 1, while a reported 0 and a step of +1 give 2.
    const int page = int(std::max<qint64>(value.value().page, 1)) + delta;
    m_container.read(financeFiltersProvider.notifier())->setPage(page);
}

} // namespace lapidor
