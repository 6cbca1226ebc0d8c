/*
 * Shows an icon button to the owner which, once confirmed, runs the repository's phone key
 * backfill and puts a progress ring in the icon's place meanwhile. Observers keep the repository
 * and the visibility current, and m_busy keeps a second run from starting beside the first.
 */
#include "features/customers/presentation/phone_key_backfill_button.h"

#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/auth/auth_providers.h"
#include "core/state/consumer.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/customers/data/customers_providers.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QToolButton>

namespace lapidor {

namespace {

const QString checkTitle = QStringLiteral("Проверить телефоны клиентов");

} // namespace

PhoneKeyBackfillButton::PhoneKeyBackfillButton(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_button = iconButton(QStringLiteral("phone_callback"), checkTitle,
        QStringLiteral("phone-key-backfill"), this);
    // The ring sits where the icon was, in a box of the button's size.
    auto *ringBox = new QWidget(this);
    // Matching the button's size keeps the neighbouring widgets still when the two are swapped.
    ringBox->setFixedSize(m_button->sizeHint());
    auto *ringLayout = new QHBoxLayout(ringBox);
    ringLayout->setContentsMargins(0, 0, 0, 0);
    m_progress = new ProgressRing(20, 2, ringBox);
    m_progress->setObjectName(QStringLiteral("phone-key-backfill-progress"));
    m_progress->setFixedSize(20, 20);
    ringBox->setToolTip(checkTitle);
    ringLayout->addWidget(m_progress, 0, Qt::AlignCenter);
    ringBox->hide();
    layout->addWidget(m_button);
    layout->addWidget(ringBox);
    connect(m_button, &QToolButton::clicked, this,
        [this] { launchDetached(run(), QStringLiteral("phone key backfill")); });

    // run() uses whichever repository was delivered last.
    observe(this, m_container, customersRepositoryProvider,
        [this](const std::shared_ptr<CustomersRepository> &repository) { m_repository = repository; });
    observe(this, m_container, isOwnerProvider, [this](const bool &owner) { setVisible(owner); });
}

PhoneKeyBackfillButton::~PhoneKeyBackfillButton() = default;

// Exactly one of the button and the ring's box is shown; the box is hidden rather than the ring so
// that it gives up its space too.
void PhoneKeyBackfillButton::setBusy(bool busy)
{
    m_busy = busy;
    m_button->setVisible(!busy);
    m_progress->parentWidget()->setVisible(busy);
}

// Asks, runs the backfill and restores the button. Success shows no message; only a failure does.
QCoro::Task<void> PhoneKeyBackfillButton::run()
{
    if (m_busy)
        co_return;
    QPointer<PhoneKeyBackfillButton> self(this);
    const bool confirmed = co_await confirmInWindow(this,
        ConfirmSpec { .title = checkTitle,
            .text = QStringLiteral("Клиенты, заведённые раньше, получат ключ номера: заказ из "
                                   "обращения найдёт их по телефону, даже если имя записано иначе. "
                                   "Нужна связь; данные клиентов не меняются."),
            .confirmText = QStringLiteral("Проверить") });
    // m_busy is tested again because it is set only after the confirmation, so another run may
    // have begun while this dialog was open. The test of self has to come before it.
    if (!confirmed || !self || m_busy)
        co_return;
    setBusy(true);
    // These locals let the call finish and its failure be reported even if the button is destroyed
    // during the wait.
    const std::shared_ptr<CustomersRepository> repository = m_repository;
    const std::shared_ptr<Clock> clock = m_container.read(clockProvider);
    const QPointer<QWidget> host = window();
    try {
        co_await repository->backfillPhoneKeys();
    } catch (...) {
        const QString text = QStringLiteral("Проверка телефонов не прошла: ")
            + userErrorText(std::current_exception());
        if (host)
            SnackBar::show(host, text, *clock);
    }
    // Reached after success and failure alike, so the icon comes back in both cases.
    if (self)
        setBusy(false);
}

} // namespace lapidor
