/*
 * Builds the payroll page for one month and runs the reads and writes behind it. Button handlers
 * pass their coroutines to start(); load() fetches the rates, lines and counters, puts them in the
 * members and calls render(), which rebuilds the list from those members. Writes go the same
 * round: they save to the store and then load again, so the page shows what was read back rather
 * than what was clicked. Loads may overlap, and m_generation decides which of them may write the
 * members. A coroutine can outlive the page, so after a wait a QPointer is checked before the page
 * is touched again.
 */
#include "features/payroll/presentation/payroll_screen.h"

#include "core/async/detached.h"
#include "core/async/task_registry.h"
#include "core/auth/auth_providers.h"
#include "core/state/container.h"
#include "core/utils/display_time.h"
#include "core/utils/money_text.h"
#include "core/utils/numbers.h"
#include "core/widgets/content_width.h"
#include "core/widgets/expansion_card.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/page_header.h"
#include "core/widgets/reload_failure_banner.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/switch_button.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/payroll/data/payroll_providers.h"
#include "features/payroll/domain/accruals.h"
#include "features/payroll/domain/payroll_sheets.h"
#include "features/payroll/presentation/payroll_rates_dialog.h"
#include "features/payroll/presentation/xlsx_export_action.h"
#include "features/shifts/domain/work_day.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace lapidor {

namespace {

// A share of 0..1 as whole percent, halves away from zero.
QString wholePercent(double share)
{
    // A share of 0.125 becomes 12.5 and shows as "13". Nothing is clamped: 1.2 would show as
    // "120".
    return QString::number(std::llround(share * 100));
}

ListTile *statusTile(const QString &name, const QString &icon, const QString &title,
    const QString &subtitle, QWidget *parent)
{
    auto *tile = new ListTile(title, parent);
    tile->setObjectName(name);
    tile->setLeadingIcon(icon);
    tile->setSubtitle(subtitle);
    return tile;
}

// Who is signed in, copied out of the auth state so that a coroutine can hold it across a wait.
// Both strings are empty when nobody is signed in.
struct SignedIn
{
    QString id;
    QString name;
};

SignedIn signedIn(ProviderContainer &container)
{
    const AuthState state = container.read(authProvider);
    if (!state.user)
        return {};
    return { state.user->id, state.user->fullName };
}

} // namespace

PayrollScreen::PayrollScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("payroll-screen"));
    const DateTime today = m_container.read(clockProvider)->now().toLocal();
    // The month is kept as its first day, so addMonths() never has to shorten a date: from 31
    // January one step would land on 28 or 29 February, and the next on that same day of March.
    // The day is taken in local time, which decides the month around midnight at its edge.
    m_month = QDate(today.year(), today.month(), 1);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto *header = new PageHeader(QStringLiteral("Начисления"), true, this);
    connect(header, &PageHeader::backRequested, this, &PayrollScreen::backRequested);
    m_export = new XlsxExportAction(this, QStringLiteral("Выгрузить ведомость в xlsx"),
        QStringLiteral("Ведомость выгружается…"), QStringLiteral("payroll-export"), header);
    connect(m_export->button(), &QToolButton::clicked, this, &PayrollScreen::exportSheet);
    header->addAction(m_export);
    auto *rates = iconButton(
        QStringLiteral("tune"), QStringLiteral("Ставки"), QStringLiteral("payroll-rates"), header);
    connect(rates, &QToolButton::clicked, this,
        [this] { start(editRates(), QStringLiteral("payroll rates")); });
    header->addAction(rates);
    page->addWidget(header);

    auto *switcher = new QWidget(this);
    auto *line = new QHBoxLayout(switcher);
    line->setContentsMargins(16, 0, 16, 0);
    auto *prev = iconButton(QStringLiteral("chevron_left"), QStringLiteral("Предыдущий месяц"),
        QStringLiteral("payroll-prev"), switcher);
    connect(prev, &QToolButton::clicked, this, [this] { shift(-1); });
    m_monthLabel = new ThemedLabel(QString(), &ColorScheme::onSurface, 16, switcher);
    m_monthLabel->setObjectName(QStringLiteral("payroll-month"));
    m_monthLabel->setAlignment(Qt::AlignCenter);
    auto *next = iconButton(QStringLiteral("chevron_right"), QStringLiteral("Следующий месяц"),
        QStringLiteral("payroll-next"), switcher);
    connect(next, &QToolButton::clicked, this, [this] { shift(1); });
    line->addStretch(1);
    line->addWidget(prev);
    line->addWidget(m_monthLabel);
    line->addWidget(next);
    line->addStretch(1);
    page->addWidget(switcher);
    // The month stays on screen after a failed reload; above it why it was not read again.
    m_reloadFailed = new ReloadFailureBanner(this);
    m_reloadFailed->setObjectName(QStringLiteral("payroll-reload-failed"));
    connect(m_reloadFailed, &ReloadFailureBanner::retryRequested, this,
        [this] { start(load(), QStringLiteral("payroll load")); });
    page->addWidget(m_reloadFailed);

    auto *content = new QWidget;
    // m_column->parentWidget() is this content widget; addTiles() and addList() use it as the
    // parent of what they create.
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(16, 8, 16, 24);
    m_column->setSpacing(8);
    QScrollArea *scroll = pageScrollArea(
        contentColumn(content, ContentWidth::Text), QStringLiteral("payroll-scroll"), this);
    page->addWidget(scroll, 1);
    // Under the list, in line with its right edge: the room of the list's scroll bar is kept
    // free while the bar shows.
    auto *footer = new QWidget;
    m_footerRow = new QHBoxLayout(footer);
    m_footerRow->setContentsMargins(16, 0, 16, 16);
    m_footerRow->addStretch(1);
    // Two layers: the outer m_footer is what placeApprove() shows and hides, and its right margin
    // gives way to the scroll bar; the inner footer holds m_footerRow, where the button goes, in a
    // column of the same width as the list.
    m_footer = new QWidget(this);
    auto *footerRoom = new QHBoxLayout(m_footer);
    footerRoom->setContentsMargins(0, 0, 0, 0);
    footerRoom->addWidget(contentColumn(footer, ContentWidth::Text));
    QScrollBar *bar = scroll->verticalScrollBar();
    // A maximum above 0 means the list is taller than its view, so the bar takes up width; at 0
    // everything fits and the margin goes back to 0. The layout is the connection's context, so
    // the lambda is not called once the layout is gone, and the bar it uses is the sender itself.
    connect(bar, &QScrollBar::rangeChanged, footerRoom, [footerRoom, bar](int, int maximum) {
        footerRoom->setContentsMargins(0, 0, maximum > 0 ? bar->sizeHint().width() : 0, 0);
    });
    page->addWidget(m_footer);
    // Has to come last, as it uses the label, the export action, the column and the footer made
    // above. With no lines yet it shows the loading view and hides the footer; the reading itself
    // waits for showEvent().
    render();
}

PayrollScreen::~PayrollScreen() = default;

QString PayrollScreen::basis(const Accrual &line)
{
    if (line.piece)
        return *line.piece;
    if (!line.rate)
        return QStringLiteral("ставка не задана");
    switch (line.kind) {
    case AccrualKind::visit:
        return QStringLiteral("за выезд ") + formatMoneyExact(*line.rate);
    case AccrualKind::installation:
        return QStringLiteral("за установку ") + formatMoneyExact(*line.rate)
            + QStringLiteral(", доля ") + wholePercent(line.base) + QLatin1Char('%');
    case AccrualKind::manual:
        return QStringLiteral("ручная запись");
    default:
        // The rate in its real-number form (5.0, 7.5), with the decimal comma of the screens.
        return formatDouble(*line.rate).replace(u'.', u',') + QStringLiteral("% от ")
            + formatMoneyExact(line.base);
    }
}

// Qt sends a show event each time the page is shown again, so m_shown limits this load to the
// first one. Later loads come from the month arrows, the retry buttons and finished writes.
void PayrollScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    start(load(), QStringLiteral("payroll load"));
}

// Worked out from m_month at the moment of the call, so it changes as soon as shift() runs, before
// the new lines are in. Coroutines that need the month after a wait therefore take a copy first.
QString PayrollScreen::ym() const
{
    return monthKey(DateTime::local(m_month.year(), m_month.month(), 1));
}

// The common way to run a coroutine from a click. QCoro tasks start eagerly, so the task has
// already run up to its first suspension when it arrives here. The scope object has to live
// through the launch, which is why it is a named local. Nobody waits for the result, so load(),
// writeThenLoad() and frozenMargins() catch failures themselves and put them on the page.
void PayrollScreen::start(QCoro::Task<void> task, QString what)
{
    const TaskOwnerScope owner(&m_container);
    launchDetached(std::move(task), std::move(what));
}

void PayrollScreen::notice(const QString &text)
{
    SnackBar::show(this, text, *m_container.read(clockProvider));
}

// Rebuilds the whole column from the members. The old widgets have to go first, since addTiles()
// and addList() only append. The stretch at the end keeps a short list at the top of the view.
// Rows the user had opened are reopened by employeeRow() from m_expanded.
void PayrollScreen::render()
{
    m_monthLabel->setText(displayMonth(ym()));
    m_export->setAvailable(m_lines && !payrollRows(*m_lines).isEmpty());
    discardLaidOutWidgets(m_column);
    addTiles();
    addList();
    m_column->addStretch(1);
    placeApprove();
}

// Replaces the approve button according to the current state. It is apart from the rest of
// render() because load() also calls it alone after a failed reload, when the list must stay
// untouched but approval must go.
void PayrollScreen::placeApprove()
{
    // Without this each call would add one more button to the row. When there is none yet,
    // findChild() gives null and delete does nothing.
    delete findChild<QPushButton *>(QStringLiteral("payroll-approve"));
    // Approval needs lines that were read without a later failure, a month not yet approved and at
    // least one employee row. m_failure matters on its own: after a failed reload m_lines is still
    // set, and those lines may be out of date.
    const bool offered = !m_failure && m_lines && !m_approved && !payrollRows(*m_lines).isEmpty();
    m_footer->setVisible(offered);
    if (!offered)
        return;
    QPushButton *approveButton
        = iconTextButton(QStringLiteral("Утвердить ведомость"), QStringLiteral("task_alt"),
            QStringLiteral("payroll-approve"), QStringLiteral("filled"), m_footer);
    connect(approveButton, &QPushButton::clicked, this,
        [this] { start(approve(), QStringLiteral("payroll approve")); });
    // Adding the button to the row moves it from m_footer, its parent at creation, to the inner
    // footer widget. The lookup above still finds it, because findChild() searches the whole
    // subtree.
    m_footerRow->addWidget(approveButton);
}

void PayrollScreen::addTiles()
{
    // Every tile tells about the month's data: none while it has not been read.
    if (!m_lines)
        return;
    QWidget *parent = m_column->parentWidget();
    // Two tiles depend on this: the warning about rates and the frozen shares. Both call for a
    // change that would alter the month's accruals, and those are no longer recalculated once the
    // sheet is approved. One unset rate of the four is enough for the warning.
    const bool open = !m_approved;
    if (open
        && (!m_rates.managerPercent || !m_rates.surveyorPerVisit || !m_rates.engraverPercent
            || !m_rates.installerPerJob))
        m_column->addWidget(
            statusTile(QStringLiteral("payroll-rates-missing"), QStringLiteral("warning_amber"),
                QStringLiteral("Не все ставки заданы — такие строки по нулям"),
                QStringLiteral("Ставки — значок вверху справа"), parent));
    if (m_approved)
        m_column->addWidget(
            statusTile(QStringLiteral("payroll-approved"), QStringLiteral("verified"),
                QStringLiteral("Ведомость утверждена: ") + m_approved->approvedByName, QString(),
                parent));
    if (m_unassigned > 0)
        m_column->addWidget(
            statusTile(QStringLiteral("payroll-no-manager"), QStringLiteral("person_off"),
                QStringLiteral("Оплат без менеджера: ") + QString::number(m_unassigned)
                    + QStringLiteral(" (заказ не из обращения)"),
                QStringLiteral("Назначить — в карточке заказа"), parent));
    if (m_withoutMargin > 0)
        m_column->addWidget(
            statusTile(QStringLiteral("payroll-no-margin"), QStringLiteral("money_off"),
                QStringLiteral("Оплат без себестоимости: ") + QString::number(m_withoutMargin)
                    + QStringLiteral(" — от маржи не начислено"),
                QStringLiteral("Себестоимость известна меньше чем у 90 % суммы заказа"), parent));
    if (open && !m_frozen.isEmpty()) {
        ListTile *frozen = statusTile(QStringLiteral("payroll-frozen"), QStringLiteral("ac_unit"),
            QStringLiteral("Доли маржи заморожены: ") + QString::number(m_frozen.size()),
            QStringLiteral("Посмотреть и пересчитать по смете"), parent);
        frozen->setChevron(true);
        connect(frozen, &ListTile::activated, this,
            [this] { start(frozenMargins(), QStringLiteral("payroll frozen margins")); });
        m_column->addWidget(frozen);
    }
}

// Shows exactly one of four states, and their order matters. A failed first load also has no
// lines, so it must be tested before the loading state, or the page would seem to load forever. A
// failure with lines still on screen does not count here: load() reports that one in the banner.
void PayrollScreen::addList()
{
    QWidget *parent = m_column->parentWidget();
    if (m_failure && !m_lines) {
        auto *failed = new StateView(parent);
        failed->setObjectName(QStringLiteral("payroll-failed"));
        failed->retryButton()->setObjectName(QStringLiteral("payroll-retry"));
        failed->showLoadFailure(
            QString(), m_failure, QStringLiteral("Начисления не загрузились · Повторить"));
        connect(failed, &StateView::retryRequested, this,
            [this] { start(load(), QStringLiteral("payroll load")); });
        m_column->addWidget(failed);
        return;
    }
    if (!m_lines) {
        auto *loading = new StateView(parent);
        loading->setObjectName(QStringLiteral("payroll-loading"));
        loading->showLoading(QString());
        m_column->addWidget(loading);
        return;
    }
    const QList<PayrollRow> rows = payrollRows(*m_lines);
    if (rows.isEmpty()) {
        auto *empty = new ThemedLabel(
            QStringLiteral("За месяц начислений нет"), &ColorScheme::onSurfaceVariant, 14, parent);
        empty->setObjectName(QStringLiteral("payroll-empty"));
        empty->setAlignment(Qt::AlignCenter);
        m_column->addWidget(empty);
        return;
    }
    const bool open = !m_approved;
    for (const PayrollRow &row : rows)
        m_column->addWidget(employeeRow(row, open));
}

// Makes the card of one employee. Its body comes from a builder function that may run after this
// call, so the builder holds copies of the row and flags, and a QPointer to the page in place of a
// bare this.
QWidget *PayrollScreen::employeeRow(const PayrollRow &row, bool open)
{
    QString subtitle = QStringLiteral("поводов: ") + QString::number(row.accruals.size());
    if (row.rateMissing())
        subtitle += QStringLiteral(" · есть строки без ставки");
    bool engraving = false;
    for (const Accrual &line : row.accruals)
        engraving = engraving || line.kind == AccrualKind::engraving;
    // The switch between piece rate and percent appears just where it can change something: the
    // employee has at least one engraving line and the month is still open. With a visit line and
    // an engraving line it is there; once the month is approved it is not.
    const bool piece = open && engraving;
    const bool pieceOn = m_rates.pieceEngravers.contains(row.userKey);
    const QPointer<PayrollScreen> self(this);
    auto *card = new ExpansionCard(
        row.userName.isEmpty() ? QStringLiteral("Без имени") : row.userName, subtitle,
        [self, row, piece, pieceOn]() -> QWidget * {
            if (!self)
                return nullptr;
            auto *body = new QWidget;
            auto *lines = new QVBoxLayout(body);
            lines->setContentsMargins(0, 0, 0, 0);
            lines->setSpacing(0);
            for (const Accrual &line : row.accruals)
                lines->addWidget(self->lineTile(line, body));
            if (piece) {
                Switch *toggle = nullptr;
                lines->addWidget(switchRow(QStringLiteral("piece-") + row.userKey,
                    QStringLiteral("Гравировка по расценке"),
                    QStringLiteral("Портрет по размеру, знак, элемент — «Ставки»"),
                    QMargins(16, 8, 0, 0), body, &toggle));
                // Set before toggled is connected. The other way round, merely building the body
                // of an employee already on piece rate would count as a click, save the rates and
                // reload the month.
                toggle->setChecked(pieceOn);
                QObject::connect(
                    toggle, &Switch::toggled, self, [self, key = row.userKey](bool on) {
                        self->start(self->setPiece(key, on), QStringLiteral("payroll piece"));
                    });
            }
            return body;
        },
        m_column->parentWidget());
    card->setObjectName(QStringLiteral("payroll-") + row.userKey);
    card->setTrailingText(formatMoneyExact(row.total()));
    // The set is keyed by user and is not cleared when the month changes, so a row opened in May
    // is also open in June if the employee has one there.
    if (m_expanded.contains(row.userKey))
        card->setExpanded(true);
    connect(card, &ExpansionCard::expandedChanged, this, [this, key = row.userKey](bool expanded) {
        if (expanded)
            m_expanded.insert(key);
        else
            m_expanded.remove(key);
    });
    return card;
}

// The subtitle begins with basis(); the margin share and the month of origin follow where the line
// has them. A marginShare of 0.4 adds "от маржи 40 %".
QWidget *PayrollScreen::lineTile(const Accrual &line, QWidget *parent) const
{
    QString title = accrualKindLabel(line.kind);
    if (line.orderNumber)
        title += QStringLiteral(" · ") + *line.orderNumber;
    QStringList parts { basis(line) };
    if (line.marginShare)
        parts.append(
            QStringLiteral("от маржи ") + wholePercent(*line.marginShare) + QStringLiteral(" %"));
    if (line.carriedFrom)
        parts.append(QStringLiteral("перенесено из ") + displayMonth(*line.carriedFrom));
    auto *tile = new ListTile(title, parent);
    tile->setObjectName(QStringLiteral("payroll-line-") + line.id);
    tile->setSubtitle(parts.join(QStringLiteral(" · ")));
    tile->setTrailingText(formatMoneyExact(line.amount));
    return tile;
}

// The month must change before load() is called, because load() takes its month from ym() straight
// away. Quick repeated clicks each start a load, and the generation check in load() keeps just the
// last.
void PayrollScreen::shift(int months)
{
    m_month = m_month.addMonths(months);
    start(load(), QStringLiteral("payroll load"));
}

// Reads the month and puts it on the page. Everything up to the first co_await runs within the
// call itself and may use the members freely; after it, the work is done on locals until the page
// is known to exist and this load to be the latest. Without a store or a loader it returns and
// changes nothing.
QCoro::Task<void> PayrollScreen::load()
{
    const std::shared_ptr<PayrollStore> store = m_container.read(payrollStoreProvider);
    const PayrollLoader loader = m_container.read(payrollLoaderProvider);
    if (!store || !loader)
        co_return;
    // Each load takes the next number and may write only while that number is current. If loads 5
    // and 6 overlap, the answer of 5 finds m_generation at 6 and is dropped, whichever of them
    // comes back first.
    const quint64 generation = ++m_generation;
    const QString month = ym();
    // Another month starts empty; the same month keeps its lines until the new ones are in.
    if (month != m_linesMonth) {
        m_lines.reset();
        // Back to that month later is another month again: its lines are gone.
        m_linesMonth.clear();
        m_failure = nullptr;
        m_reloadFailed->hide();
        render();
    }
    const QPointer<PayrollScreen> self(this);
    try {
        const PayrollRates rates = co_await store->rates();
        const PayrollMonthLoad loaded = co_await loadPayrollMonth(store, loader, rates, month);
        // Gathered in locals and moved to the members in one go after the last wait, so the page
        // never mixes the counters of one read with the lines of another. When the load brings no
        // sources, the counters stay 0, the list stays empty and their tiles do not appear.
        int unassigned = 0;
        int withoutMargin = 0;
        QList<FrozenMarginRow> frozen;
        if (loaded.sources) {
            const PayrollSources &sources = *loaded.sources;
            unassigned = unassignedPayments(sources, month);
            withoutMargin = paymentsWithoutMargin(sources, rates, month);
            // Frozen shares matter only when managers are paid from the margin. The extra request
            // to the store is skipped otherwise, and also when there is no share to ask about.
            if (rates.managerBase == ManagerBase::margin && !sources.marginShares.isEmpty())
                frozen = frozenMarginRows(
                    sources, co_await store->frozenMargins(sources.marginShares.keys()), month);
        }
        // Another month, or the same one loaded again, has taken over the screen.
        if (!self || self->m_generation != generation)
            co_return;
        self->m_rates = rates;
        self->m_approved = loaded.approved;
        self->m_lines = loaded.lines;
        self->m_linesMonth = month;
        // Cleared before render(), because placeApprove() offers no approval while a failure is
        // recorded.
        self->m_failure = nullptr;
        self->m_reloadFailed->hide();
        self->m_unassigned = unassigned;
        self->m_withoutMargin = withoutMargin;
        self->m_frozen = frozen;
        self->render();
    } catch (...) {
        // The same test as on success: a late failure of a load already replaced must not put an
        // error over the newer month.
        if (self && self->m_generation == generation) {
            // Has to be stored before the calls below, since both placeApprove() and render() read
            // it.
            self->m_failure = std::current_exception();
            if (self->m_lines) {
                // The month on screen stays as it is; only its approval waits for a good read.
                self->m_reloadFailed->showFailure(
                    QStringLiteral("Начисления не загрузились"), self->m_failure);
                self->placeApprove();
            } else {
                self->render();
            }
        }
    }
}

// The shared tail of writes made from the page. It loads again after a failed write too, so that a
// switch the user has just flipped goes back to what the store holds.
QCoro::Task<void> PayrollScreen::writeThenLoad(QCoro::Task<void> write, QString failurePrefix)
{
    const QPointer<PayrollScreen> self(this);
    // The exception is carried out of the handler because C++ does not allow co_await inside a
    // catch block, and the reload below has to run after a failure as well.
    std::exception_ptr failure;
    try {
        co_await std::move(write);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        self->notice(failurePrefix + userErrorText(failure));
    co_await self->load();
}

QCoro::Task<void> PayrollScreen::setPiece(QString userKey, bool on)
{
    const std::shared_ptr<PayrollStore> store = m_container.read(payrollStoreProvider);
    if (!store)
        co_return;
    // What is saved is the full set of rates from the last load with this one user changed, not a
    // separate setting.
    co_await writeThenLoad(store->saveRates(m_rates.withPieceEngraver(userKey, on)),
        QStringLiteral("Режим не сохранён: "));
}

QCoro::Task<void> PayrollScreen::editRates()
{
    const QPointer<PayrollScreen> self(this);
    const std::shared_ptr<PayrollStore> store = m_container.read(payrollStoreProvider);
    if (!store)
        co_return;
    // The dialog does the saving, so a failed save leaves it open with the typed values. The
    // lambda holds the store by shared_ptr and not the page, so saving does not depend on the page
    // still being there.
    const std::optional<PayrollRates> rates = co_await PayrollRatesDialog::ask(
        this, m_rates, [store](PayrollRates rates) { return store->saveRates(std::move(rates)); });
    // No rates means the dialog was cancelled and there is nothing to read again. New rates are
    // not copied into m_rates here: load() reads them back together with the lines calculated from
    // them.
    if (!rates || !self)
        co_return;
    co_await self->load();
}

QCoro::Task<void> PayrollScreen::approve()
{
    if (!m_lines || m_lines->isEmpty())
        co_return;
    // What is on screen now is what gets approved.
    const QList<Accrual> lines = *m_lines;
    // Copied together with the lines, before the question is asked: a load that finishes while the
    // dialog is open may replace the members, and the month and total in the question must match
    // what is then stored.
    const QString month = ym();
    double total = 0.0;
    for (const PayrollRow &row : payrollRows(lines))
        total += row.total();
    const QPointer<PayrollScreen> self(this);
    const bool yes = co_await confirmInWindow(this,
        { QStringLiteral("Утвердить ведомость ") + displayMonth(month),
            QStringLiteral("Итого ") + formatMoneyExact(total)
                + QStringLiteral(".\nПосле утверждения начисления месяца не пересчитываются; "
                                 "поздние оплаты и возвраты лягут в следующий месяц."),
            QStringLiteral("Утвердить") });
    // The page is checked before m_container is used below, as that member is gone if the page was
    // closed during the question.
    if (!yes || !self)
        co_return;
    const std::shared_ptr<PayrollStore> store = m_container.read(payrollStoreProvider);
    if (!store)
        co_return;
    co_await writeThenLoad(
        store->approve(PayrollMonth { month, lines, signedIn(m_container).name }),
        QStringLiteral("Не утверждена: "));
}

// Goes in two steps: a dialog lists the frozen shares and lets one be picked, then the live share
// for that order is fetched, confirmed and stored. Closing the list without a pick ends it with no
// change.
QCoro::Task<void> PayrollScreen::frozenMargins()
{
    const QPointer<PayrollScreen> self(this);
    auto *dialog = new InWindowDialog(this);
    dialog->setObjectName(QStringLiteral("payroll-frozen-dialog"));
    dialog->setTitle(QStringLiteral("Доли маржи заморожены"));
    dialog->setText(QStringLiteral(
        "Доля взята первым начислением: правка сметы или себестоимости её не меняет. "
        "«Пересчитать» берёт долю по текущей смете и замораживает заново."));
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    // Shared between the click handlers and this coroutine, so the pick can still be read after
    // the dialog has closed. It stays empty when the dialog is simply closed.
    auto chosen = std::make_shared<std::optional<FrozenMarginRow>>();
    for (const FrozenMarginRow &row : std::as_const(m_frozen)) {
        auto *entry = new QWidget(list);
        auto *line = new QHBoxLayout(entry);
        line->setContentsMargins(0, 0, 0, 0);
        auto *label = new ThemedLabel(frozenMarginLabel(row), &ColorScheme::onSurface, 14, entry);
        label->setWordWrap(true);
        line->addWidget(label, 1);
        QPushButton *refreeze = textButton(
            QStringLiteral("Пересчитать долю"), QStringLiteral("refreeze-") + row.orderId, entry);
        // The row is captured by value, because a load finishing behind the dialog may replace
        // m_frozen and the references into it.
        connect(refreeze, &QPushButton::clicked, dialog, [dialog, chosen, row] {
            *chosen = row;
            dialog->accept();
        });
        line->addWidget(refreeze);
        rows->addWidget(entry);
    }
    dialog->setContent(list);
    dialog->addAction(QStringLiteral("Закрыть"), InWindowDialog::ActionRole::Cancel);
    co_await showInWindow(dialog);
    if (!*chosen || !self)
        co_return;
    const FrozenMarginRow row = **chosen;
    // The store, the share lookup and the user are all read before the next wait, so the steps
    // after it need the page only for messages, the question and the reload.
    const std::shared_ptr<PayrollStore> store = m_container.read(payrollStoreProvider);
    const PayrollLiveShare liveShare = m_container.read(payrollLiveShareProvider);
    const SignedIn user = signedIn(m_container);
    std::exception_ptr failure;
    try {
        const std::optional<double> live = co_await liveShare(row.orderId);
        const std::optional<MarginRecompute> recompute
            = marginRecompute(user.id, user.name, live, row.share);
        if (!self)
            co_return;
        // No recompute means there is no new share to write, so it ends with a message and without
        // a reload.
        if (!recompute) {
            self->notice(QStringLiteral(
                "Доля по текущей смете та же или без себестоимости — пересчитывать нечего"));
            co_return;
        }
        // The order of the tests counts: the question is a wait in itself, so the page must be
        // checked again after the answer and not just before it.
        if (!co_await self->confirmRecompute(row.orderNumber, *recompute) || !self || !store)
            co_return;
        co_await store->refreezeMargin(row.orderId, *recompute);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Unlike writeThenLoad(), a failure here ends without a reload, and the month stays on screen
    // as it was.
    if (failure) {
        self->notice(QStringLiteral("Доля не пересчитана: ") + userErrorText(failure));
        co_return;
    }
    co_await self->load();
}

// Takes its arguments by value, as a coroutine keeps its own copies of those, while references
// could dangle during the wait. Nothing of the page is touched after the dialog closes, so the
// caller alone has to check that it still exists.
QCoro::Task<bool> PayrollScreen::confirmRecompute(QString orderNumber, MarginRecompute recompute)
{
    auto *dialog = new InWindowDialog(this);
    dialog->setObjectName(QStringLiteral("payroll-refreeze-dialog"));
    dialog->setTitle(QStringLiteral("Пересчитать долю ") + orderNumber);
    dialog->setText(QStringLiteral("Было ") + percentOf(recompute.from)
        + QStringLiteral(" → станет ") + percentOf(recompute.to)
        + QStringLiteral(". Пересчёт запишется с вашим именем."));
    dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel);
    dialog->addAction(QStringLiteral("Пересчитать"), InWindowDialog::ActionRole::Confirm)
        ->setObjectName(QStringLiteral("refreeze-confirm"));
    co_return co_await showInWindow(dialog);
}

void PayrollScreen::exportSheet()
{
    if (!m_lines || m_lines->isEmpty())
        return;
    // The lines on screen and the month they belong to, whatever loads meanwhile.
    const QString month = ym();
    // Empty for a month still open, so the workbook is built without an approver.
    const std::optional<QString> approver
        = m_approved ? std::optional<QString>(m_approved->approvedByName) : std::nullopt;
    const DateTime modified = m_container.read(clockProvider)->now().toLocal();
    // All that the sheet needs is copied into the function, with no pointer to the page: it runs
    // on a worker thread, while the page may load another month or be closed. The organisation's
    // name is the one value passed in when it runs.
    XlsxBuild build = [lines = *m_lines, approver, month, modified](const QString &orgName) {
        return buildPayrollXlsx(lines, approver, orgName, month, modified);
    };
    start(m_export->run(m_container, std::move(build),
              QStringLiteral("vedomost-") + month + QStringLiteral(".xlsx"),
              QStringLiteral("Ведомость не выгружена: ")),
        QStringLiteral("payroll export"));
}

} // namespace lapidor
