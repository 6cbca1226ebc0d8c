/*
 * Shows the list of attestations, opens one over the list, and starts new ones. The list comes
 * from attestationsProvider: the constructor observes it, show() turns each state into a loading
 * view, an error or rows, and fillRows() rebuilds the rows. Refreshing and creating do not edit
 * the rows themselves; they invalidate the provider, and the new value returns through show().
 * Once a list has arrived it stays on screen through later loads and failures, which is what
 * m_loaded records.
 */
#include "features/training/presentation/attestation_screen.h"

#include "core/async/detached.h"
#include "core/async/task_registry.h"
#include "core/state/consumer.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/page_header.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/reload_failure_banner.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/staff/data/staff_providers.h"
#include "features/training/data/training_providers.h"
#include "features/training/presentation/attestation_detail.h"
#include "features/training/presentation/training_labels.h"
#include "features/training/presentation/training_page_parts.h"

#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

constexpr int fabMargin = 16;
constexpr int fabHeight = 56;
// Upper limit for the list in the staff dialog, in pixels; longer lists scroll.
constexpr int staffListMaxHeight = 420;

// "Кого аттестовать": the id of the staff member chosen, none when dismissed.
QCoro::Task<std::optional<QString>> pickStaff(QWidget *anchor, QList<StaffEntry> staff)
{
    auto *dialog = new InWindowDialog(anchor);
    dialog->setObjectName(QStringLiteral("attest-staff-dialog"));
    dialog->setTitle(QStringLiteral("Кого аттестовать"));
    auto *rows = new QWidget;
    auto *column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Shared between the row handlers and this coroutine, so the choice can still be read after
    // the dialog and its rows are gone. It starts without a value.
    auto chosen = std::make_shared<std::optional<QString>>();
    const QPointer<InWindowDialog> guard(dialog);
    for (const StaffEntry &entry : staff) {
        auto *row = new ListTile(entry.name.isEmpty() ? entry.id : entry.name, rows);
        row->setObjectName(QStringLiteral("attest-staff-") + entry.id);
        row->setLeadingIcon(QStringLiteral("person_outline"));
        // The id is stored before the dialog is accepted, as accepting is what lets the waiting
        // coroutine go on and read it.
        QObject::connect(row, &ListTile::activated, rows, [guard, chosen, id = entry.id] {
            *chosen = id;
            if (guard)
                guard->accept();
        });
        column->addWidget(row);
    }
    // A long staff list scrolls inside the dialog.
    QScrollArea *scroll = pageScrollArea(rows, QStringLiteral("attest-staff-list"), nullptr);
    scroll->viewport()->setAutoFillBackground(false);
    rows->setAutoFillBackground(false);
    scroll->setMaximumHeight(staffListMaxHeight);
    // Short lists get just the height they need: rows of 180 px give 180, rows of 900 px give 420.
    // The hint is meaningful only once the rows have been added.
    scroll->setMinimumHeight(std::min(staffListMaxHeight, rows->sizeHint().height()));
    dialog->setContent(scroll);
    dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel);
    if (!co_await showInWindow(dialog))
        co_return std::nullopt;
    co_return *chosen;
}

} // namespace

// Puts the state view and the list into one stack, with the reload banner above it and the button
// for a new attestation floating on top.
AttestationScreen::AttestationScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_header(new PageHeader(QStringLiteral("Аттестации"), true, this))
    , m_body(new QStackedWidget(this))
    , m_state(new StateView(m_body))
    , m_reloadFailed(new ReloadFailureBanner(this))
    , m_rows(nullptr)
    , m_new(nullptr)
{
    setObjectName(QStringLiteral("attestation-screen"));
    closeOnEscape(this);
    connect(m_header, &PageHeader::backRequested, this, &QWidget::close);
    QToolButton *refreshButton = iconButton(QStringLiteral("refresh"), QStringLiteral("Обновить"),
        QStringLiteral("attest-refresh"), m_header);
    connect(refreshButton, &QToolButton::clicked, this, &AttestationScreen::refresh);
    m_header->addAction(refreshButton);
    // Pulling the list down, on the desktop.
    auto *refreshKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // F5 works only while the focus is on this screen or inside it, so it does not refresh from
    // elsewhere in the window.
    refreshKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refreshKey, &QShortcut::activated, this, &AttestationScreen::refresh);

    m_state->setObjectName(QStringLiteral("attest-state"));
    connect(m_state, &StateView::retryRequested, this, &AttestationScreen::refresh);
    // Added first, so it has index 0 and the scrolled list below gets index 1, the number show()
    // relies on.
    m_body->addWidget(m_state);
    m_reloadFailed->setObjectName(QStringLiteral("attest-reload-failed"));
    connect(
        m_reloadFailed, &ReloadFailureBanner::retryRequested, this, &AttestationScreen::refresh);
    auto *content = new QWidget;
    m_rows = new QVBoxLayout(content);
    // The bottom margin is 16 + 56 + 2 * 16 = 104 px, so the last row can be scrolled clear of the
    // floating button.
    m_rows->setContentsMargins(16, 16, 16, 16 + fabHeight + 2 * fabMargin);
    m_rows->setSpacing(0);
    m_body->addWidget(pageScrollArea(content, QStringLiteral("attest-scroll"), m_body));

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(m_header);
    page->addWidget(m_reloadFailed);
    page->addWidget(m_body, 1);

    // A child of the screen but in no layout, so that it can lie over the list. It has to be
    // placed by hand, here and after each resize.
    m_new = iconTextButton(QStringLiteral("Новая"), QStringLiteral("add"),
        QStringLiteral("attest-new"), QStringLiteral("tonal"), this);
    m_new->setIconSize(QSize(24, 24));
    m_new->setMinimumHeight(fabHeight);
    connect(m_new, &QPushButton::clicked, this, [this] {
        const TaskOwnerScope owner(&m_container);
        launchDetached(create(), QStringLiteral("attestation create"));
    });
    placeFloatingButton(m_new, fabMargin);

    // Comes last because show() uses the stack, the state view, the banner and the row layout,
    // which must all exist by then.
    observe(this, m_container, attestationsProvider,
        [this](const AsyncValue<QList<Attestation>> &value) { show(value); });
}

AttestationScreen::~AttestationScreen() = default;

// Handles loading, then failure, then a value; each of the first two has one form before the first
// list has arrived and another after it. An empty list counts as loaded too.
void AttestationScreen::show(const AsyncValue<QList<Attestation>> &value)
{
    if (value.isLoading()) {
        // A fetch again keeps the list on screen.
        if (!m_loaded) {
            m_state->showLoading(QString());
            m_body->setCurrentWidget(m_state);
        }
        // A banner from an earlier failure also stays during the new fetch, until a value hides it
        // or another failure replaces its text.
        return;
    }
    if (value.hasError()) {
        // A failed fetch again keeps the list and says why above it.
        if (m_loaded) {
            m_reloadFailed->showFailure(QStringLiteral("Не загрузилось"), value.error());
            return;
        }
        // Without a list the error takes the whole body, so the banner is not needed as well.
        m_reloadFailed->hide();
        m_state->showError(QStringLiteral("Не загрузилось: ") + userErrorText(value.error()));
        m_body->setCurrentWidget(m_state);
        return;
    }
    m_reloadFailed->hide();
    m_loaded = *value.valueOrNull();
    fillRows(*m_loaded);
    m_body->setCurrentIndex(1);
}

// Drops all rows and builds them anew, so nothing of the previous list is carried over. An empty
// list gives a single line of text instead.
void AttestationScreen::fillRows(const QList<Attestation> &attestations)
{
    discardLaidOutWidgets(m_rows);
    QWidget *content = m_rows->parentWidget();
    if (attestations.isEmpty()) {
        auto *empty = new ThemedLabel(
            QStringLiteral("Аттестаций пока нет"), &ColorScheme::onSurfaceVariant, 14, content);
        empty->setObjectName(QStringLiteral("attest-empty"));
        empty->setContentsMargins(24, 24, 24, 24);
        m_rows->addWidget(empty);
    }
    for (const Attestation &attestation : attestations) {
        auto *row = new ListTile(
            attestation.userName.isEmpty() ? attestation.userId : attestation.userName, content);
        row->setObjectName(QStringLiteral("attest-") + attestation.id);
        row->setSubtitle(attestationStatusText(attestation));
        row->setChevron(true);
        // The handler holds its own copy of the attestation, so it does not depend on m_loaded,
        // which the next fetch replaces.
        connect(row, &ListTile::activated, this, [this, attestation] {
            openPageOver(this, new AttestationDetail(m_container, attestation));
        });
        m_rows->addWidget(row);
    }
    // Takes up the spare height, so that a few rows stay at the top instead of spreading out.
    m_rows->addStretch(1);
}

void AttestationScreen::refresh()
{
    m_container.invalidate(attestationsProvider);
}

// Fetches the staff, lets the user pick one and creates the attestation. Everything needed from
// the container is read before the first wait, because the screen may be gone after it. Dismissing
// the dialog ends the run without a request.
QCoro::Task<void> AttestationScreen::create()
{
    const std::shared_ptr<StaffDirectory> directory = m_container.read(staffDirectoryProvider);
    // With no staff directory there is nobody to choose from, and the click does nothing.
    if (!directory)
        co_return;
    const QPointer<AttestationScreen> self(this);
    ProviderContainer *container = &m_container;
    const std::shared_ptr<TrainingStore> store = container->read(trainingStoreProvider);
    const std::shared_ptr<Clock> clock = container->read(clockProvider);
    QList<StaffEntry> staff;
    try {
        staff = co_await directory->list();
    } catch (...) {
        // Without the list nothing opens and nothing is said; the log keeps the reason.
        userErrorText(std::current_exception());
        co_return;
    }
    // The dialog needs a living screen as its anchor.
    if (!self)
        co_return;
    const std::optional<QString> userId = co_await pickStaff(self, staff);
    if (!userId)
        co_return;
    try {
        co_await store->createAttestation(*userId);
        // Success has no message of its own: the list is fetched again through the provider. This
        // works with the local pointer, so it also happens when the screen was closed during the
        // request.
        container->invalidate(attestationsProvider);
    } catch (...) {
        // Built before the check of the screen, so that the failure goes through userErrorText,
        // and with it to the log, even if nobody is left to see the message.
        const QString text
            = QStringLiteral("Не создано: ") + userErrorText(std::current_exception());
        if (self)
            SnackBar::show(self, text, *clock);
    }
}

void AttestationScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The size of the screen has changed, and no layout moves the button along with it.
    placeFloatingButton(m_new, fabMargin);
}

} // namespace lapidor
