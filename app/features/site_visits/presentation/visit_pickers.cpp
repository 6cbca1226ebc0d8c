/*
 * Lets the user pick a done visit in an in-window dialog and returns either the visit or the
 * burial place recorded in it. Both pickers fill a dialog with a list widget that fetches recent
 * visits in a detached coroutine, and hand it a row maker that sets what a row shows and what
 * activating it does. The answer travels through a shared optional: handlers write it, and the
 * picker's coroutine reads it once the dialog is accepted. The place picker adds a second stage
 * that compares the visit's place with the current one before anything can be confirmed.
 */
#include "features/site_visits/presentation/visit_pickers.h"

#include "core/async/detached.h"
#include "core/state/container.h"
#include "core/state/providers.h"
#include "core/theme/color_scheme.h"
#include "core/utils/display_time.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/site_visits/data/site_visits_providers.h"
#include "features/site_visits/domain/burial_place.h"
#include "features/site_visits/domain/visit_estimate.h"

#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace lapidor::site_visits {

using namespace Qt::Literals::StringLiterals;

namespace {

// 180 days of 86,400 seconds, a fixed span rather than six calendar months: in a common year, 1
// July reaches back to 2 January.
constexpr qint64 halfYearSeconds = 15'552'000;
constexpr qint64 daySeconds = 86'400;
// The widest dialog: a row holds a date and a full name, cut at 420.
constexpr int pickerWidth = 560;
// A longer list scrolls inside the dialog instead of stretching it.
constexpr int listMaxHeight = 400;

// The list of a picker: loading once, then a message or one row per visit, made by the owner.
class VisitPickList final : public QWidget
{
public:
    using RowMaker = std::function<ListTile *(const SiteVisit &visit, QWidget *parent)>;

    // Loading starts right here, so the progress box has to be in the column before the launch:
    // show() clears the column and puts the result in its place.
    VisitPickList(ProviderContainer &container, std::optional<QString> phone, RowMaker rowOf)
        : m_rowOf(std::move(rowOf))
    {
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(0, 0, 0, 0);
        auto *box = new QWidget(this);
        box->setObjectName(u"visit-picker-progress"_s);
        box->setFixedHeight(80);
        auto *boxColumn = new QVBoxLayout(box);
        boxColumn->addWidget(new CircularProgress(box), 0, Qt::AlignCenter);
        m_column->addWidget(box);
        // Nobody awaits this task, so it may still be running when the dialog has closed and this
        // widget is gone; load() has to allow for that.
        launchDetached(load(container, std::move(phone)), u"done site visits"_s);
    }

private:
    QCoro::Task<void> load(ProviderContainer &container, std::optional<QString> phone)
    {
        // Taken before the first suspension. It turns null if the widget is destroyed during the
        // wait, and the result is then dropped instead of being shown on a dead object.
        const QPointer<VisitPickList> self(this);
        std::optional<QList<SiteVisit>> visits;
        std::exception_ptr failure;
        try {
            visits = co_await recentDoneVisits(container, std::move(phone));
        } catch (...) {
            // Shown as the list's message; the dialog offers no retry.
            failure = std::current_exception();
        }
        if (self)
            show(visits, failure);
    }

    // Tells the outcomes apart by the optional: no value means that loading failed, and failure
    // then holds the reason; an empty list means that loading worked but found no visit.
    void show(const std::optional<QList<SiteVisit>> &visits, const std::exception_ptr &failure)
    {
        discardLaidOutWidgets(m_column);
        if (!visits || visits->isEmpty()) {
            QString text = u"Выполненных выездов за полгода нет"_s;
            if (!visits) {
                text = u"Выезды не загрузились"_s;
                // The reason goes on a second line, and only when there is text for it, so the
                // message never ends in a bare line break.
                if (const QString reason = failureReason(failure); !reason.isEmpty())
                    text += u"\n"_s + reason;
            }
            auto *message = new ThemedLabel(text, &ColorScheme::onSurfaceVariant, 14, this);
            message->setObjectName(u"visit-picker-message"_s);
            message->setWordWrap(true);
            m_column->addWidget(message);
            return;
        }
        auto *rows = new QWidget;
        auto *rowsColumn = new QVBoxLayout(rows);
        rowsColumn->setContentsMargins(0, 0, 0, 0);
        rowsColumn->setSpacing(0);
        for (const SiteVisit &visit : *visits)
            rowsColumn->addWidget(m_rowOf(visit, rows));
        QScrollArea *scroll = pageScrollArea(rows, u"visit-picker-list"_s, this);
        // The rows lie on the dialog's surface.
        scroll->viewport()->setAutoFillBackground(false);
        rows->setAutoFillBackground(false);
        // Measured after the rows were added, since the hint depends on them. Rows 300 high give a
        // limit of 302 and leave no empty space below; rows 900 high are held at 400.
        scroll->setMaximumHeight(std::min(listMaxHeight, rows->sizeHint().height() + 2));
        m_column->addWidget(scroll);
    }

    RowMaker m_rowOf;
    QVBoxLayout *m_column;
};

// The panel keeps 32 pixels of the window's width free: a window 400 wide gives 368, and from 592
// on the panel stays at 560.
InWindowDialog *pickerDialog(QWidget *context, const QString &name, const QString &title)
{
    auto *dialog = new InWindowDialog(context);
    dialog->setObjectName(name);
    dialog->setTitle(title);
    dialog->setPanelShape(
        [](int windowWidth) { return std::min(pickerWidth, windowWidth - 32); }, 28, 24);
    return dialog;
}

// The name is a prefix that the visit's id completes, which gives the rows of one list distinct
// object names.
ListTile *visitRow(const SiteVisit &visit, const QString &name, QWidget *parent)
{
    auto *row = new ListTile(displayDate(visit.plannedAt) + u" · "_s + visit.contactName, parent);
    row->setObjectName(name + visit.id);
    row->setLeadingIcon(u"place"_s);
    return row;
}

// "Кладбище: Северное" or, over a value, "Участок: 3 → 4".
QString changeLine(const BurialPlaceChange &change)
{
    QString line = change.field + u": "_s;
    if (change.before)
        line += *change.before + u" → "_s;
    return line + change.after;
}

} // namespace

// Reads the container only before its first suspension; during the wait the coroutine holds the
// store by its own shared pointer.
QCoro::Task<QList<SiteVisit>> recentDoneVisits(
    ProviderContainer &container, std::optional<QString> phone)
{
    const std::shared_ptr<SiteVisitsStore> store = container.read(siteVisitsStoreProvider);
    if (!store)
        co_return {};
    // The upper bound lies a day ahead so that a visit planned for later today, but already marked
    // done, is still found.
    const DateTime now = container.read(clockProvider)->now().toLocal();
    const QList<SiteVisit> visits
        = co_await store->between(now.addSeconds(-halfYearSeconds), now.addSeconds(daySeconds));
    // The store is asked by time alone; leaving out visits that are not done and putting the
    // phone's first happens here, on the loaded list.
    co_return doneVisitsForPhone(visits, phone);
}

QCoro::Task<std::optional<SiteVisit>> pickDoneVisit(QWidget *context, ProviderContainer &container,
    std::function<QString(const SiteVisit &)> subtitle,
    std::function<std::optional<QString>(const SiteVisit &)> disabledReason)
{
    if (!context)
        co_return std::nullopt;
    InWindowDialog *dialog = pickerDialog(context, u"done-visit-picker"_s, u"Участок из выезда"_s);
    // Row handlers keep this guard rather than the bare pointer, so an activation that comes after
    // the dialog is gone does not touch it.
    const QPointer<InWindowDialog> guard(dialog);
    // On the heap because the handlers capture by value: their copies of the pointer share one
    // optional with this coroutine, and none of them refers into its frame.
    auto chosen = std::make_shared<std::optional<SiteVisit>>();
    dialog->setContent(
        new VisitPickList(container, std::nullopt, [=](const SiteVisit &visit, QWidget *parent) {
            ListTile *row = visitRow(visit, u"done-visit-"_s, parent);
            // A reason replaces the subtitle, which is not even computed then. The early return
            // also skips the connection below, so such a row has no way to become the answer.
            if (const std::optional<QString> reason = disabledReason(visit)) {
                row->setSubtitle(*reason);
                row->setEnabled(false);
                return row;
            }
            row->setSubtitle(subtitle(visit));
            // The visit is stored before accept(), because accepting is what lets the waiting
            // coroutine go on and read it.
            QObject::connect(row, &ListTile::activated, row, [=] {
                *chosen = visit;
                if (guard)
                    guard->accept();
            });
            return row;
        }));
    dialog->addAction(u"Отмена"_s, InWindowDialog::ActionRole::Cancel)
        ->setObjectName(u"done-visit-cancel"_s);
    // Cancelling ends here. If the dialog were accepted without a row, chosen would still be
    // empty, so the caller gets none in that case too.
    if (!co_await showInWindow(dialog))
        co_return std::nullopt;
    co_return *chosen;
}

// Runs as two stages in one dialog. Activating a row leads from the list to the comparison, Back
// returns to the list, and only the confirming action on the comparison ends with a place. The
// current place is a copy taken at opening, so the comparison does not follow later edits of the
// form.
QCoro::Task<std::optional<BurialPlace>> showVisitPlacePicker(QWidget *context,
    ProviderContainer &container, std::optional<QString> phone, BurialPlace current)
{
    if (!context)
        co_return std::nullopt;
    InWindowDialog *dialog = pickerDialog(context, u"visit-place-picker"_s, u"Место из выезда"_s);
    const QPointer<InWindowDialog> guard(dialog);
    auto *stages = new QStackedWidget;
    auto *changes = new QWidget;
    changes->setObjectName(u"visit-place-changes"_s);
    auto *changesColumn = new QVBoxLayout(changes);
    changesColumn->setContentsMargins(0, 0, 0, 0);
    changesColumn->setSpacing(4);

    QPushButton *cancel = dialog->addAction(u"Отмена"_s, InWindowDialog::ActionRole::Cancel);
    cancel->setObjectName(u"visit-place-cancel"_s);
    QPushButton *back = dialog->addAction(u"Назад"_s, InWindowDialog::ActionRole::Other);
    back->setObjectName(u"visit-place-back"_s);
    QPushButton *apply = dialog->addAction(u"Подставить"_s, InWindowDialog::ActionRole::Confirm);
    apply->setObjectName(u"visit-place-apply"_s);
    // Holds a place only while the comparison is open; the accept guard and the final answer both
    // depend on that.
    auto proposed = std::make_shared<std::optional<BurialPlace>>();

    // Clearing the proposal comes with the return to the list: otherwise Enter there could confirm
    // the place of the visit the user has just backed out of.
    const auto showList = [=] {
        *proposed = std::nullopt;
        stages->setCurrentIndex(0);
        dialog->setTitle(u"Место из выезда"_s);
        cancel->show();
        back->hide();
        apply->hide();
    };
    // May run several times in one dialog, once for each visit the user looks at, so the lines of
    // the previous comparison are discarded before new ones are added.
    const auto showChanges = [=](const SiteVisit &visit) {
        *proposed = burialPlaceFromVisit(visit);
        const QList<BurialPlaceChange> found = burialPlaceChanges(current, **proposed);
        discardLaidOutWidgets(changesColumn);
        const auto line = [&](const QString &text, int size, const QString &name) {
            auto *label = new ThemedLabel(text, &ColorScheme::onSurface, size, changes);
            // The text contains values from visit records; as plain text, characters such as "<"
            // appear as they are instead of being read as markup.
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            label->setObjectName(name);
            changesColumn->addWidget(label);
        };
        if (found.isEmpty())
            line(u"В карточке уже то же место — менять нечего"_s, 14, u"visit-place-same"_s);
        for (const BurialPlaceChange &change : found)
            line(changeLine(change), 14, u"visit-place-change"_s);
        if (!found.isEmpty()) {
            changesColumn->addSpacing(8);
            line(u"Поля формы заполнятся — проверьте и нажмите «Сохранить»."_s, 12,
                u"visit-place-note"_s);
        }
        stages->setCurrentIndex(1);
        dialog->setTitle(u"Подставить место?"_s);
        cancel->hide();
        back->show();
        apply->show();
        // Without changes the confirming action stays disabled, which the accept guard checks as
        // well. The cast relies on addAction making a BusyButton for the Confirm role.
        static_cast<BusyButton *>(apply)->setState(false, !found.isEmpty());
        // The activated row and the cancel button are hidden by now, so focus needs a new place;
        // Back is the choice that applies nothing.
        back->setFocus(Qt::OtherFocusReason);
    };

    // The list must be added before the comparison: showList and showChanges switch by index, 0
    // for the list and 1 for the comparison.
    stages->addWidget(new VisitPickList(
        container, std::move(phone), [=](const SiteVisit &visit, QWidget *parent) {
            ListTile *row = visitRow(visit, u"place-visit-"_s, parent);
            // A visit with no place recorded would have nothing to fill in, so its row is disabled
            // and gets no handler.
            if (burialPlaceFromVisit(visit).isEmpty()) {
                row->setSubtitle(u"В выезде место не записано"_s);
                row->setEnabled(false);
                return row;
            }
            // The place is not empty at this point, so a missing address still leaves something
            // worth offering.
            row->setSubtitle(visit.address && !visit.address->isEmpty() ? *visit.address
                                                                        : u"Только номер учёта"_s);
            QObject::connect(row, &ListTile::activated, row, [=] {
                if (guard)
                    showChanges(visit);
            });
            return row;
        }));
    stages->addWidget(changes);
    dialog->setContent(stages);
    QObject::connect(back, &QPushButton::clicked, dialog, showList);
    // Enter reaches the confirming action on the list too: only a place with changes closes it.
    dialog->setAcceptGuard([=] { return proposed->has_value() && apply->isEnabled(); });
    // Called before the dialog is shown, since the three actions were added together and the list
    // stage must start with Cancel alone.
    showList();
    // Closing without confirming returns none even from the comparison, although proposed still
    // holds a place then.
    if (!co_await showInWindow(dialog))
        co_return std::nullopt;
    co_return *proposed;
}

} // namespace lapidor::site_visits
