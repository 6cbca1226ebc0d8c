/*
 * Asks for a payment amount and method, checks the amount against the order's total, and sends the
 * payment. showAddPaymentDialog builds the form and waits for the dialog to close, while
 * savePayment runs as its own task from the confirm button; the two meet in one shared
 * AddPaymentState. The save reloads what is already paid, asks once more when the total would be
 * exceeded or cannot be checked, creates the payment, then invalidates the providers that show it.
 * The dialog can vanish during a wait, so state->dialog must be checked again before the form is
 * touched.
 */
#include "features/orders/presentation/add_payment_dialog.h"
#include "core/utils/money_text.h"

#include "core/app/payroll_freeze.h"
#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/auth/auth_providers.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/providers/locale_provider.h"
#include "core/router/router_view.h"
#include "core/theme/kit_colors.h"
#include "core/utils/json.h"
#include "core/utils/numbers.h"
#include "core/utils/uuid.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "features/orders/data/finance_remote_datasource.h"
#include "features/orders/data/order_payments.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/data/payment_providers.h"
#include "features/orders/presentation/order_payments_texts.h"
#include "l10n/s.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace lapidor {

namespace {

// The codes are what is sent; the user sees their labels. The first one is preselected.
const QStringList offeredPaymentMethods { QStringLiteral("CASH"), QStringLiteral("BANK_TRANSFER"),
    QStringLiteral("CARD"), QStringLiteral("ONLINE") };

// The typed amount: trimmed, commas read as points; none when empty or not a number.
std::optional<double> parsePaymentAmount(const QString &text)
{
    QString trimmed = text.trimmed();
    trimmed.replace(QLatin1Char(','), QLatin1Char('.'));
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    // The C locale makes the point the decimal sign whatever the user's settings, so "12,5" and
    // "12.5" both give 12.5; a lone point gives none.
    const double value = QLocale::c().toDouble(trimmed, &ok);
    return ok ? std::optional(value) : std::nullopt;
}

// Keeps of what is typed or pasted its longest beginning that is digits, at most one point or
// comma, and at most two digits after it.
class PaymentAmountFilter final : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString &input, int &pos) const override
    {
        // The pattern also matches an empty beginning, so text that does not fit is cut, not
        // rejected: "12.345" becomes "12.34" and "-5" becomes empty.
        static const QRegularExpression allowed(QStringLiteral("^\\d*[.,]?\\d{0,2}"));
        const QString kept = allowed.match(input).captured(0);
        if (kept.size() != input.size()) {
            input = kept;
            pos = std::min<int>(pos, int(kept.size()));
        }
        // Acceptable even after a cut: the field takes the shortened text instead of refusing the
        // whole change.
        return Acceptable;
    }
};

QString paymentMoney(double value)
{
    return formatMoneyExact(value, QString());
}

// Shared by the dialog's handlers and a running save. The raw widget pointers belong to the dialog
// and may be used only while dialog is not null; parsed follows the typed text, and added becomes
// the result.
struct AddPaymentState
{
    AddPaymentRequest request;
    OrderPaymentsTexts texts;
    // Made once per dialog, so a save repeated after a failure carries the same id as the first
    // attempt.
    QString clientRequestId = uuidV4();
    std::optional<double> parsed;
    bool saving = false;
    bool added = false;
    QPointer<InWindowDialog> dialog;
    QPointer<QWidget> host;
    FormTextField *amount = nullptr;
    QComboBox *method = nullptr;
    QPushButton *save = nullptr;

    void updateSave() const
    {
        // During a save the button is left alone; savePayment calls this again when it ends with
        // the dialog still open.
        if (save && !saving)
            save->setEnabled(parsed && *parsed > 0);
    }
};

// The freeze runs on its own: the save never waits for it and never hears of its failures.
QCoro::Task<void> startPayrollFreeze(
    PayrollFreezeOnPayment freeze, QString orderId, std::optional<QString> paymentId)
{
    try {
        co_await freeze(std::move(orderId), std::move(paymentId));
    } catch (...) {
    }
}

// The excess confirmation; false when the user did not agree.
QCoro::Task<bool> confirmExcess(QWidget *anchor, const OrderPaymentsTexts &texts,
    const AddPaymentRequest &request, double amount, std::optional<double> paid)
{
    // For a total of 1000 with 700 paid and an amount of 400, after is 1100 and the text reads 400
    // + 700 = 1100 with an excess of 100. The 0.005 is half of one hundredth, so rounding noise of
    // doubles shows no excess.
    const double paidPart = paid && std::isfinite(*paid) && *paid > 0 ? *paid : 0.0;
    const double after = paidPart + amount;
    const QString excess = after - request.orderTotal > 0.005
        ? QStringLiteral(" (+") + paymentMoney(after - request.orderTotal) + QLatin1Char(')')
        : QString();
    const QString summary = paid && *paid > 0
        ? paymentMoney(amount) + QStringLiteral(" + ") + paymentMoney(paidPart) + QStringLiteral(" = ")
            + paymentMoney(after) + QLatin1Char(' ') + request.currency + excess
        : paymentMoney(amount) + QLatin1Char(' ') + request.currency + excess;

    auto *dialog = new InWindowDialog(anchor);
    dialog->setObjectName(QStringLiteral("add-payment-excess"));
    dialog->setTitle(texts.exceedsTitle);
    dialog->setText(texts.exceedsText(
        summary, paymentMoney(request.orderTotal) + QLatin1Char(' ') + request.currency));
    // An empty paid means the sum paid is unknown, not 0: the list failed to load or was
    // truncated. The warning stands in for the missing figures.
    if (!paid) {
        auto *warning = new ThemedLabel(texts.truncated, &ColorScheme::onSurface, 14, nullptr,
            QFont::DemiBold);
        warning->setObjectName(QStringLiteral("add-payment-excess-warning"));
        warning->setTone(&kit::pendingColor);
        warning->setWordWrap(true);
        dialog->setContent(warning);
    }
    dialog->addAction(texts.cancel, InWindowDialog::ActionRole::Cancel);
    dialog->addAction(texts.save, InWindowDialog::ActionRole::Confirm);
    co_return co_await showInWindow(dialog);
}

QCoro::Task<void> savePayment(std::shared_ptr<AddPaymentState> state, ProviderContainer &container)
{
    const std::shared_ptr<Clock> clock = container.read(clockProvider);
    const AddPaymentRequest request = state->request;
    // Notices go to the host, which may be gone after a wait, so it is tested each time.
    const auto notice = [state, clock](const QString &text) {
        if (state->host)
            SnackBar::show(state->host, text, *clock);
    };
    // The dialog stays open during a save, so a second confirm could arrive; saving is set before
    // the first wait and ends it here.
    if (state->saving)
        co_return;
    const std::optional<double> parsed = state->parsed;
    if (!parsed || !std::isfinite(*parsed) || !(*parsed > 0)) {
        notice(state->texts.invalidAmount);
        co_return;
    }
    // Rounds to hundredths before anything is compared or sent; an amount such as 0.004 becomes 0
    // and is refused.
    const double amount = roundHalfAwayFromZero(*parsed * 100.0) / 100.0;
    if (!(amount > 0)) {
        notice(state->texts.invalidAmount);
        co_return;
    }
    state->saving = true;
    state->dialog->setBusy(true);

    try {
        // What is paid now, not when the card last loaded: another payment may have come in.
        std::optional<double> paid;
        // A failed reload does not stop the payment: paid stays empty, and for an order with a
        // total the user is asked to confirm below.
        try {
            container.invalidate(orderPaymentsProvider(request.orderId));
            const OrderPaymentList list
                = co_await container.read(orderPaymentsProvider(request.orderId).future());
            if (!orderPaymentsTruncated(list))
                paid = double(completedTotalKopecks(list.rows, request.currency)) / 100.0;
        } catch (...) {
        }
        // Closed during the reload: nothing has been sent yet, so the save just ends.
        if (!state->dialog) {
            state->saving = false;
            co_return;
        }
        // With a total of 1000 and 700 paid, 300 passes and 300.01 asks. A total of 0 or less sets
        // no limit; above 0, an unknown paid sum asks too.
        if (request.orderTotal > 0 && (!paid || *paid + amount > request.orderTotal + 0.005)) {
            const bool agreed
                = co_await confirmExcess(state->dialog, state->texts, request, amount, paid);
            if (!agreed || !state->dialog) {
                state->saving = false;
                if (state->dialog) {
                    state->dialog->setBusy(false);
                    state->updateSave();
                }
                co_return;
            }
        }

        // Read only now, after the checks that the dialog outlived the waits; the method box lives
        // inside it.
        const QString method = state->method->currentData().toString();
        const Json created = co_await container.read(financeDatasourceProvider)
                                 ->createPayment(request.orderId, amount,
                                     method.isEmpty() ? QStringLiteral("CASH") : method,
                                     request.currency, state->clientRequestId);

        // The payment exists from here on, so the freeze has its own try: a failure to start it
        // must not be shown as a failed payment.
        if (container.read(isOwnerProvider)) {
            try {
                if (PayrollFreezeOnPayment freeze = container.read(payrollFreezeOnPaymentProvider)) {
                    std::optional<QString> paymentId;
                    if (const auto id = created.is_object() ? created.find("id") : created.end();
                        created.is_object() && id != created.end() && id->is_string())
                        paymentId = asString(*id);
                    launchDetached(startPayrollFreeze(std::move(freeze), request.orderId, paymentId),
                        QStringLiteral("payroll margin freeze"));
                }
            } catch (...) {
            }
        }

        // Done even if the dialog has closed meanwhile, so the next read of these providers takes
        // the new payment into account.
        container.invalidate(orderPaymentsProvider(request.orderId));
        container.invalidate(paymentsListProvider);
        container.invalidate(paymentsSummaryProvider);
        container.invalidate(orderProvider(request.orderId));
        // Set before accept, which lets showAddPaymentDialog go on and return it.
        state->added = true;
        if (state->dialog) {
            state->saving = false;
            state->dialog->setBusy(false);
            state->dialog->accept();
        }
    } catch (...) {
        if (state->dialog)
            notice(state->texts.errorPrefix + userErrorText(std::current_exception()));
    }
    // Reached after a failure too: the dialog is released and stays open for another try.
    state->saving = false;
    if (state->dialog) {
        state->dialog->setBusy(false);
        state->updateSave();
    }
}

} // namespace

QCoro::Task<bool> showAddPaymentDialog(
    QWidget *anchor, ProviderContainer &container, AddPaymentRequest request)
{
    const S &s = *container.read(sProvider);
    auto state = std::make_shared<AddPaymentState>(AddPaymentState { request, OrderPaymentsTexts(s) });
    state->host = noticeHost(anchor);

    auto *dialog = new InWindowDialog(anchor);
    state->dialog = dialog;
    dialog->setObjectName(QStringLiteral("add-payment-dialog"));
    dialog->setTitle(state->texts.dialogTitle);
    dialog->setClosesOnScrimClick(false);
    // Confirming only starts savePayment, which closes the dialog itself once the payment is
    // created.
    dialog->setCloseOnConfirm(false);

    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    state->amount = new FormTextField(QStringLiteral("add-payment-amount"), QStringLiteral("payments"), form);
    state->amount->setLabel(state->texts.amountLabel);
    state->amount->edit()->setPlaceholderText(QStringLiteral("0.00"));
    state->amount->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    const OrderPaymentsTexts *texts = &state->texts;
    state->amount->setRule([texts](const QString &text) -> std::optional<QString> {
        // An empty field shows no error, though the save button stays disabled until there is an
        // amount above 0.
        if (text.trimmed().isEmpty())
            return std::nullopt;
        const std::optional<double> value = parsePaymentAmount(text);
        if (!value)
            return texts->enterNumber;
        if (!(*value > 0))
            return texts->amountPositive;
        return std::nullopt;
    });
    column->addWidget(state->amount);

    auto *methodLabel
        = new ThemedLabel(state->texts.methodLabel, &ColorScheme::onSurfaceVariant, 12, form);
    column->addWidget(methodLabel);
    state->method = new QComboBox(form);
    state->method->setObjectName(QStringLiteral("add-payment-method"));
    state->method->setAccessibleName(state->texts.methodLabel);
    for (const QString &code : offeredPaymentMethods)
        state->method->addItem(s.paymentMethodLabel(code), code);
    state->method->setCurrentIndex(0);
    methodLabel->setBuddy(state->method);
    column->addWidget(state->method);
    dialog->setContent(form);

    dialog->addAction(state->texts.cancel, InWindowDialog::ActionRole::Cancel);
    state->save = dialog->addAction(state->texts.save, InWindowDialog::ActionRole::Confirm);
    state->save->setObjectName(QStringLiteral("add-payment-save"));
    state->updateSave();

    QLineEdit *edit = state->amount->edit();
    edit->setValidator(new PaymentAmountFilter(edit));
    // The handlers hold the state weakly; this coroutine and a running save keep it alive, and a
    // signal after both have ended does nothing.
    const std::weak_ptr<AddPaymentState> weak = state;
    QObject::connect(edit, &QLineEdit::textChanged, dialog, [weak](const QString &text) {
        if (const auto state = weak.lock()) {
            state->parsed = parsePaymentAmount(text);
            state->updateSave();
        }
    });
    ProviderContainer *containerPtr = &container;
    QObject::connect(dialog, &InWindowDialog::confirmRequested, dialog, [weak, containerPtr] {
        if (const auto state = weak.lock())
            launchDetached(savePayment(state, *containerPtr), QStringLiteral("save a payment"));
    });

    co_await showInWindow(dialog);
    co_return state->added;
}

} // namespace lapidor
