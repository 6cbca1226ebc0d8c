/*
 * Shows one day's site visits as a list and runs the actions on them: status moves, check-in,
 * checklist, photos, planning and days off. The day's provider feeds showVisits, which picks one
 * of four stacked pages. A tapped row goes to openVisit, where askSheet offers the choices and a
 * separate coroutine carries out the pick. Changed visits are not patched in the list; reloadDay
 * has the day loaded again. The page is deleted when it closes, so the coroutines keep a QPointer
 * to it and check that after a wait before they touch a member.
 */
#include "features/site_visits/presentation/site_visits_screen.h"

#include "core/async/detached.h"
#include "core/network/backend_api_client_provider.h"
#include "core/platform/location_service_provider.h"
#include "core/state/async_value.h"
#include "core/state/consumer.h"
#include "core/state/container.h"
#include "core/theme/color_scheme.h"
#include "core/utils/display_time.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/content_width.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/lazy_column.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/page_header.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/reload_failure_banner.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/customers/domain/phone_key.h"
#include "features/site_visits/data/lost_visit_photos.h"
#include "features/site_visits/data/site_visits_providers.h"
#include "features/site_visits/data/visit_check_in.h"
#include "features/site_visits/data/visit_photos_store.h"
#include "features/site_visits/presentation/plan_visit_dialog.h"
#include "features/site_visits/presentation/surveyor_schedule_screen.h"
#include "features/site_visits/presentation/visit_checklist_screen.h"
#include "features/site_visits/presentation/visit_fail_dialog.h"
#include "features/site_visits/presentation/visit_photos_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor::site_visits {

namespace {

constexpr int fabMargin = 16;
constexpr int fabHeight = 56;

// Converts to local time first, so a time held in UTC is shown as the clock on the wall.
QString hhmm(const DateTime &time)
{
    return time.toLocal().toQDateTime().toString(QStringLiteral("HH:mm"));
}

QString dayText(QDate day)
{
    return day.toString(QStringLiteral("dd.MM.yyyy"));
}

QString quoted(const QString &name)
{
    return QStringLiteral("«") + name + QStringLiteral("»: ");
}

// Why an action did not go through: the text to show, and whether a rule or the server
// refused it (its words are then shown alone).
struct ActionFailure
{
    QString text;
    bool refused = false;

    // With the prefix "Статус не изменён: ", a lost connection reads as the prefix plus its text,
    // while a refusal is shown as its text alone.
    QString notice(const QString &prefix) const { return refused ? text : prefix + text; }
};

// Turns an exception into a value, so callers can go on to reload and notify in one path instead
// of writing their own handlers. None means that the action went through.
QCoro::Task<std::optional<ActionFailure>> attempt(QCoro::Task<void> action)
{
    try {
        // A StateError counts as a refusal; whatever else is thrown lands in the second handler
        // and gets the caller's prefix.
        co_await std::move(action);
    } catch (const StateError &) {
        co_return ActionFailure { userErrorText(std::current_exception()), true };
    } catch (...) {
        co_return ActionFailure { userErrorText(std::current_exception()), false };
    }
    co_return std::nullopt;
}

// Takes its arguments by value because it is launched detached: the stores and the id have to live
// in the coroutine itself once the caller has moved on.
QCoro::Task<void> reconcileLostPhotos(std::shared_ptr<LostVisitPhotos> lost,
    std::shared_ptr<VisitPhotosStore> photos, QString visitId)
{
    co_await lost->reconcile(std::move(visitId),
        [photos](QString id) { return photos->confirmedPhotoIds(std::move(id)); });
}

// The rows of the visit sheet; picked hands over a status or a field work choice.
class VisitSheetBody final : public QWidget
{
    Q_OBJECT

public:
    // Builds the rows once from a snapshot of the visit and its model; a later change to the lost
    // photos does not reach an open sheet.
    VisitSheetBody(
        const SiteVisit &visit, const VisitSheetModel &model, int checklistChoice, int photosChoice)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 8);
        column->setSpacing(0);
        auto *name = new ThemedLabel(
            visit.contactName, &ColorScheme::onSurface, 18, this, QFont::DemiBold);
        name->setTextFormat(Qt::PlainText);
        name->setObjectName(QStringLiteral("visit-sheet-name"));
        // The line is put together from the parts that exist, so a visit without address, phone or
        // fail reason leaves no empty gap between two dots.
        QStringList parts { displayTimeSpan(visit.plannedAt, visit.endsAt()),
            visit.surveyor, label(visit.status) };
        if (visit.address && !visit.address->isEmpty())
            parts << *visit.address;
        if (visit.phone && !visit.phone->isEmpty())
            parts << phoneDisplayText(*visit.phone);
        if (visit.failReason)
            parts << label(*visit.failReason);
        auto *line = new ThemedLabel(
            parts.join(QStringLiteral(" · ")), &ColorScheme::onSurfaceVariant, 14, this);
        line->setTextFormat(Qt::PlainText);
        line->setWordWrap(true);
        line->setObjectName(QStringLiteral("visit-sheet-line"));
        auto *head = new QVBoxLayout;
        head->setContentsMargins(16, 0, 16, 8);
        head->setSpacing(4);
        head->addWidget(name);
        head->addWidget(line);
        column->addLayout(head);

        // A negative choice makes a row that does nothing when activated. The outer lambda
        // captures by reference and is used only inside this constructor; the inner one outlives
        // it and so copies the choice.
        const auto row
            = [&](const QString &title, const QString &icon, const QString &key, int choice) {
                  auto *tile = new ListTile(title, this);
                  tile->setObjectName(key);
                  if (!icon.isEmpty())
                      tile->setLeadingIcon(icon);
                  if (choice >= 0)
                      connect(tile, &ListTile::activated, this,
                          [this, choice] { Q_EMIT picked(choice); });
                  column->addWidget(tile);
                  return tile;
              };
        if (model.fieldWork) {
            row(QStringLiteral("Чек-лист участка"), QStringLiteral("checklist"),
                QStringLiteral("visit-sheet-checklist"), checklistChoice)
                ->setSubtitle(model.checklistSubtitle());
            row(QStringLiteral("Фото участка"), QStringLiteral("photo_camera"),
                QStringLiteral("visit-sheet-photos"), photosChoice)
                ->setSubtitle(model.photosSubtitle());
        }
        auto *divider = new QFrame(this);
        divider->setFrameShape(QFrame::HLine);
        column->addWidget(divider);
        // With no status left to move to, a plain row says that the visit is closed; it takes no
        // focus, as there is nothing to activate.
        if (model.nextStatuses.isEmpty())
            row(QStringLiteral("Выезд закрыт"), QStringLiteral("lock"),
                QStringLiteral("visit-sheet-closed"), -1)
                ->setFocusPolicy(Qt::NoFocus);
        for (VisitStatus status : model.nextStatuses) {
            const bool onsite = status == VisitStatus::onsite;
            // The status travels as its integer value through the same signal as the two field
            // work choices. checklistChoice and photosChoice therefore must differ from every
            // status value, and none of these numbers may be negative, or the row would not be
            // connected.
            row(onsite ? QStringLiteral("На месте — по геолокации")
                       : QStringLiteral("Отметить: ") + label(status),
                onsite ? QStringLiteral("my_location") : QStringLiteral("flag"),
                QStringLiteral("visit-sheet-status-") + code(status).toLower(), int(status));
        }
    }

Q_SIGNALS:
    void picked(int choice);
};

} // namespace

QString VisitSheetModel::checklistSubtitle() const
{
    return missingItems > 0 ? QStringLiteral("не хватает пунктов: ") + QString::number(missingItems)
                            : QStringLiteral("заполнен");
}

// No missing angle, 5 kept and 2 lost photos give "обязательные сняты · фото: 5 · не сохранилось:
// 2". While angles are missing, their number takes the place of the photo count.
QString VisitSheetModel::photosSubtitle() const
{
    QString text = missingAngles > 0
        ? QStringLiteral("не хватает ракурсов: ") + QString::number(missingAngles)
        : QStringLiteral("обязательные сняты · фото: ") + QString::number(keptPhotos);
    if (lostPhotos > 0)
        text += QStringLiteral(" · не сохранилось: ") + QString::number(lostPhotos);
    return text;
}

// Tries every status against the transition rule and keeps the allowed ones in the order of
// allVisitStatuses, which is also the order of the rows in the sheet.
QList<VisitStatus> nextVisitStatuses(const SiteVisit &visit)
{
    QList<VisitStatus> next;
    for (VisitStatus status : allVisitStatuses) {
        // The fail reason only decides whether the move is complete, not whether it is allowed.
        if (!visitTransitionError(visit.status, status, VisitFailReason::weather, QString()))
            next << status;
    }
    return next;
}

// Sums up the visit for the sheet. Lost photos do not count as taken, so an angle whose only photo
// is lost is reported as missing.
VisitSheetModel visitSheetModel(const SiteVisit &visit, const QSet<QString> &lostPhotoIds)
{
    VisitSheetModel model;
    model.nextStatuses = nextVisitStatuses(visit);
    model.fieldWork = !isCalledOff(visit.status);
    model.missingItems = int(visit.checklist.missing().size());
    QList<VisitPhoto> kept;
    for (const VisitPhoto &photo : visit.photos)
        if (!lostPhotoIds.contains(photo.id))
            kept << photo;
    // The two counts are independent: with 4 photos in the visit and 2 lost ids, of which one is
    // in the visit, 3 are kept and 2 are lost.
    model.keptPhotos = int(kept.size());
    model.missingAngles = int(missingPhotoAngles(kept, visit.checklist).size());
    model.lostPhotos = int(lostPhotoIds.size());
    return model;
}

// The four pages take m_body as their parent, so m_body has to be declared ahead of them.
// Subscribing comes near the end, when each widget that showVisits touches exists.
SiteVisitsScreen::SiteVisitsScreen(ProviderContainer &container, QDate day, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_clock(container.read(clockProvider))
    , m_day(day)
    , m_dayLabel(new QLabel(this))
    , m_body(new QStackedWidget(this))
    , m_progress(new QWidget(m_body))
    , m_failed(new StateView(m_body))
    , m_reloadFailed(new ReloadFailureBanner(this))
    , m_empty(new ThemedLabel(
          QStringLiteral("Выездов в этот день нет."), &ColorScheme::onSurfaceVariant, 16, m_body))
    , m_list(new LazyColumn(m_body))
{
    setObjectName(QStringLiteral("site-visits-screen"));
    // Closing destroys the page, even while one of its coroutines is waiting.
    setAttribute(Qt::WA_DeleteOnClose);

    auto *header = new PageHeader(QStringLiteral("Выезды замерщика"), true, this);
    connect(header, &PageHeader::backRequested, this, &QWidget::close);
    auto *schedule = iconButton(QStringLiteral("schedule"), QStringLiteral("График замерщика"),
        QStringLiteral("visits-schedule"), header);
    auto *off = iconButton(QStringLiteral("event_busy"), QStringLiteral("Выходной замерщика"),
        QStringLiteral("visits-dayoff"), header);
    header->addAction(schedule);
    header->addAction(off);
    // The returned tasks are dropped here and in the other handlers: a QCoro task starts by itself
    // and runs on without being awaited.
    connect(schedule, &QToolButton::clicked, this, [this] { openSchedule(); });
    connect(off, &QToolButton::clicked, this, [this] { dayOff(); });

    auto *prev = iconButton(QStringLiteral("chevron_left"), QStringLiteral("Предыдущий день"),
        QStringLiteral("visits-prev-day"), this);
    auto *next = iconButton(QStringLiteral("chevron_right"), QStringLiteral("Следующий день"),
        QStringLiteral("visits-next-day"), this);
    // The day is read at the click, not when the button is made, so repeated clicks keep moving
    // on.
    connect(prev, &QToolButton::clicked, this, [this] { showDay(m_day.addDays(-1)); });
    connect(next, &QToolButton::clicked, this, [this] { showDay(m_day.addDays(1)); });
    m_dayLabel->setObjectName(QStringLiteral("visits-day"));
    m_dayLabel->setFont(sizedFont(m_dayLabel->font(), 16, QFont::DemiBold));
    auto *switcher = new QHBoxLayout;
    switcher->setContentsMargins(16, 4, 16, 4);
    switcher->addStretch();
    switcher->addWidget(prev);
    switcher->addWidget(m_dayLabel);
    switcher->addWidget(next);
    switcher->addStretch();

    m_progress->setObjectName(QStringLiteral("visits-progress"));
    auto *ring = new CircularProgress(m_progress);
    auto *progressColumn = new QVBoxLayout(m_progress);
    progressColumn->addWidget(ring, 0, Qt::AlignCenter);
    m_failed->retryButton()->setObjectName(QStringLiteral("visits-retry"));
    connect(m_failed, &StateView::retryRequested, this, [this] { reloadDay(); });
    m_reloadFailed->setObjectName(QStringLiteral("visits-reload-failed"));
    connect(m_reloadFailed, &ReloadFailureBanner::retryRequested, this, [this] { reloadDay(); });
    m_empty->setObjectName(QStringLiteral("visits-empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    // A day may hold hundreds: rows are made as they come near the view.
    m_list->setObjectName(QStringLiteral("visits-list"));
    m_list->setSpacing(0);
    m_list->setSideMargin(0);
    // The order sets the page numbers that showVisits uses: 0 progress, 1 failure, 2 empty day, 3
    // list.
    m_body->addWidget(m_progress);
    m_body->addWidget(m_failed);
    m_body->addWidget(m_empty);
    m_body->addWidget(m_list);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    column->addLayout(switcher);
    // The banner sits outside the stack, so it can stand above a list that stays visible.
    column->addWidget(m_reloadFailed);
    column->addWidget(m_body, 1);

    // The button belongs to no layout and floats over the list, so it is placed by hand, here and
    // after each resize.
    m_fab = iconTextButton(QStringLiteral("Запланировать выезд"), QStringLiteral("add_location"),
        QStringLiteral("visits-plan"), QStringLiteral("tonal"), this);
    m_fab->setIconSize(QSize(24, 24));
    m_fab->setMinimumHeight(fabHeight);
    connect(m_fab, &QPushButton::clicked, this, [this] { plan(); });

    watchDay();
    placeFloatingButton(m_fab, fabMargin);
}

SiteVisitsScreen::~SiteVisitsScreen() = default;

void SiteVisitsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeFloatingButton(m_fab, fabMargin);
}

// The local midnight of the shown day. It selects the day's provider, so watching and reloading
// must both take it from here to mean the same one.
DateTime SiteVisitsScreen::dayStart() const
{
    return DateTime::local(m_day.year(), m_day.month(), m_day.day());
}

void SiteVisitsScreen::showDay(QDate day)
{
    // An invalid date changes nothing, and the same day again does not start a new subscription.
    if (!day.isValid() || day == m_day)
        return;
    // The day has to change before the new subscription starts, because watchDay and showVisits
    // both go by m_day.
    m_day = day;
    watchDay();
}

// Subscribes to the shown day. The subscription is tied to a helper object, so replacing that
// object ends the old one, and no late answer for an earlier day is taken for the new day. The
// helper is a child of the page and goes with it.
void SiteVisitsScreen::watchDay()
{
    m_dayLabel->setText(dayText(m_day));
    delete m_dayWatch; // ends the earlier day's subscription
    m_dayWatch = new QObject(this);
    observe(m_dayWatch, m_container, siteVisitsOfDayProvider(dayStart()),
        [this](const AsyncValue<QList<SiteVisit>> &value) { showVisits(value); });
}

// Only marks the day's provider as outdated; the new state arrives through the subscription made
// in watchDay.
void SiteVisitsScreen::reloadDay()
{
    m_container.invalidate(siteVisitsOfDayProvider(dayStart()));
}

void SiteVisitsScreen::notify(const QString &text)
{
    SnackBar::show(this, text, *m_clock);
}

// Turns the state of the day's provider into a page. Errors are tested first, so a state that
// carries both an error and an older value counts as failed.
void SiteVisitsScreen::showVisits(const AsyncValue<QList<SiteVisit>> &value)
{
    // A reload of the day on screen keeps its visits; a failed one says why above them.
    const bool shown = m_shownDay == m_day;
    if (value.hasError()) {
        if (shown) {
            m_reloadFailed->showFailure(QStringLiteral("Выезды не загрузились"), value.error());
            return;
        }
        // Another day's banner must not stay above the failure page of this one.
        m_reloadFailed->hide();
        m_failed->showLoadFailure(
            QString(), value.error(), QStringLiteral("Выезды не загрузились — повторить"));
        m_body->setCurrentIndex(1);
        return;
    }
    // Still loading: the progress page is for a day not shown yet, while a reload leaves the
    // present page alone so that the list does not flicker.
    if (!value.hasValue()) {
        if (!shown) {
            m_reloadFailed->hide();
            m_body->setCurrentIndex(0);
        }
        return;
    }
    m_reloadFailed->hide();
    // Set only when a value arrives, an empty one included. After a step from Monday to Tuesday it
    // stays Monday until Tuesday's visits are there.
    m_shownDay = m_day;
    // The rows are built later, as the user scrolls, so the list is copied into shared storage
    // that the row builder keeps alive.
    const auto visits = std::make_shared<const QList<SiteVisit>>(value.value());
    if (visits->isEmpty()) {
        // Clears the rows of the day shown before, so they do not linger behind the empty page.
        m_list->setContent(nullptr, 0, {});
        m_body->setCurrentIndex(2);
        return;
    }
    const QPointer<SiteVisitsScreen> self(this);
    // One entry more than there are visits: for 3 visits, indexes 0 to 2 are rows and index 3 is
    // the blank space at the end.
    m_list->setContent(nullptr, int(visits->size()) + 1, [self, visits](int index) -> QWidget * {
        if (index == visits->size()) {
            // Room for the floating button at the end.
            auto *room = new QWidget;
            room->setFixedHeight(floatingButtonRoom(fabHeight, fabMargin));
            return room;
        }
        return self ? self->visitRow(visits->at(index)) : nullptr;
    });
    m_body->setCurrentIndex(3);
}

// Builds one row without a parent, for the list to take in. The click handler keeps its own copy
// of the visit, so it does not depend on the list that a reload replaces.
QWidget *SiteVisitsScreen::visitRow(const SiteVisit &visit)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(16, 0, 0, 0);
    line->setSpacing(0);
    auto *time
        = new ThemedLabel(hhmm(visit.plannedAt), &ColorScheme::primary, 16, row, QFont::DemiBold);
    time->setObjectName(QStringLiteral("visit-time"));
    QStringList parts { visit.surveyor, label(visit.status),
        QString::number(visit.durationMin) + QStringLiteral(" мин") };
    // Only the exception is mentioned: a client who will be there adds nothing to the line.
    if (!visit.clientPresent)
        parts << QStringLiteral("без клиента");
    auto *tile = new ListTile(visit.contactName, row);
    tile->setObjectName(QStringLiteral("visit-") + visit.id);
    tile->setSubtitle(parts.join(QStringLiteral(" · ")));
    tile->setChevron(true);
    connect(tile, &ListTile::activated, this, [this, visit] { openVisit(visit); });
    line->addWidget(time);
    line->addWidget(tile, 1);
    return row;
}

// Shows the visit's sheet and returns the picked number, or none when nothing was picked or the
// page is gone. The visit is taken by reference across waits, so the caller has to keep it alive
// until the task ends, as openVisit does with its own copy.
QCoro::Task<std::optional<int>> SiteVisitsScreen::askSheet(const SiteVisit &visit)
{
    const QPointer<SiteVisitsScreen> self(this);
    ProviderContainer &container = m_container;
    if (const std::shared_ptr<VisitPhotosStore> photos = container.read(visitPhotosStoreProvider)) {
        // Without a photos store both the restoring and the comparison are skipped; the sheet then
        // counts from whatever the provider already holds.
        std::shared_ptr<LostVisitPhotos> lost = container.read(lostVisitPhotosProvider.notifier());
        // Awaited because the model below reads the provider just once: entries restored later
        // would be missing from the counts in the sheet.
        co_await lost->restore(visit.id);
        if (!self)
            co_return std::nullopt;
        // The server's answer comes later; the list of lost photos follows it by itself.
        launchDetached(reconcileLostPhotos(lost, photos, visit.id),
            QStringLiteral("site visits: lost photos"));
    }
    QSet<QString> lostIds;
    // The provider holds the lost photos of different visits, so only the entries of this one are
    // taken.
    for (const LostVisitPhoto &entry : container.read(lostVisitPhotosProvider))
        if (entry.visitId == visit.id)
            lostIds.insert(entry.photo.id);
    const VisitSheetModel model = visitSheetModel(visit, lostIds);

    auto *sheet = new BottomSheet(this);
    sheet->setObjectName(QStringLiteral("visit-sheet"));
    auto *body = new VisitSheetBody(visit, model, checklistChoice, photosChoice);
    co_return co_await pickInSheet<int>(sheet, body, &VisitSheetBody::picked);
}

// Passes the pick on to the coroutine that carries it out. The visit comes by value because the
// row it was tapped in may be gone before the sheet closes.
QCoro::Task<void> SiteVisitsScreen::openVisit(SiteVisit visit)
{
    const QPointer<SiteVisitsScreen> self(this);
    const std::optional<int> choice = co_await askSheet(visit);
    if (!self || !choice)
        co_return;
    // The two field work choices are tested before the number is read as a status, since they are
    // not statuses. Being on site goes through checkIn, which uses the location, and not through a
    // plain status move.
    if (*choice == checklistChoice)
        co_await editChecklist(std::move(visit));
    else if (*choice == photosChoice)
        co_await editPhotos(std::move(visit));
    else if (VisitStatus(*choice) == VisitStatus::onsite)
        co_await checkIn(std::move(visit));
    else
        co_await changeStatus(std::move(visit), VisitStatus(*choice));
}

// Moves the visit to a status. A failed visit needs a reason, so that case has its own dialog; the
// other statuses are sent directly with an empty note and reason.
QCoro::Task<void> SiteVisitsScreen::changeStatus(SiteVisit visit, VisitStatus status)
{
    const QPointer<SiteVisitsScreen> self(this);
    const std::shared_ptr<SiteVisitsStore> store = m_container.read(siteVisitsStoreProvider);
    if (!store)
        co_return;
    std::optional<QString> note;
    std::optional<VisitFailReason> reason;
    if (status == VisitStatus::failed) {
        const QString visitId = visit.id;
        // The dialog is given the move as its send step, so no second request follows here. The
        // lambda copies the store and the id and does not depend on the page.
        const std::optional<VisitFailChoice> choice
            = co_await showVisitFailDialog(this, [store, visitId](VisitFailChoice choice) {
                  return store->move(visitId, VisitStatus::failed, choice.note, choice.reason);
              });
        // No choice means that the dialog was left without a move, so there is nothing to reload
        // or announce.
        if (!self || !choice)
            co_return;
        reloadDay();
        notify(quoted(visit.contactName) + label(status));
        co_return;
    }
    const std::optional<ActionFailure> failure
        = co_await attempt(store->move(visit.id, status, note, reason));
    if (!self)
        co_return;
    // Reloaded after a failure as well: a refusal can mean that the visit has changed elsewhere,
    // and the list then shows its present state.
    reloadDay();
    notify(failure ? failure->notice(QStringLiteral("Статус не изменён: "))
                   : quoted(visit.contactName) + label(status));
}

// Marks the visit as on site with the device's location. There are three outcomes: success and a
// refusal both reload the day, while any other failure only shows a notice.
QCoro::Task<void> SiteVisitsScreen::checkIn(SiteVisit visit)
{
    const QPointer<SiteVisitsScreen> self(this);
    // A refusal (no access, no fix, the server's words) is a VisitCheckInException.
    const std::optional<ActionFailure> failure
        = co_await attempt(checkInVisitOnsite(m_container.read(backendApiClientProvider),
            m_container.read(locationServiceProvider), m_clock, visit.id));
    if (!self)
        co_return;
    if (failure && !failure->refused) {
        // Nothing is known of the visit then: the list stays as it is.
        notify(failure->notice(QStringLiteral("Отметка не отправлена: ")));
        co_return;
    }
    reloadDay();
    notify(failure ? failure->text : quoted(visit.contactName) + QStringLiteral("На месте"));
}

// Opens the checklist page, waits until it closes, then saves what it handed over. Saving happens
// here and not in the page, so an error appears as a notice over the list.
QCoro::Task<void> SiteVisitsScreen::editChecklist(SiteVisit visit)
{
    const QPointer<SiteVisitsScreen> self(this);
    auto *page = new VisitChecklistScreen(m_container, visit);
    // Shared because the page's signal handler and this coroutine both use it, and either may end
    // first. It stays empty if the user leaves without saving, and then nothing is sent.
    auto saved = std::make_shared<std::optional<VisitChecklist>>();
    connect(page, &VisitChecklistScreen::saved, page,
        [saved](const VisitChecklist &checklist) { *saved = checklist; });
    co_await showPageOver(this, page);
    if (!self || !*saved)
        co_return;
    const std::shared_ptr<SiteVisitsStore> store = m_container.read(siteVisitsStoreProvider);
    if (!store)
        co_return;
    const std::optional<ActionFailure> failure
        = co_await attempt(store->saveChecklist(visit.id, **saved));
    if (!self)
        co_return;
    // Comes before the notice on both paths, so the list is refreshed whether or not the save went
    // through.
    reloadDay();
    if (failure) {
        notify(failure->notice(QStringLiteral("Чек-лист не сохранён: ")));
        co_return;
    }
    // Counted on the checklist just saved, not on the older copy in visit: with 2 items open the
    // notice names the 2, with none it says that the visit can be marked as done.
    const qsizetype missing = (*saved)->missing().size();
    notify(missing > 0
            ? QStringLiteral("Чек-лист сохранён, не хватает пунктов: ") + QString::number(missing)
            : QStringLiteral("Чек-лист сохранён — можно отметить «Выполнен»"));
}

// Opens the photos page, which does its own saving. The day is reloaded only if the page reported
// a change on leaving; the flag starts as false, so a page closed without that signal causes no
// reload.
QCoro::Task<void> SiteVisitsScreen::editPhotos(SiteVisit visit)
{
    const QPointer<SiteVisitsScreen> self(this);
    auto *page = new VisitPhotosScreen(m_container, visit);
    auto changed = std::make_shared<bool>(false);
    connect(page, &VisitPhotosScreen::left, page, [changed](bool any) { *changed = any; });
    co_await showPageOver(this, page);
    if (self && *changed)
        reloadDay();
}

// Opens the planning dialog for the shown day, offering no start before the present moment, and
// announces the time once the visit is created.
QCoro::Task<void> SiteVisitsScreen::plan()
{
    const QPointer<SiteVisitsScreen> self(this);
    const std::shared_ptr<SiteVisitsStore> store = m_container.read(siteVisitsStoreProvider);
    if (!store)
        co_return;
    PlanVisitOptions options;
    options.send = [store](Json fields, QString key) {
        // The inner lambda is the coroutine and captures nothing. Its data comes in as parameters,
        // which are kept in the coroutine's frame; captures would be lost with the temporary
        // lambda at the first suspension.
        return [](std::shared_ptr<SiteVisitsStore> store, Json fields, QString key) -> QCoro::Task<void> {
            co_await store->create(std::move(fields), std::move(key));
        }(store, std::move(fields), std::move(key));
    };
    const std::optional<Json> fields
        = co_await showPlanVisitDialog(this, dayStart(), m_clock->now(), store, std::move(options));
    // None covers a cancelled dialog; a failed send does not end up here, because the dialog stays
    // open for it.
    if (!self || !fields)
        co_return;
    // The start comes back as text and is parsed again for the notice. If it cannot be parsed, the
    // notice goes out without a time.
    const std::optional<DateTime> start = DateTime::tryParse(asString((*fields)["plannedAt"]));
    reloadDay();
    notify(QStringLiteral("Выезд запланирован на ") + (start ? hhmm(*start) : QString()));
}

// Asks for a surveyor's name and marks the shown day as free for them. The day is copied first, so
// the title, the request and the notice all speak of the same one.
QCoro::Task<void> SiteVisitsScreen::dayOff()
{
    const QPointer<SiteVisitsScreen> self(this);
    const std::shared_ptr<SiteVisitsStore> store = m_container.read(siteVisitsStoreProvider);
    if (!store)
        co_return;
    const QDate day = m_day;
    auto *dialog = new InWindowDialog(this);
    dialog->setObjectName(QStringLiteral("dayoff-dialog"));
    dialog->setTitle(QStringLiteral("Выходной замерщика ") + dayText(day));
    auto *field = new FormTextField(QStringLiteral("dayoff-surveyor"), QString());
    field->setLabel(QStringLiteral("Замерщик"));
    dialog->setContent(field);
    dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel);
    dialog->addAction(QStringLiteral("Отметить выходной"), InWindowDialog::ActionRole::Confirm)
        ->setObjectName(QStringLiteral("dayoff-save"));
    auto name = std::make_shared<QString>();
    // Takes the name over before the send step and lets the dialog go on even when it is empty;
    // the steps below treat an empty name as nothing to do.
    dialog->setAcceptGuard([field, name] {
        *name = field->text().trimmed();
        return true;
    });
    dialog->setSend(
        [store, name, day]() -> QCoro::Task<void> {
            // The send step has to return a task in either case, so an empty name gets one that is
            // already finished: the dialog closes without a request.
            if (name->isEmpty())
                return []() -> QCoro::Task<void> { co_return; }();
            return store->setException(
                *name, DateTime::local(day.year(), day.month(), day.day()), std::nullopt);
        },
        QStringLiteral("Не сохранено: "));
    // The wait comes first in the condition, so the page and the name are looked at only after the
    // dialog has closed. An empty name ends without a notice.
    if (!co_await showInWindow(dialog) || !self || name->isEmpty())
        co_return;
    notify(*name + QStringLiteral(": выходной ") + dayText(day));
}

// Opens the schedule page over this one for the same day and does not wait for it, so coming back
// triggers no reload.
void SiteVisitsScreen::openSchedule()
{
    const std::shared_ptr<SiteVisitsStore> store = m_container.read(siteVisitsStoreProvider);
    if (!store)
        return;
    openPageOver(this, new SurveyorScheduleScreen(m_container, store, m_day));
}

} // namespace lapidor::site_visits

#include "site_visits_screen.moc"
