/*
 * Shows who receives new leads and in what order, and lets the head or a member change that. Each
 * provider callback stores its part of the state (members, leads, settings, viewer, role, shift
 * shares) and calls rebuild, which draws the whole list again from that state and a single reading
 * of the clock. Buttons and menus start detached coroutines that write through the rotation store
 * or the distributor and then invalidate a provider, so a change reaches the rows by way of the
 * next answer. Coroutines that may outlive the screen hold a QPointer and copies of what they need
 * before their first wait.
 */
#include "features/leads/presentation/lead_rotation_screen.h"

#include "core/async/detached.h"
#include "core/async/task_registry.h"
#include "core/auth/auth_providers.h"
#include "core/state/consumer.h"
#include "core/theme/kit_colors.h"
#include "core/utils/display_time.h"
#include "core/utils/errors.h"
#include "core/utils/unit_labels.h"
#include "core/widgets/card.h"
#include "core/widgets/content_width.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/list_load_state.h"
#include "core/widgets/muted_icon.h"
#include "core/widgets/page_header.h"
#include "core/widgets/popup_menu.h"
#include "core/widgets/reload_failure_banner.h"
#include "core/widgets/section_header.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/tone_icon.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/leads/data/distribution_providers.h"
#include "features/leads/data/lead_distributor.h"
#include "features/leads/data/leads_providers.h"
#include "features/leads/data/rotation_providers.h"
#include "features/leads/data/rotation_shares_providers.h"
#include "features/leads/domain/lead_codes.h"
#include "features/leads/domain/lead_distribution.h"
#include "features/leads/presentation/lead_stuck_card.h"
#include "features/shifts/domain/work_day.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace lapidor {

namespace {

// Misses in a row that pause a member by themselves.
constexpr int autoPauseMisses = 2;
// The menu entry spells out "3 часа" in its own text, so a change here needs the same change
// there.
constexpr int manualPauseHours = 3;

// "HH:mm dd.MM" of a moment.
QString clockAndDay(const DateTime &time)
{
    return displayClockTime(time) + QLatin1Char(' ') + displayDayMonth(time);
}

// This and the function below are passed on as functions, not as colours: the card's tint and the
// icon take them and ask the current kit themselves.
QColor errorContainer()
{
    return kit::colors().errorContainer;
}

QColor onErrorContainer()
{
    return kit::colors().onErrorContainer;
}

// A line of an icon, a title and a wrapped text under it; with trailing, that widget at its
// end. On the error container the texts and the icon take its colour.
QWidget *infoLine(const QString &name, const QString &icon, const QString &title,
    const QString &subtitle, bool onError, QWidget *trailing = nullptr, bool dense = false)
{
    auto *row = new QWidget;
    row->setObjectName(name);
    // The wrapped labels need more height as the row gets narrower; the row has to pass that
    // dependency on to the list's layout through its size policy.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    row->setSizePolicy(policy);
    auto *line = new QHBoxLayout(row);
    const int vertical = dense ? 4 : 8;
    // A trailing button brings the right margin down to 4, dense or not. Dense lines have no side
    // margins because the layout around them already indents them.
    line->setContentsMargins(dense ? 0 : 16, vertical, trailing ? 4 : (dense ? 0 : 16), vertical);
    line->setSpacing(16);
    if (!icon.isEmpty()) {
        QWidget *glyph = onError
            ? static_cast<QWidget *>(new ToneIcon(icon, 24, onErrorContainer, row))
            : new MutedIcon(icon, 24, row);
        line->addWidget(glyph, 0, Qt::AlignTop);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    const ThemedLabel::Role strong
        = onError ? &ColorScheme::onErrorContainer : &ColorScheme::onSurface;
    const ThemedLabel::Role soft
        = onError ? &ColorScheme::onErrorContainer : &ColorScheme::onSurfaceVariant;
    auto *heading = new ThemedLabel(title, strong, dense ? 14 : 16, row);
    heading->setObjectName(name + QStringLiteral("-title"));
    heading->setWordWrap(true);
    texts->addWidget(heading);
    if (!subtitle.isEmpty()) {
        auto *below = new ThemedLabel(subtitle, soft, dense ? 12 : 14, row);
        below->setObjectName(name + QStringLiteral("-subtitle"));
        below->setWordWrap(true);
        texts->addWidget(below);
    }
    // The texts keep together at the top of a row that the menu button makes taller.
    texts->addStretch(1);
    line->addLayout(texts, 1);
    if (trailing) {
        // The button is created without a parent, so the row takes ownership here and it goes away
        // with the row at the next rebuild.
        trailing->setParent(row);
        line->addWidget(trailing, 0, Qt::AlignTop);
    }
    // Title and subtitle are joined so that a screen reader gets the whole line from the row
    // itself.
    row->setAccessibleName(subtitle.isEmpty() ? title : title + QLatin1Char('\n') + subtitle);
    return row;
}

// The widget between the list's side margins; with atStart, only as wide as it needs.
QWidget *padded(QWidget *widget, QWidget *parent, bool atStart = false)
{
    auto *holder = new QWidget(parent);
    auto *line = new QHBoxLayout(holder);
    line->setContentsMargins(16, 0, 16, 0);
    line->addWidget(widget);
    if (atStart)
        line->addStretch(1);
    return holder;
}

// The small input dialog of the screen: the trimmed text once send took it, none on "Отмена".
// While send fails the dialog stays open with the text and the reason (an ArgumentError's own
// words for an answer that cannot be used).
QCoro::Task<std::optional<QString>> ask(QWidget *context, QString title, QString hint,
    QString initial, std::function<QCoro::Task<void>(QString answer)> send)
{
    if (!context)
        co_return std::nullopt;
    auto *dialog = new InWindowDialog(context);
    dialog->setObjectName(QStringLiteral("rotation-ask"));
    dialog->setTitle(title);
    auto *input = new QLineEdit;
    input->setObjectName(QStringLiteral("rotation-input"));
    input->setPlaceholderText(hint);
    input->setText(initial);
    input->setAccessibleName(title);
    dialog->setContent(input);
    dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel);
    dialog->addAction(QStringLiteral("Готово"), InWindowDialog::ActionRole::Confirm)
        ->setObjectName(QStringLiteral("rotation-ask-done"));
    // Shared between the guard, the send callback and this coroutine, because the callbacks are
    // kept by the dialog and not by this function.
    auto answer = std::make_shared<QString>();
    // The guard accepts every text, an empty one too; it serves to store the trimmed answer before
    // send reads it. Judging the answer is left to send, which throws an ArgumentError for one it
    // refuses.
    dialog->setAcceptGuard([input, answer] {
        *answer = input->text().trimmed();
        return true;
    });
    dialog->setSend([answer, send] { return send(*answer); }, QString(),
        [](const std::exception_ptr &failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const ArgumentError &refusal) {
                return refusal.message(); // the answer itself cannot be used
            } catch (...) {
            }
            return QStringLiteral("Не сохранено: ") + userErrorText(failure);
        });
    if (!co_await showInWindow(dialog))
        co_return std::nullopt;
    co_return *answer;
}

// What the give-out of leads without owner did, or why it failed.
QCoro::Task<QString> assignUnownedText(std::shared_ptr<LeadDistributor> distributor)
{
    // Every failure becomes text here, so runBulk always gets past its wait and can clear its
    // running flag. Three leads to one member and two to another read "Роздано: A — 3, B — 2"; an
    // empty result is told as nobody being in the rotation.
    try {
        const QList<QPair<QString, int>> given = co_await distributor->assignUnowned();
        if (given.isEmpty())
            co_return QStringLiteral("Раздать некому: в раздаче никого");
        QStringList parts;
        for (const auto &[name, count] : given)
            parts.append(name + QStringLiteral(" — ") + QString::number(count));
        co_return QStringLiteral("Роздано: ") + parts.join(QStringLiteral(", "));
    } catch (...) {
        co_return QStringLiteral("Не роздано: ") + userErrorText(std::current_exception());
    }
}

// What the hand-off of overdue leads did, or why it failed.
QCoro::Task<QString> handOffOverdueText(std::shared_ptr<LeadDistributor> distributor)
{
    try {
        const auto [moved, stuck] = co_await distributor->handOffOverdue();
        QString text = QStringLiteral("Передано: ") + QString::number(moved);
        // Leads nobody could take are mentioned only when there are some; the number passed on is
        // always told, even 0.
        if (stuck > 0)
            text += QStringLiteral(" · передать некому: ") + QString::number(stuck);
        co_return text;
    } catch (...) {
        co_return QStringLiteral("Не передано: ") + userErrorText(std::current_exception());
    }
}

// The enum value is the index, so the codes must stand in the order of MemberAction.
// openMemberMenu turns a chosen code back into its action by trying every index, which also needs
// toggleActive to stay the last one.
QString actionCode(int action)
{
    static const char *const codes[]
        = { "pause3h", "pauseDay", "resume", "weight", "toggleActive" };
    return QString::fromLatin1(codes[action]);
}

} // namespace

// With work from 9 to 19, a pause begun at 14:00 ends at 19:00 the same day. One begun at 19:00 or
// later ends at 9:00 the next day, since ending it at today's closing hour would give a moment
// already past.
DateTime LeadRotationScreen::endOfDay(const DateTime &now, const LeadSlaSettings &settings)
{
    const DateTime local = now.toLocal();
    const DateTime end
        = DateTime::local(local.year(), local.month(), local.day(), settings.workEndHour);
    if (local < end)
        return end;
    // On the last day of a month this passes a day beyond its end, such as 32, and relies on
    // DateTime::local to carry it into the next month.
    return DateTime::local(local.year(), local.month(), local.day() + 1, settings.workStartHour);
}

// Whole weights are written without decimals, 2.0 as "2"; others get one decimal. The same text
// fills the input of the weight dialog, which is why changeWeight reads a decimal comma.
QString LeadRotationScreen::weightText(double weight)
{
    if (weight == std::floor(weight))
        return QString::number(qint64(weight));
    return displayDecimal(weight, 1);
}

LeadRotationScreen::LeadRotationScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_header(new PageHeader(QStringLiteral("Распределение"), true, this))
    , m_body(new QStackedWidget(this))
    , m_loading(new StateView(m_body))
    , m_failed(nullptr)
    , m_reloadFailed(new ReloadFailureBanner(this))
    , m_listPage(nullptr)
    , m_list(nullptr)
{
    // All the pages and the list layout are built before the first subscription, because a
    // callback may run while it is being subscribed and loadView hands these widgets out.
    setObjectName(QStringLiteral("lead-rotation-screen"));
    connect(m_header, &PageHeader::backRequested, this, &LeadRotationScreen::backRequested);

    m_loading->setObjectName(QStringLiteral("rotation-loading"));
    m_loading->showLoading(QString());
    m_body->addWidget(m_loading);

    m_failed = new StateView(m_body);
    m_failed->retryButton()->setObjectName(QStringLiteral("rotation-retry"));
    connect(m_failed, &StateView::retryRequested, this,
        [this] { m_container.invalidate(leadRotationProvider); });
    m_body->addWidget(m_failed);
    m_reloadFailed->setObjectName(QStringLiteral("rotation-reload-failed"));
    connect(m_reloadFailed, &ReloadFailureBanner::retryRequested, this,
        [this] { m_container.invalidate(leadRotationProvider); });

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("rotation-list"));
    m_list = new QVBoxLayout(content);
    m_list->setContentsMargins(0, 8, 0, 24);
    m_list->setSpacing(8);
    m_listPage = pageScrollArea(
        contentColumn(content, ContentWidth::Text), QStringLiteral("rotation-scroll"), m_body);
    m_body->addWidget(m_listPage);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_reloadFailed);
    column->addWidget(m_body, 1);

    // Nothing of one session stays on screen while the next one's members load.
    observe(
        this, m_container, authProvider.select(&userAndTenantKey),
        [this](const QString &) {
            // Dropping the members also stops rebuild from filling the list, so leads or settings
            // of the next session cannot redraw the old members.
            m_loaded.reset();
            listLoadReady(loadView(), true, nullptr, false);
        },
        false);
    observe(this, m_container, leadRotationProvider,
        [this](const AsyncValue<QList<RotationMember>> &value) {
            // Set before the early return below, since a failed load never gets past it and the
            // callback of the shares has to know of the failure.
            m_membersFailed = !value.isLoading() && value.hasError();
            // Only a settled answer: a reload carries the list of before, maybe of another session.
            if (!listValueReady(loadView(), value, m_loaded))
                return;
            m_loaded = value.value();
            rebuild();
        });
    observe(this, m_container, leadsProvider, [this](const AsyncValue<QList<Lead>> &value) {
        const QList<Lead> *leads = value.valueOrNull();
        // While they load again the last ones stand; failed, none.
        if (leads)
            m_leads = *leads;
        else if (value.hasError())
            m_leads.clear();
        rebuild();
    });
    observe(this, m_container, leadSlaSettingsProvider,
        [this](const AsyncValue<LeadSlaSettings> &value) {
            const LeadSlaSettings *settings = value.valueOrNull();
            // While the settings are loading without a value, or have failed, the defaults stand
            // in, so working hours and deadlines can always be worked out.
            m_settings = settings ? *settings : LeadSlaSettings {};
            rebuild();
        });
    observe(this, m_container, authProvider.select(authUser),
        [this](const std::optional<User> &viewer) {
            m_viewer = viewer;
            rebuild();
        });
    observe(this, m_container, isOwnerProvider, [this](const bool &owner) {
        m_owner = owner;
        rebuild();
    });
    // Callbacks that ran during the subscriptions above have only stored their values; from here
    // on a change redraws, and the one call below draws all of them together.
    m_ready = true;
    rebuild();
}

LeadRotationScreen::~LeadRotationScreen() = default;

// Listens to the shares of one day at a time and returns at once when the day is unchanged, so
// rebuild can call it every time. A new day first empties the shares: those of yesterday must not
// weigh today's order while the new ones load.
void LeadRotationScreen::followSharesOf(const QString &day)
{
    if (day == m_sharesDay)
        return;
    m_sharesDay = day;
    m_shares.clear();
    QPointer<LeadRotationScreen> guard(this);
    m_sharesSubscription = m_container.listen(
        rotationDaySharesProvider(day),
        [guard](const AsyncValue<ShiftShares> &value) {
            // While they load again, when that fails, and while the members they are worked
            // out from failed to load, the last ones stand; the same ones again change nothing.
            // Either way the rows stay as they are.
            if (!guard || value.isLoading() || value.hasError() || !value.hasValue()
                || guard->m_membersFailed || value.value() == guard->m_shares)
                return;
            // When this answer arrives during rebuild, the call below returns at once because of
            // m_building, but the build in progress already uses the stored shares. One that
            // arrives later redraws the list.
            guard->m_shares = value.value();
            guard->rebuild();
        },
        true);
}

void LeadRotationScreen::rebuild()
{
    // Two cases are turned away: calls from the constructor before everything is subscribed, and
    // calls from within a build, as when the shares answer at once. Without the second check the
    // list would be emptied and filled again inside its own filling.
    if (!m_ready || m_building)
        return;
    m_building = true;
    // Read once and handed down, so the next receiver, the pauses and the deadlines of one build
    // all refer to the same moment.
    const DateTime now = m_container.read(clockProvider)->now();
    // Shares of the day of this build; the first answer comes back into this build.
    followSharesOf(dayKey(now));
    // Until the members come the state page stands as their load left it.
    if (m_loaded) {
        // The list is filled before its page is brought to the front, so the page does not appear
        // empty on the first load.
        fillList(now);
        m_body->setCurrentWidget(m_listPage);
    }
    m_building = false;
}

ListLoadView LeadRotationScreen::loadView() const
{
    return ListLoadView { m_body, m_loading, m_failed, m_reloadFailed,
        QStringLiteral("Список не загрузился"),
        QStringLiteral("Список не загрузился — повторить") };
}

// Throws away every row and builds the list anew from the stored state. Needs the members to be
// loaded, which rebuild checks. The order is fixed: next receiver, the head's warnings, the join
// button, the bulk buttons, then the members.
void LeadRotationScreen::fillList(const DateTime &now)
{
    // Focus on a control of the list comes back to the control of the same name.
    QWidget *focused = focusWidget();
    // Kept as a name because the widget itself is destroyed below. Names carry the member's uid,
    // so focus on one member's menu button returns to that member even when the order has changed.
    // If the control is gone, focus is left alone.
    const QString focusName
        = focused && m_listPage->isAncestorOf(focused) ? focused->objectName() : QString();

    discardLaidOutWidgets(m_list);
    const QList<RotationMember> &members = *m_loaded;
    const DateTime periodStart = distributionPeriodStart(now, m_settings.workEndHour);

    QWidget *content = m_list->parentWidget();
    m_list->addWidget(headerRow(now, periodStart));
    if (m_owner) {
        // Two separate groups, both for the head alone: leads that are stuck by the deadlines, and
        // leads due to be passed on for which the rotation has no taker. The second also depends
        // on members and shift shares.
        const QList<Lead> stuck = slaStuckLeads(m_leads, now, m_settings);
        if (!stuck.isEmpty())
            m_list->addWidget(
                padded(new LeadStuckCard(m_container, stuck), m_list->parentWidget()));
        const QList<Lead> nohandoff = nohandoffLeads(members, m_leads, now, m_shares, m_settings);
        if (!nohandoff.isEmpty())
            m_list->addWidget(padded(nohandoffCard(nohandoff), m_list->parentWidget()));
    }

    const RotationMember *self = nullptr;
    if (m_viewer) {
        for (const RotationMember &member : members)
            if (member.uid == m_viewer->id)
                self = &member;
    }
    // Offered to somebody who is not in the list and also to one who has been taken out of it,
    // since both come in by the same save.
    if (m_viewer && (!self || !self->active)) {
        auto *join
            = iconTextButton(QStringLiteral("Получать обращения"), QStringLiteral("how_to_reg"),
                QStringLiteral("rotation-join"), QStringLiteral("filled"), content);
        connect(join, &QPushButton::clicked, this, [this] {
            // The viewer is read at the click, not at the build, and may be gone by then.
            if (!m_viewer)
                return;
            // An empty name would be dropped from the list: the e-mail stands in.
            const QString fullName = m_viewer->fullName.trimmed();
            const QString name = fullName.isEmpty() ? m_viewer->email.trimmed() : fullName;
            start(save(m_viewer->id, Json { { "name", name }, { "active", true } },
                      QStringLiteral("Вы в раздаче")),
                QStringLiteral("rotation join"));
        });
        m_list->addWidget(padded(join, content, true));
    }

    // Without members there is nobody to give leads to, so both bulk actions are left out. Closed
    // leads without an owner are not counted. With three open unowned leads and none overdue the
    // row holds a single button, reading (3).
    if (m_owner && !members.isEmpty()) {
        int unowned = 0;
        int overdue = 0;
        for (const Lead &lead : m_leads) {
            if (!isClosedLeadStage(lead.stage) && !lead.ownerId)
                ++unowned;
            if (slaHandoffDue(lead, now, m_settings))
                ++overdue;
        }
        if (unowned > 0 || overdue > 0)
            m_list->addWidget(bulkRow(unowned, overdue));
    }

    m_list->addWidget(new Divider(Qt::Horizontal, content));

    if (members.isEmpty()) {
        auto *empty = new ThemedLabel(
            QStringLiteral("Пока никто не получает обращения. Сотрудник встаёт в раздачу сам — "
                           "кнопкой выше на своём устройстве."),
            &ColorScheme::onSurfaceVariant, 14, content);
        empty->setObjectName(QStringLiteral("rotation-empty"));
        empty->setWordWrap(true);
        empty->setAlignment(Qt::AlignCenter);
        empty->setContentsMargins(24, 24, 24, 24);
        m_list->addWidget(empty);
    }
    // Each member's measures once for this build; his row and menu share them.
    for (const RotationMember &member : members) {
        Measures measures;
        measures.assigned = assignedSince(m_leads, member.uid, periodStart);
        measures.pending = pendingFor(m_leads, member.uid);
        measures.paused = member.pausedAt(now);
        const std::optional<DateTime> autoUntil = autoPausedUntil(m_leads, member, periodStart);
        // An automatic pause that has run out is dropped here, so the subtitle and the menu need
        // no clock of their own: one until 15:00 counts at 14:59 and no longer at 15:00.
        if (autoUntil && now < *autoUntil)
            measures.autoPausedUntil = autoUntil;
        m_list->addWidget(memberRow(member, measures));
    }
    m_list->addStretch(1);

    if (!focusName.isEmpty()) {
        if (auto *again = content->findChild<QWidget *>(focusName))
            again->setFocus(Qt::OtherFocusReason);
    }
}

QWidget *LeadRotationScreen::headerRow(const DateTime &now, const DateTime &periodStart)
{
    // Asks for the pick with the same members, leads, moment and shares as the rows below, so the
    // heading fits the numbers under it. By the rule the subtitle gives, 4 assigned at weight 2
    // with a full shift count as 2 and go before 3 assigned at weight 1.
    const std::optional<LeadPick> pick
        = pickLeadOwner(*m_loaded, m_leads, now, m_settings.workEndHour, m_shares);
    const QString title = pick
        ? QStringLiteral("Следующий: ") + pick->member.name + QStringLiteral(" (")
            + pickReasonLabel(pick->reason) + QLatin1Char(')')
        : QStringLiteral("В раздаче никого — новые обращения без ответственного");
    const QString subtitle = QStringLiteral("Счёт с ") + clockAndDay(periodStart)
        + QStringLiteral(": меньше всего «назначено ÷ (вес × доля смены)» получает следующее; "
                         "у кого ")
        + QString::number(pendingLeadLimit) + QStringLiteral(" без ответа — пропускается.");
    return infoLine(
        QStringLiteral("rotation-next"), QStringLiteral("trending_flat"), title, subtitle, false);
}

QWidget *LeadRotationScreen::nohandoffCard(const QList<Lead> &leads)
{
    auto *card = new Card(m_list->parentWidget());
    card->setObjectName(QStringLiteral("rotation-nohandoff"));
    card->setTint(errorContainer, 1.0);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(
        infoLine(QStringLiteral("rotation-nohandoff-head"), QStringLiteral("hourglass_bottom"),
            QStringLiteral("Срок вышел, передать некому: ") + QString::number(leads.size()),
            QStringLiteral("В раздаче больше никого — клиент ждёт. Верните кого-то в раздачу или "
                           "ответьте сами."),
            true));
    auto *rows = new QVBoxLayout;
    // The left margin of 56 puts the names under the heading's text: 16 of margin, 24 of icon and
    // 16 of spacing in infoLine. A change there has to be repeated here.
    rows->setContentsMargins(56, 0, 16, 8);
    rows->setSpacing(0);
    for (const Lead &lead : leads) {
        rows->addWidget(infoLine(QStringLiteral("rotation-nohandoff-") + lead.id, QString(),
            lead.contactName, LeadStuckCard::ownerLine(lead), true, nullptr, true));
    }
    column->addLayout(rows);
    return card;
}

QWidget *LeadRotationScreen::bulkRow(int unowned, int overdue)
{
    auto *holder = new QWidget(m_list->parentWidget());
    auto *flow = new FlowLayout(holder, 8, 8);
    flow->setContentsMargins(16, 0, 16, 0);
    if (unowned > 0) {
        auto *give = iconTextButton(QStringLiteral("Раздать без ответственного (")
                + QString::number(unowned) + QLatin1Char(')'),
            QStringLiteral("group_add"), QStringLiteral("rotation-assign-unowned"),
            QStringLiteral("outlined"), holder);
        // The buttons carry only the count of this build; the distributor decides on its own at
        // the click which leads it takes.
        connect(give, &QPushButton::clicked, this, [this] {
            start(runBulk(assignUnownedText), QStringLiteral("rotation assign unowned"));
        });
        flow->addWidget(give);
    }
    if (overdue > 0) {
        auto *handOff = iconTextButton(
            QStringLiteral("Передать просроченные (") + QString::number(overdue) + QLatin1Char(')'),
            QStringLiteral("forward"), QStringLiteral("rotation-hand-off"),
            QStringLiteral("outlined"), holder);
        connect(handOff, &QPushButton::clicked, this,
            [this] { start(runBulk(handOffOverdueText), QStringLiteral("rotation hand off")); });
        flow->addWidget(handOff);
    }
    return holder;
}

QString LeadRotationScreen::memberSubtitle(
    const RotationMember &member, const Measures &measures) const
{
    QStringList parts { QStringLiteral("назначено ") + QString::number(measures.assigned),
        QStringLiteral("без ответа ") + QString::number(measures.pending) };
    // Ordinary values are left out to keep the line short: weight 1, a full shift, and a member
    // whose share is not known. A share of 0.5 reads "смена 50 % дня".
    if (member.weight != 1)
        parts.append(QStringLiteral("вес ") + weightText(member.weight));
    const auto share = m_shares.constFind(member.uid);
    if (share != m_shares.constEnd() && *share < 1)
        parts.append(QStringLiteral("смена ") + QString::number(std::lround(*share * 100))
            + QStringLiteral(" % дня"));
    if (!member.active)
        parts.append(QStringLiteral("снят с раздачи"));
    if (measures.paused) {
        // The end of the pause is read without a check, so the measures must belong to this same
        // member and to this build. A manual and an automatic pause can both stand, and then both
        // are written.
        QString pause = QStringLiteral("пауза до ") + displayClockTime(*member.pausedUntil);
        if (member.pauseReason)
            pause += QStringLiteral(" — ") + *member.pauseReason;
        parts.append(pause);
    }
    if (measures.autoPausedUntil)
        parts.append(QStringLiteral("пауза до ") + displayClockTime(*measures.autoPausedUntil)
            + QStringLiteral(" — авто: ") + QString::number(autoPauseMisses)
            + QStringLiteral(" пропуска подряд"));
    return parts.join(QStringLiteral(" · "));
}

QWidget *LeadRotationScreen::memberRow(const RotationMember &member, const Measures &measures)
{
    // Being out of the rotation goes before a pause. An automatic pause does not change the icon
    // and is told in the subtitle alone.
    const QString icon = !member.active ? QStringLiteral("person_off")
        : measures.paused               ? QStringLiteral("pause_circle")
                                        : QStringLiteral("person");
    QToolButton *menu = nullptr;
    if (m_owner || (m_viewer && m_viewer->id == member.uid)) {
        menu = iconButton(QStringLiteral("more_vert"), QStringLiteral("Действия"),
            QStringLiteral("rotation-menu-") + member.uid, nullptr);
        // Member and measures are copied into the handler, because the list they come from may be
        // replaced before the click. The menu therefore offers what fits the row as it was drawn.
        connect(menu, &QToolButton::clicked, this,
            [this, menu, member, measures] { openMemberMenu(menu, member, measures); });
    }
    return infoLine(QStringLiteral("rotation-") + member.uid, icon, member.name,
        memberSubtitle(member, measures), false, menu);
}

void LeadRotationScreen::openMemberMenu(
    QWidget *anchor, const RotationMember &member, const Measures &measures)
{
    const auto entry = [](MemberAction action, const QString &text, const QString &icon) {
        return PopupMenuEntry { actionCode(int(action)), text, icon };
    };
    const bool autoPaused = measures.autoPausedUntil.has_value();
    QList<PopupMenuEntry> entries;
    // Pausing is offered only to somebody not paused in either way, so a new pause does not
    // overwrite one that still runs.
    if (!measures.paused && !autoPaused) {
        entries << entry(
            MemberAction::pause3h, QStringLiteral("Пауза на 3 часа"), QStringLiteral("pause"));
        entries << entry(MemberAction::pauseDay, QStringLiteral("Пауза до конца дня"),
            QStringLiteral("bedtime"));
    }
    // A member may lift his own manual pause, but only the head can lift an automatic one. This
    // goes together with runAction, which writes missesClearedAt for the head alone: offering a
    // member the entry for an automatic pause would change nothing.
    if (measures.paused || (autoPaused && m_owner))
        entries << entry(
            MemberAction::resume, QStringLiteral("Снять паузу"), QStringLiteral("play_arrow"));
    if (m_owner)
        entries << entry(
            MemberAction::weight, QStringLiteral("Вес в очереди"), QStringLiteral("balance"));
    entries << (member.active
            ? entry(MemberAction::toggleActive, QStringLiteral("Снять с раздачи"),
                QStringLiteral("person_remove"))
            : entry(MemberAction::toggleActive, QStringLiteral("Вернуть в раздачу"),
                QStringLiteral("person_add")));
    PopupMenu *popup = PopupMenu::open(anchor, entries, QStringLiteral("rotation-member-menu"));
    // The dialog of an action opens once the menu has closed.
    connect(
        popup, &PopupMenu::chosen, this,
        [this, member](const QString &value) {
            for (int i = 0; i <= int(MemberAction::toggleActive); ++i) {
                if (value == actionCode(i))
                    start(runAction(MemberAction(i), member),
                        QStringLiteral("rotation member ") + value);
            }
        },
        Qt::QueuedConnection);
}

// A click handler cannot wait for a coroutine, so the tasks are launched detached here, each with
// a name and with the container set as owner during the launch.
void LeadRotationScreen::start(QCoro::Task<void> task, QString what)
{
    const TaskOwnerScope owner(&m_container);
    launchDetached(std::move(task), std::move(what));
}

// The member is taken by value, as the row and the list it came from may be gone before the action
// ends.
QCoro::Task<void> LeadRotationScreen::runAction(MemberAction action, RotationMember member)
{
    switch (action) {
    case MemberAction::pause3h:
        co_await pause(member, false);
        break;
    case MemberAction::pauseDay:
        co_await pause(member, true);
        break;
    case MemberAction::resume: {
        // Explicit nulls clear the pause and its reason together, so no reason is left behind
        // without a pause.
        Json fields { { "pausedUntil", nullptr }, { "pauseReason", nullptr } };
        // Ends an automatic pause too: misses before now no longer count.
        if (m_owner)
            fields["missesClearedAt"]
                = m_container.read(clockProvider)->now().toLocal().toIso8601().toStdString();
        co_await save(member.uid, std::move(fields), member.name + QStringLiteral(": пауза снята"));
        break;
    }
    case MemberAction::weight:
        co_await changeWeight(member);
        break;
    case MemberAction::toggleActive:
        // Writes the opposite of the state the menu was opened with, which is the one its entry
        // was worded for.
        co_await save(member.uid, Json { { "active", !member.active } },
            member.name
                + (member.active ? QStringLiteral(" снят с раздачи")
                                 : QStringLiteral(" в раздаче")));
        break;
    }
}

QCoro::Task<void> LeadRotationScreen::pause(RotationMember member, bool untilEndOfDay)
{
    const QPointer<LeadRotationScreen> self(this);
    const std::shared_ptr<LeadRotationStore> store = m_container.read(leadRotationStoreProvider);
    const std::shared_ptr<Clock> clock = m_container.read(clockProvider);
    if (!store)
        co_return;
    // The settings are copied, and the send callback below captures only values and shared
    // pointers, never the screen, so it does not depend on the screen being alive.
    const LeadSlaSettings settings = m_settings;
    auto end = std::make_shared<DateTime>();
    const std::optional<QString> reason = co_await ask(this, QStringLiteral("Причина паузы"),
        QStringLiteral("Выезд, встреча…"), QString(),
        [store, clock, settings, untilEndOfDay, end, uid = member.uid](QString reason) {
            // The end is counted from the moment of sending, not from the opening of the dialog,
            // and anew on each retry: a reason sent at 14:10 for the short pause gives 17:10. The
            // last value written is the one that was saved, and the notice below shows it.
            const DateTime now = clock->now().toLocal();
            *end = untilEndOfDay ? endOfDay(now, settings)
                                 : now.addSeconds(qint64(manualPauseHours) * 3600);
            // A member's pause reason is never empty: none given is none kept.
            const Json why = reason.isEmpty() ? Json(nullptr) : Json(reason.toStdString());
            return store->save(
                uid, Json { { "pausedUntil", end->toIso8601().toStdString() }, { "pauseReason", why } });
        });
    if (!reason || !self)
        co_return;
    saved(member.name + QStringLiteral(": пауза до ") + displayClockTime(*end));
}

QCoro::Task<void> LeadRotationScreen::changeWeight(RotationMember member)
{
    const QPointer<LeadRotationScreen> self(this);
    const std::shared_ptr<LeadRotationStore> store = m_container.read(leadRotationStoreProvider);
    if (!store)
        co_return;
    auto weight = std::make_shared<double>(0);
    const std::optional<QString> answer = co_await ask(this, QStringLiteral("Вес в очереди"),
        QStringLiteral("1 — как все, 2 — вдвое больше"), weightText(member.weight),
        [store, weight, uid = member.uid](QString answer) -> QCoro::Task<void> {
            bool ok = false;
            const double value = answer.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
            // The refusal is thrown before anything is sent; ask shows its words and keeps the
            // dialog open with the text as typed.
            if (!ok || !std::isfinite(value) || value <= 0 || value > 10)
                throw ArgumentError(QStringLiteral("Вес — число от 0,1 до 10"));
            *weight = value;
            return store->save(uid, Json { { "weight", value } });
        });
    if (!answer || !self)
        co_return;
    saved(member.name + QStringLiteral(": вес ") + weightText(*weight));
}

// The common end of the two dialog actions, after a save that succeeded. It uses the screen
// directly, so callers must have checked that it still exists.
void LeadRotationScreen::saved(const QString &message)
{
    m_container.invalidate(leadRotationProvider);
    SnackBar::show(this, message, *m_container.read(clockProvider));
}

QCoro::Task<void> LeadRotationScreen::save(QString uid, Json fields, QString message)
{
    const QPointer<LeadRotationScreen> self(this);
    // Taken out of the screen before the wait, because afterwards the screen may be gone while the
    // provider still has to be refreshed.
    ProviderContainer *container = &m_container;
    const std::shared_ptr<Clock> clock = container->read(clockProvider);
    const std::shared_ptr<LeadRotationStore> store = container->read(leadRotationStoreProvider);
    if (!store)
        co_return;
    std::exception_ptr failure;
    try {
        co_await store->save(std::move(uid), std::move(fields));
    } catch (...) {
        failure = std::current_exception();
    }
    // Reloads after a failure too, so the rows show what the store holds and not what was
    // attempted. It comes before the check of the screen, since other listeners of the provider
    // need the new list as well.
    container->invalidate(leadRotationProvider);
    if (!self)
        co_return;
    SnackBar::show(self,
        failure ? QStringLiteral("Не сохранено: ") + userErrorText(failure) : message, *clock);
}

QCoro::Task<void> LeadRotationScreen::runBulk(BulkRun run)
{
    const std::shared_ptr<LeadDistributor> distributor = m_container.read(leadDistributorProvider);
    if (!distributor || m_bulkRunning)
        co_return;
    const QPointer<LeadRotationScreen> self(this);
    ProviderContainer *container = &m_container;
    const std::shared_ptr<Clock> clock = container->read(clockProvider);
    // One run at a time: a second press while it runs would hand out the same leads again.
    m_bulkRunning = true;
    const QString text = co_await run(distributor);
    // The leads are reloaded whatever the outcome, as a run that failed may have given out some of
    // them already. Their next answer redraws the counts on the buttons and in the rows.
    container->invalidate(leadsProvider);
    // If the screen is gone, its flag went with it and there is nowhere to show the result.
    if (!self)
        co_return;
    self->m_bulkRunning = false;
    SnackBar::show(self, text, *clock);
}

} // namespace lapidor
