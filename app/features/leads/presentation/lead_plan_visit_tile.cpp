/*
 * Shows a lead's site visit as one row and carries out planning or moving it. The tile turns each
 * answer of the lead's visit list into one of four row states and, on a tap, emits a signal
 * carrying copies of the lead and the visit. The two coroutines at the end do the work: day
 * picker, planning dialog, then a send callback that writes to the store. Shared pointers carry
 * the new id and the "already moved" flag out of that callback, because it may run more than once
 * while the dialog is open. Both coroutines check that the screen still exists after waiting.
 */
#include "features/leads/presentation/lead_plan_visit_tile.h"

#include "core/async/clock.h"
#include "core/state/consumer.h"
#include "core/state/container.h"
#include "core/state/providers.h"
#include "core/utils/display_time.h"
#include "core/widgets/date_picker_dialog.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/user_error_text.h"
#include "features/leads/presentation/lead_failure_text.h"
#include "features/site_visits/data/site_visits_providers.h"
#include "features/site_visits/presentation/plan_visit_dialog.h"

#include <QPointer>
#include <QVBoxLayout>

namespace lapidor {

using site_visits::SiteVisit;
using site_visits::VisitStatus;

namespace {

// The days a visit may be planned on: today and the 90 after it.
constexpr int planDaysAhead = 90;

QDate dateOf(const DateTime &time)
{
    const DateTime local = staffReadTime(time);
    return QDate(local.year(), local.month(), local.day());
}

// Turns the picked day back into a moment for the planning dialog, with no hour given.
DateTime dayStart(const QDate &day)
{
    return DateTime::local(day.year(), day.month(), day.day());
}

// "dd.MM в HH:mm" of the new visit's time, from the dialog's field map.
QString plannedLabel(const Json &fields)
{
    // A missing, non-string or unparsable time gives an empty string, so the callers' notices
    // simply end without a date instead of failing.
    const auto planned = fields.find("plannedAt");
    if (planned == fields.end() || !planned->is_string())
        return {};
    const std::optional<DateTime> at = DateTime::tryParse(asString(*planned));
    if (!at)
        return {};
    return displayDayMonth(*at) + QStringLiteral(" в ") + displayClockTime(*at);
}

void notify(QWidget *context, ProviderContainer &container, const QString &text)
{
    // The snack bar takes the clock by reference, so without a clock there is no notice; the
    // shared pointer holds it for the length of the call.
    if (const std::shared_ptr<Clock> clock = container.read(clockProvider))
        SnackBar::show(context, text, *clock);
}

// The parameters are taken by value so that they live in the coroutine's frame while the store
// works. The id is written only once the creation has succeeded; a failure leaves it empty and
// passes on to the dialog.
QCoro::Task<void> createLeadVisit(std::shared_ptr<site_visits::SiteVisitsStore> store, Json fields,
    QString key, std::shared_ptr<QString> created)
{
    *created = co_await store->create(std::move(fields), std::move(key));
}

// The old visit marked moved (once: a retry after a failed creation does not move it again),
// then the new one.
QCoro::Task<void> moveAndCreateVisit(std::shared_ptr<site_visits::SiteVisitsStore> store,
    QString visitId, Json fields, QString key, std::shared_ptr<bool> moved,
    std::shared_ptr<QString> created)
{
    // The flag is set after the move has come back, so a move that throws is tried again on the
    // next send, while one that succeeded is skipped and only the creation is repeated. The label
    // has to be built here, before the fields are moved into the creation.
    if (!*moved) {
        co_await store->move(visitId, VisitStatus::rescheduled,
            QStringLiteral("Перенесён из карточки обращения на ") + plannedLabel(fields), std::nullopt);
        *moved = true;
    }
    *created = co_await store->create(std::move(fields), std::move(key));
}

// A day from the picker, then the planning dialog on it; the new visit's fields, or none when
// either is cancelled or the screen went away.
QCoro::Task<std::optional<Json>> pickDayAndPlan(QWidget *context,
    std::shared_ptr<site_visits::SiteVisitsStore> store, DatePickerSpec spec, DateTime now,
    site_visits::PlanVisitOptions options)
{
    const QPointer<QWidget> screen(context);
    const std::optional<QDate> day = co_await pickDateInWindow(context, std::move(spec));
    // The screen may have been destroyed while the picker was open; the raw context is used again
    // below, so the guard has to be checked first.
    if (!day || !screen)
        co_return std::nullopt;
    co_return co_await site_visits::showPlanVisitDialog(
        context, dayStart(*day), now, std::move(store), std::move(options));
}

} // namespace

std::optional<SiteVisit> currentLeadVisit(const QList<SiteVisit> &visits)
{
    std::optional<SiteVisit> kept;
    for (const SiteVisit &visit : visits) {
        if (site_visits::isCalledOff(visit.status) || site_visits::isFinal(visit.status))
            continue;
        // The strict comparison is what keeps the earlier entry of equal times: of visits on the
        // 3rd, the 10th and the 10th again, the first one on the 10th stays.
        if (!kept || visit.plannedAt > kept->plannedAt)
            kept = visit;
    }
    return kept;
}

bool canRescheduleVisit(const SiteVisit &visit)
{
    // No error from the status rules means the move is allowed. The row's text and its tap handler
    // both ask this, so they cannot disagree about the same visit.
    return !site_visits::visitTransitionError(
        visit.status, VisitStatus::rescheduled, std::nullopt, std::nullopt)
                .has_value();
}

QString leadVisitShortText(const SiteVisit &visit)
{
    return displayDayMonth(visit.plannedAt) + QStringLiteral(" в ")
        + displayClockTime(visit.plannedAt) + QStringLiteral(" · ") + visit.surveyor;
}

LeadPlanVisitTile::LeadPlanVisitTile(
    ProviderContainer &container, const Lead &lead, QWidget *parent)
    : QWidget(parent)
    , m_lead(lead)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // For other stages the tile stays hidden with neither a row nor a subscription, so showVisits
    // never meets a null row. The stage is checked only here: a lead that changes stage needs a
    // new tile.
    if (lead.stage != LeadStage::siteSurvey) {
        hide();
        return;
    }
    m_row = new ListTile(QString(), this);
    column->addWidget(m_row);
    connect(m_row, &ListTile::activated, this, [this] {
        if (!m_tappable)
            return;
        // The visit is read at the moment of the tap, so the signal carries the one the row shows
        // now and not the one of an earlier answer.
        if (!m_current) {
            Q_EMIT planChosen(PlanVisitFor { m_lead });
        } else if (canRescheduleVisit(*m_current)) {
            Q_EMIT rescheduleChosen(RescheduleVisitFor { m_lead, *m_current });
        }
    });
    observe(this, container, site_visits::leadVisitsProvider(lead.id),
        [this](const AsyncValue<QList<SiteVisit>> &value) { showVisits(value); });
}

ListTile *LeadPlanVisitTile::row() const
{
    // isHidden tells of this widget's own hiding, so the row is returned even while a parent is
    // not yet on screen.
    return m_row && !isHidden() ? m_row : nullptr;
}

void LeadPlanVisitTile::showVisits(const AsyncValue<QList<SiteVisit>> &value)
{
    // An error wins over a value carried along with it, so old visits are not offered for moving.
    // A reload that still carries its value is not treated as loading, and the row stays as it
    // was. After an error there is no current visit: the row offers planning, with a subtitle that
    // asks to check the visits first.
    const QList<SiteVisit> *visits = value.hasError() ? nullptr : value.valueOrNull();
    const bool loading = !visits && !value.hasError();
    m_current = visits ? currentLeadVisit(*visits) : std::nullopt;
    bool tappable = true;
    if (loading) {
        m_row->setObjectName(QStringLiteral("lead-plan-visit-loading"));
        m_row->setLeadingIcon(QStringLiteral("event"));
        m_row->setTitle(QStringLiteral("Выезд"));
        m_row->setSubtitle(QStringLiteral("Проверяю выезды обращения…"));
        tappable = false;
    } else if (!m_current) {
        m_row->setObjectName(QStringLiteral("lead-plan-visit"));
        m_row->setLeadingIcon(QStringLiteral("event"));
        m_row->setTitle(QStringLiteral("Запланировать выезд"));
        m_row->setSubtitle(value.hasError()
                ? QStringLiteral("Выезды обращения не прочитались — проверьте в «Выездах»")
                : QStringLiteral("Имя и телефон перейдут в выезд"));
    } else if (canRescheduleVisit(*m_current)) {
        m_row->setObjectName(QStringLiteral("lead-visit-reschedule"));
        m_row->setLeadingIcon(QStringLiteral("event_repeat"));
        m_row->setTitle(QStringLiteral("Выезд ") + leadVisitShortText(*m_current));
        m_row->setSubtitle(
            site_visits::label(m_current->status) + QStringLiteral(" · нажмите, чтобы перенести"));
    } else {
        m_row->setObjectName(QStringLiteral("lead-visit-current"));
        m_row->setLeadingIcon(QStringLiteral("directions_car"));
        m_row->setTitle(QStringLiteral("Выезд ") + leadVisitShortText(*m_current));
        m_row->setSubtitle(
            site_visits::label(m_current->status) + QStringLiteral(" — перенос уже нельзя"));
        tappable = false;
    }
    // Information only: nothing to press, so not in the tab order.
    m_tappable = tappable;
    m_row->setFocusPolicy(tappable ? Qt::StrongFocus : Qt::NoFocus);
    // Focus policy alone would still let the mouse in, and this attribute alone would still leave
    // the row reachable by Tab, so both follow the same flag.
    m_row->setAttribute(Qt::WA_TransparentForMouseEvents, !tappable);
}

QCoro::Task<std::optional<QString>> planVisitForLead(
    QWidget *context, ProviderContainer &container, Lead lead, DateTime now)
{
    const std::shared_ptr<site_visits::SiteVisitsStore> store
        = container.read(site_visits::siteVisitsStoreProvider);
    if (!store || !context)
        co_return std::nullopt;
    const QPointer<QWidget> screen(context);
    const QDate today = dateOf(now);
    site_visits::PlanVisitOptions options;
    options.contactName = lead.contactName;
    options.phone = lead.phone;
    options.leadId = lead.id;
    // The lead contributes just the cemetery; the other parts of the burial place keep their
    // defaults.
    BurialPlace cemeteryOnly;
    cemeteryOnly.cemetery = lead.cemetery;
    options.burial = cemeteryOnly;
    auto created = std::make_shared<QString>();
    options.send = [store, created](Json fields, QString key) {
        return createLeadVisit(store, std::move(fields), std::move(key), created);
    };
    // The picker starts on today and spans 91 days, today included: from 1 March the last day is
    // 30 May.
    const std::optional<Json> fields = co_await pickDayAndPlan(context, store,
        DatePickerSpec {
            today, today, today.addDays(planDaysAhead), QStringLiteral("День выезда") },
        now, std::move(options));
    // No fields means that nothing was planned, so there is neither a notice nor a reload of the
    // visits.
    if (!fields || !screen)
        co_return std::nullopt;
    container.invalidate(site_visits::leadVisitsProvider(lead.id));
    notify(screen, container,
        QStringLiteral("Выезд к «") + lead.contactName + QStringLiteral("» — ") + plannedLabel(*fields));
    co_return QString(*created);
}

QCoro::Task<std::optional<QString>> rescheduleLeadVisit(
    QWidget *context, ProviderContainer &container, Lead lead, SiteVisit visit, DateTime now)
{
    const std::shared_ptr<site_visits::SiteVisitsStore> store
        = container.read(site_visits::siteVisitsStoreProvider);
    if (!store || !context)
        co_return std::nullopt;
    const QPointer<QWidget> screen(context);
    const QDate today = dateOf(now);
    const QDate visitDay = dateOf(visit.plannedAt);
    site_visits::PlanVisitOptions options;
    // Contact, phone, address, surveyor and burial place come from the old visit, not from the
    // lead, so what was recorded for the visit carries over to the new one.
    options.contactName = visit.contactName;
    options.phone = visit.phone;
    options.leadId = lead.id;
    options.surveyor = visit.surveyor;
    options.address = visit.address;
    options.burial = visit.burial;
    options.excludeVisitId = visit.id;
    options.title = QStringLiteral("Перенести выезд");
    options.failurePrefix = QStringLiteral("Выезд не перенесён: ");
    // The flag has to outlive a single send: pressing send again in the same dialog calls the
    // callback again, and it must see that the old visit has already been moved.
    auto moved = std::make_shared<bool>(false);
    auto created = std::make_shared<QString>();
    const QString visitId = visit.id;
    options.send = [store, visitId, moved, created](Json fields, QString key) {
        return moveAndCreateVisit(store, visitId, std::move(fields), std::move(key), moved, created);
    };
    // The picker opens on the old visit's day unless that has passed: a visit of the 3rd moved on
    // the 10th starts from the 10th.
    const std::optional<Json> fields = co_await pickDayAndPlan(context, store,
        DatePickerSpec { visitDay < today ? today : visitDay, today, today.addDays(planDaysAhead),
            QStringLiteral("Новый день выезда") },
        now, std::move(options));
    // The old visit may be marked moved although the new one was never sent (the dialog cancelled
    // after a failed second step): the list shows what stands.
    if (*moved)
        container.invalidate(site_visits::leadVisitsProvider(lead.id));
    if (!fields || !screen) {
        if (*moved && screen)
            notify(screen, container,
                QStringLiteral("Старый выезд отмечен «Перенесён», новый не сохранён — запланируйте заново"));
        co_return std::nullopt;
    }
    notify(screen, container,
        QStringLiteral("Выезд к «") + visit.contactName + QStringLiteral("» перенесён на ")
            + plannedLabel(*fields));
    co_return QString(*created);
}

} // namespace lapidor
