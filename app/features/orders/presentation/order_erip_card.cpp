/*
 * Renders one order's ERIP invoices as a card and runs the actions on them. Two observers drive
 * the display: a change of the invoice list rebuilds the body and the m_latest and m_open copies,
 * a change of role only touches the buttons, and both end in showButtons. Issue, refresh and
 * cancel go through startAction to runAction, which on success invalidates the list provider
 * instead of editing the card, so the new state returns through the observer. The coroutines can
 * outlive the card, so after each wait they check a QPointer before touching it.
 */
#include "features/orders/presentation/order_erip_card.h"

#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/auth/auth_providers.h"
#include "core/platform/clipboard_service_provider.h"
#include "core/providers/locale_provider.h"
#include "core/router/router_view.h"
#include "core/state/async_value.h"
#include "core/state/consumer.h"
#include "core/theme/kit_colors.h"
#include "core/utils/display_time.h"
#include "core/utils/money_text.h"
#include "core/widgets/card.h"
#include "core/widgets/card_header.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "features/orders/data/erip_invoice_datasource.h"
#include "features/orders/data/erip_providers.h"
#include "features/orders/domain/erip_invoice_view.h"
#include "features/orders/presentation/order_erip_qr_dialog.h"
#include "l10n/s.h"

#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace lapidor {

Q_LOGGING_CATEGORY(lcOrderEripCard, "lapidor.orders.erip_card", QtWarningMsg)

namespace {

// The parent owns the label, but the caller still has to put it into a layout.
ThemedLabel *eripCardLine(const QString &text, const QString &name, QWidget *parent,
    QFont::Weight weight = QFont::Normal)
{
    auto *label = new ThemedLabel(text, &ColorScheme::onSurface, 14, parent, weight);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

} // namespace

// m_s is bound to the object the provider yields now, not copied, so that object must outlive the
// card. The constructor builds the title and the buttons once; later updates replace the body and
// switch the buttons.
OrderEripCard::OrderEripCard(ProviderContainer &container, QString orderId, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_orderId(std::move(orderId))
    , m_s(*container.read(sProvider))
{
    setObjectName(QStringLiteral("order-erip-card"));
    auto *card = new Card(this);
    auto *column = new QVBoxLayout(card);
    column->setSpacing(8);
    auto *title = new CardHeader(m_s.eripCardTitle(), card);
    title->titleLabel()->setObjectName(QStringLiteral("erip-title"));
    column->addWidget(title);
    // A fixed slot between title and buttons: showInvoices swaps the widget inside it, so the body
    // keeps its place however often it is rebuilt.
    m_bodyLayout = new QVBoxLayout;
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_bodyLayout);

    m_actions = new QWidget(card);
    auto *flow = new FlowLayout(m_actions, 8, 8);
    flow->setContentsMargins(0, 4, 0, 0);
    // Every button is a child of m_actions, so hiding that one widget hides the whole row whatever
    // each button's own visibility is.
    const auto button = [this, flow](const QString &text, const char *icon, const char *name,
                            const char *variant) {
        QPushButton *made = iconTextButton(text, QString::fromLatin1(icon),
            QString::fromLatin1(name), QString::fromLatin1(variant), m_actions);
        flow->addWidget(made);
        return made;
    };
    m_issue = button(m_s.eripIssue(), "add", "erip-issue", "filled");
    m_refresh = button(m_s.eripRefresh(), "refresh", "erip-refresh", "outlined");
    m_showQr = button(m_s.eripShowQr(), "qr_code", "erip-show-qr", "outlined");
    m_copyLink = button(m_s.eripCopyLink(), "link", "erip-copy-link", "outlined");
    m_cancel = button(m_s.eripCancel(), "cancel", "erip-cancel", "outlined");
    column->addWidget(m_actions);
    // These three go through startAction and its busy check. The QR and copy buttons call their
    // methods directly and are held back during an action only by being disabled.
    connect(m_issue, &QPushButton::clicked, this, [this] { startAction(EripAction::Issue); });
    connect(m_refresh, &QPushButton::clicked, this, [this] { startAction(EripAction::Refresh); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { startAction(EripAction::Cancel); });
    connect(m_showQr, &QPushButton::clicked, this, &OrderEripCard::showQr);
    connect(m_copyLink, &QPushButton::clicked, this, &OrderEripCard::copyLink);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);

    // The observers come last because their callbacks use the buttons, m_actions and m_bodyLayout,
    // which must exist by then.
    observe(this, m_container, currentRoleProvider, [this](const QString &role) {
        m_role = role;
        showButtons();
    });
    // The passed value is ignored: showInvoices reads the provider itself.
    observe(this, m_container, orderEripInvoicesProvider(m_orderId),
        [this](const AsyncValue<QList<EripInvoiceView>> &) { showInvoices(); });
}

// Defined here because destroying the two unique_ptr members needs the complete EripInvoiceView,
// which the header only declares.
OrderEripCard::~OrderEripCard() = default;

// Rebuilds the body from nothing: a fresh widget replaces the old one, if there was one, and
// exactly one of the three branches (list, error, loading) fills it. showButtons must run last,
// since it reads the state set here.
void OrderEripCard::showInvoices()
{
    if (m_body) {
        m_bodyLayout->removeWidget(m_body);
        delete m_body;
    }
    m_body = new QWidget(this);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_bodyLayout->addWidget(m_body);

    const auto value = m_container.read(orderEripInvoicesProvider(m_orderId));
    // Reset before the branches because the error and loading branches set none of these.
    // Otherwise the buttons would still act on an invoice of an earlier list.
    m_latest.reset();
    m_open.reset();
    m_listShown = false;
    value.when(
        [&](const QList<EripInvoiceView> &invoices) {
            m_listShown = true;
            // A loaded but empty list still counts as shown: with both copies null, a managing
            // role sees the issue button alone.
            if (invoices.isEmpty()) {
                auto *none = new ThemedLabel(
                    m_s.eripNoInvoice(), &ColorScheme::onSurfaceVariant, 14, m_body);
                none->setObjectName(QStringLiteral("erip-empty"));
                column->addWidget(none);
                return;
            }
            // The first entry is taken as the latest; nothing is sorted here, so this relies on
            // the order of the list. The body describes this invoice, while cancelling acts on
            // m_open, which may be a different entry.
            const EripInvoiceView &latest = invoices.first();
            m_latest = std::make_unique<EripInvoiceView>(latest);
            if (const std::optional<EripInvoiceView> open = openEripInvoice(invoices))
                m_open = std::make_unique<EripInvoiceView>(*open);
            column->addWidget(eripCardLine(
                m_s.eripInvoiceNo() + latest.invoiceNo, QStringLiteral("erip-invoice-no"), m_body));
            column->addWidget(eripCardLine(
                latest.statusLabel, QStringLiteral("erip-status"), m_body, QFont::DemiBold));
            if (!latest.accountNo.isEmpty())
                column->addWidget(eripCardLine(m_s.eripAccountNo() + latest.accountNo,
                    QStringLiteral("erip-account-no"), m_body));
            column->addWidget(
                eripCardLine(m_s.eripAmount() + formatMoneyExact(latest.amount, latest.currency),
                    QStringLiteral("erip-amount"), m_body));
            if (latest.expiresAt)
                column->addWidget(eripCardLine(m_s.eripPayBy() + displayDate(*latest.expiresAt),
                    QStringLiteral("erip-expires"), m_body));
        },
        [&](const std::exception_ptr &error) {
            // The technical description goes to the log only; the person reads the text from
            // eripFailureText.
            qCWarning(lcOrderEripCard).noquote()
                << "erip invoices not loaded: " + describeError(error);
            auto *row = new QHBoxLayout;
            auto *failed = new ThemedLabel(m_s.eripLoadFailed() + eripFailureText(error),
                &ColorScheme::onSurface, 14, m_body);
            failed->setTone(&kit::pendingColor);
            failed->setObjectName(QStringLiteral("erip-load-failed"));
            failed->setWordWrap(true);
            row->addWidget(failed, 1);
            auto *retry = textButton(m_s.eripRetry(), QStringLiteral("erip-retry"), m_body);
            connect(retry, &QPushButton::clicked, this,
                [this] { m_container.invalidate(orderEripInvoicesProvider(m_orderId)); });
            row->addWidget(retry, 0, Qt::AlignVCenter);
            column->addLayout(row);
        },
        [&] {
            auto *bar = new QProgressBar(m_body);
            bar->setObjectName(QStringLiteral("erip-loading"));
            // An empty range turns QProgressBar into a busy indicator without a percentage.
            bar->setRange(0, 0);
            bar->setTextVisible(false);
            bar->setMaximumHeight(4);
            column->addWidget(bar);
        });
    showButtons();
}

// Derives all button states from m_role, m_listShown, m_latest, m_open and m_busy, so it has to
// run after any of them changes. Example: a managing role with one invoice that is not open sees
// issue, refresh and QR; once an invoice is open, issue disappears, and cancel appears if the role
// may cancel and the invoice is cancellable. Being busy disables buttons but does not change which
// ones are shown.
void OrderEripCard::showButtons()
{
    const bool manage = canManageEripInvoices(m_role);
    m_actions->setVisible(m_listShown);
    m_issue->setVisible(m_listShown && manage && !m_open);
    m_refresh->setVisible(manage && m_latest);
    m_showQr->setVisible(bool(m_latest));
    m_copyLink->setVisible(m_latest && !m_latest->invoiceUrl.isEmpty());
    m_cancel->setVisible(canCancelEripInvoice(m_role) && m_open && m_open->isCancellable());
    for (QPushButton *button : { m_issue, m_refresh, m_showQr, m_copyLink, m_cancel })
        button->setEnabled(!m_busy);
}

void OrderEripCard::setBusy(bool busy)
{
    m_busy = busy;
    showButtons();
}

// Picks the target at the moment of the click: the order id for issuing, an invoice id for the
// other two. The id is passed by value, so a list reload during the request cannot redirect the
// action.
void OrderEripCard::startAction(EripAction action)
{
    if (m_busy)
        return;
    switch (action) {
    case EripAction::Issue:
        launchDetached(runAction(action, m_orderId), QStringLiteral("erip issue"));
        return;
    case EripAction::Refresh:
        if (m_latest)
            launchDetached(runAction(action, m_latest->id), QStringLiteral("erip refresh"));
        return;
    // Cancelling asks first. The card is not busy while the question is open, so other actions can
    // still start.
    case EripAction::Cancel:
        if (m_open)
            launchDetached(confirmCancel(m_open->id), QStringLiteral("erip cancel"));
        return;
    }
}

// Takes the id by value because m_open may be reset or replaced while the question is open; the
// answer then still applies to the invoice that was asked about.
QCoro::Task<void> OrderEripCard::confirmCancel(QString invoiceId)
{
    QPointer<OrderEripCard> self(this);
    auto *dialog = new InWindowDialog(this);
    dialog->setObjectName(QStringLiteral("erip-cancel-dialog"));
    dialog->setText(m_s.eripCancelQuestion());
    dialog->addAction(m_s.eripClose(), InWindowDialog::ActionRole::Cancel)
        ->setObjectName(QStringLiteral("erip-cancel-close"));
    // Filled, in the error colour: the customer loses the way to pay.
    dialog->addAction(m_s.eripCancel(), InWindowDialog::ActionRole::Destructive)
        ->setObjectName(QStringLiteral("erip-cancel-confirm"));
    // The card can be destroyed during this wait, so self is tested before anything of the card is
    // used.
    const bool confirmed = co_await showInWindow(dialog);
    if (!confirmed || !self)
        co_return;
    co_await self->runAction(EripAction::Cancel, invoiceId);
}

QCoro::Task<void> OrderEripCard::runAction(EripAction action, QString targetId)
{
    const std::shared_ptr<EripInvoiceBackendDatasource> datasource
        = m_container.read(eripInvoiceDatasourceProvider);
    // Checked again although startAction did so: a confirmed cancel arrives here after its dialog,
    // when another action may already be running. Without a datasource the call ends silently.
    if (!datasource || m_busy)
        co_return;
    // Everything needed after the request is taken now, since members cannot be read once the card
    // is gone. The host has its own QPointer because a failure notice can still be shown there
    // without the card.
    QPointer<OrderEripCard> self(this);
    QPointer<QWidget> host = noticeHost(this);
    ProviderContainer &container = m_container;
    const std::shared_ptr<Clock> clock = container.read(clockProvider);
    const QString orderId = m_orderId;
    const QString failedPrefix = m_s.eripFailed();
    setBusy(true);
    // Stored rather than handled in the catch block, so that success and failure both reach the
    // setBusy(false) at the end.
    std::exception_ptr failure;
    try {
        switch (action) {
        case EripAction::Issue:
            co_await datasource->create(targetId);
            break;
        case EripAction::Refresh:
            co_await datasource->refresh(targetId);
            break;
        case EripAction::Cancel:
            co_await datasource->cancel(targetId);
            break;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The invalidation uses the local copies and so happens even if the card was closed meanwhile.
    // A failure leaves the list as it is and only reports.
    if (!failure) {
        // The server's new state.
        container.invalidate(orderEripInvoicesProvider(orderId));
    } else {
        qCWarning(lcOrderEripCard).noquote() << "erip action failed: " + describeError(failure);
        if (host)
            SnackBar::show(host, failedPrefix + eripFailureText(failure), *clock);
    }
    if (self)
        self->setBusy(false);
}

// Shows the code of the latest invoice, not of the open one. The dialog's request keeps its own
// copies of the id and payment number, so a later reset of m_latest does not affect it.
void OrderEripCard::showQr()
{
    if (m_latest)
        openOrderEripQrDialog(this, m_container, m_s, *m_latest);
}

// Repeats the condition under which the button is visible. The link is copied even when no host is
// found for the notice.
void OrderEripCard::copyLink()
{
    if (!m_latest || m_latest->invoiceUrl.isEmpty())
        return;
    m_container.read(clipboardServiceProvider)->setText(m_latest->invoiceUrl);
    if (QWidget *host = noticeHost(this))
        SnackBar::show(host, m_s.eripLinkCopied(), *m_container.read(clockProvider));
}

} // namespace lapidor
