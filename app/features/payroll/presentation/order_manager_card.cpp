/*
 * Shows who an order's payments are credited to and lets an owner change it. The card observes two
 * providers, the owner flag and the order's manager, stores what they deliver and redraws itself
 * from both in showState. Its button starts a detached coroutine that loads the staff, asks for a
 * choice, stores it and invalidates the manager provider, which brings the new value back to the
 * card through its observer. The coroutine may outlive the card, so after each wait it relies on
 * guarded pointers and on objects it took hold of beforehand.
 */
#include "features/payroll/presentation/order_manager_card.h"

#include "core/async/detached.h"
#include "core/async/task_registry.h"
#include "core/auth/auth_providers.h"
#include "core/router/router_view.h"
#include "core/state/consumer.h"
#include "core/utils/display_time.h"
#include "core/widgets/card.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/muted_icon.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/payroll/data/order_manager_providers.h"
#include "features/staff/data/staff_providers.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

QString nameOr(const QString &name, const QString &none)
{
    return name.isEmpty() ? none : name;
}

// The member picked in the dialog; none when it was dismissed.
QCoro::Task<std::optional<StaffEntry>> pickMember(QWidget *context, QList<StaffEntry> staff)
{
    auto *dialog = new InWindowDialog(context);
    dialog->setObjectName(QStringLiteral("order-manager-picker"));
    dialog->setTitle(QStringLiteral("Менеджер заказа"));
    // Shared between the tile handlers and this coroutine, so the choice can still be read
    // whatever becomes of the dialog. It stays empty unless a tile was activated, which is why the
    // result of showInWindow is not needed.
    auto chosen = std::make_shared<std::optional<StaffEntry>>();
    if (staff.isEmpty()) {
        dialog->setText(QStringLiteral("Других сотрудников в организации нет"));
    } else {
        auto *list = new QWidget;
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (const StaffEntry &member : staff) {
            auto *tile = new ListTile(nameOr(member.name, QStringLiteral("Без имени")), list);
            tile->setObjectName(QStringLiteral("order-manager-") + member.id);
            // The member is captured by value, since the loop's reference is gone by the time a
            // tile is activated.
            QObject::connect(tile, &ListTile::activated, dialog, [dialog, chosen, member] {
                *chosen = member;
                dialog->accept();
            });
            rows->addWidget(tile);
        }
        dialog->setContent(list);
    }
    dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel);
    co_await showInWindow(dialog);
    co_return *chosen;
}

} // namespace

// The order id and the current manager are taken by value because the coroutine needs them after
// it suspends. The container is held by reference and must outlive the whole run.
QCoro::Task<void> assignOrderManager(QWidget *context, ProviderContainer &container,
    QString orderId, std::optional<OrderManager> current)
{
    // Read before the first suspension; the shared pointers then keep both objects alive until the
    // coroutine ends.
    const std::shared_ptr<OrderManagerStore> store = container.read(orderManagerStoreProvider);
    const std::shared_ptr<StaffDirectory> directory = container.read(staffDirectoryProvider);
    if (!store || !directory || !context)
        co_return;
    // The context can be destroyed during any wait below, so from here on it is reached only
    // through this guard.
    const QPointer<QWidget> guard(context);
    // Notices outlive the card: they go where the page's notices go.
    const QPointer<QWidget> host(noticeHost(context));
    ProviderContainer *owner = &container;
    const std::shared_ptr<Clock> clock = container.read(clockProvider);
    QList<StaffEntry> staff;
    try {
        staff = co_await directory->list();
    } catch (...) {
        const QString text = QStringLiteral("Сотрудники не загрузились: ")
            + userErrorText(std::current_exception());
        // The place for notices may have gone during the wait too, so it is checked before each
        // use.
        if (host)
            SnackBar::show(host, text, *clock);
        co_return;
    }
    // If the card was closed or hidden while the staff loaded, no dialog opens over whatever is
    // shown now.
    if (!guard || !guard->isVisible())
        co_return;
    // The current manager is matched by id, so choosing the same person again is not offered. If
    // that leaves nobody, the picker shows its text about no other staff instead of a list.
    if (current)
        staff.removeIf([&](const StaffEntry &member) { return member.id == current->managerId; });
    // From here on the card itself is not needed: a choice already made is stored even if the card
    // disappears meanwhile.
    const std::optional<StaffEntry> chosen = co_await pickMember(guard, staff);
    if (!chosen)
        co_return;
    // Read after the dialog closes, so the assignment is signed by whoever is logged in at that
    // moment. Without a user both the id and the name are empty.
    const AuthState auth = owner->read(authProvider);
    const OrderManagerPerson by { auth.user ? auth.user->id : QString(),
        auth.user ? auth.user->fullName : QString() };
    try {
        co_await store->assign(orderId, by, { chosen->id, chosen->name });
    } catch (...) {
        // A failed assignment ends here without invalidating the provider, so the card goes on
        // showing the manager it had.
        const QString text
            = QStringLiteral("Менеджер не назначен: ") + userErrorText(std::current_exception());
        if (host)
            SnackBar::show(host, text, *clock);
        co_return;
    }
    owner->invalidate(orderManagerProvider(orderId));
    if (host)
        SnackBar::show(host, QStringLiteral("Менеджер назначен: ") + chosen->name, *clock);
}

// Three cases: no manager, one taken from the lead, and one assigned by hand. Only the last names
// who assigned it, with "руководитель" standing in for an empty name, and adds the time when it is
// known.
QString OrderManagerCard::subtitle(const std::optional<OrderManager> &manager)
{
    if (!manager)
        return QStringLiteral("Оплаты по заказу никому не начисляются");
    if (manager->source == OrderManagerSource::lead)
        return QStringLiteral("Ответственный обращения — меняется в обращении");
    QString text
        = QStringLiteral("Назначил ") + nameOr(manager->setByName, QStringLiteral("руководитель"));
    if (manager->setAt)
        text += QLatin1Char(' ') + displayStamp(*manager->setAt);
    return text;
}

OrderManagerCard::OrderManagerCard(ProviderContainer &container, QString orderId, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_orderId(std::move(orderId))
{
    setObjectName(QStringLiteral("order-manager-card"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *card = new Card(this);
    layout->addWidget(card);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);

    m_line = new QWidget(card);
    auto *line = new QHBoxLayout(m_line);
    line->setContentsMargins(16, 12, 8, 12);
    line->setSpacing(16);
    line->addWidget(new MutedIcon(QStringLiteral("badge"), 24, m_line), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = new ThemedLabel(QString(), &ColorScheme::onSurface, 16, m_line);
    m_title->setObjectName(QStringLiteral("order-manager-title"));
    // Names come from data, so plain text keeps any markup characters in them visible instead of
    // letting the label interpret them.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    texts->addWidget(m_title);
    m_subtitle = new ThemedLabel(QString(), &ColorScheme::onSurfaceVariant, 14, m_line);
    m_subtitle->setObjectName(QStringLiteral("order-manager-subtitle"));
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setWordWrap(true);
    texts->addWidget(m_subtitle);
    m_progress = new QProgressBar(m_line);
    m_progress->setObjectName(QStringLiteral("order-manager-progress"));
    // An empty range turns the bar into a busy indicator without a percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(4);
    texts->addWidget(m_progress);
    line->addLayout(texts, 1);
    m_assign = textButton(QString(), QStringLiteral("order-manager-assign"), m_line);
    line->addWidget(m_assign, 0, Qt::AlignVCenter);
    cardLayout->addWidget(m_line);

    connect(m_assign, &QPushButton::clicked, this, [this] {
        // The manager is read at the click, not when the handler is connected. A null pointer
        // means no value is loaded, and that is passed on as no current manager.
        const std::optional<OrderManager> *current = m_manager.valueOrNull();
        const TaskOwnerScope owner(&m_container);
        launchDetached(
            assignOrderManager(this, m_container, m_orderId, current ? *current : std::nullopt),
            QStringLiteral("assign order manager"));
    });

    // The observers come last because showState touches the labels, the bar and the button, which
    // must exist by then. Either one may deliver first, so each stores its value and redraws the
    // whole card.
    observe(this, m_container, isOwnerProvider, [this](const bool &owner) {
        m_owner = owner;
        showState();
    });
    // Without the store (not an owner) the provider asks nothing.
    observe(this, m_container, orderManagerProvider(m_orderId),
        [this](const AsyncValue<std::optional<OrderManager>> &manager) {
            m_manager = manager;
            showState();
        });
}

OrderManagerCard::~OrderManagerCard() = default;

// Redraws from m_owner and m_manager alone, so it can run after any change. The branches return
// early, and each sets the texts it needs because the labels keep what an earlier state left in
// them.
void OrderManagerCard::showState()
{
    if (!m_owner) {
        hide();
        return;
    }
    showOncePlaced(this);
    // Two levels of absence: a null pointer means nothing has loaded, while a pointer to an empty
    // optional means the order is known to have no manager.
    const std::optional<OrderManager> *manager = m_manager.valueOrNull();
    // The bar is for a load with nothing to show yet; a reload that still has a value leaves the
    // line as it is.
    m_progress->setVisible(!manager && m_manager.isLoading());
    // Hidden first and shown again only at the end, so the loading and error states never offer
    // the button.
    m_assign->hide();
    // The name is set again below only once a value is present, so finding "order-manager" means
    // the line shows a loaded result.
    m_line->setObjectName(QString());
    // A settled error wins over a value that may still be held. While a retry is running the error
    // is passed over, and the card shows that value or the loading state.
    if (m_manager.hasError() && !m_manager.isLoading()) {
        m_title->setText(QStringLiteral("Менеджер заказа"));
        m_subtitle->setText(QStringLiteral("Не загрузился: ") + userErrorText(m_manager.error()));
        m_subtitle->show();
        return;
    }
    if (!manager) {
        m_title->setText(QStringLiteral("Менеджер заказа"));
        m_subtitle->hide();
        return;
    }
    m_line->setObjectName(QStringLiteral("order-manager"));
    m_title->setText(*manager ? QStringLiteral("Менеджер заказа: ")
                + nameOr((*manager)->managerName, QStringLiteral("без имени"))
                              : QStringLiteral("Менеджер заказа: не назначен"));
    m_subtitle->setText(subtitle(*manager));
    m_subtitle->show();
    // A manager who comes from the lead is changed there, so the button appears only for an order
    // without a manager or with one assigned by hand.
    if (!*manager || (*manager)->source == OrderManagerSource::assigned) {
        m_assign->setText(*manager ? QStringLiteral("Сменить") : QStringLiteral("Назначить"));
        m_assign->show();
    }
}

} // namespace lapidor
