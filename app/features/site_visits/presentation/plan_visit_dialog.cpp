/*
 * Collects the data of a new site visit in a form, finds the surveyor's free starts for one day
 * and returns the visit's fields as JSON. A search loads the surveyor's availability and the day's
 * visits from the store, works out the starts and shows them as chips; picking one sets m_chosen,
 * which submit requires. An edit of the surveyor or the zone drops the starts and raises
 * m_generation, so a late answer cannot bring them back. showPlanVisitDialog wraps the form in a
 * dialog, runs submit before closing and hands the fields to the caller's send function, if there
 * is one.
 */
#include "features/site_visits/presentation/plan_visit_dialog.h"

#include "core/async/detached.h"
#include "core/network/creation_key.h"
#include "core/theme/material_icons.h"
#include "core/utils/display_time.h"
#include "core/utils/errors.h"
#include "core/widgets/chip.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/switch_button.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/site_visits/data/site_visits_store.h"
#include "features/site_visits/domain/burial_place.h"
#include "features/site_visits/domain/surveyor_availability.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace lapidor::site_visits {

namespace {

FormTextField *textInput(const QString &key, const QString &label, QWidget *parent)
{
    auto *field = new FormTextField(key, QString(), parent);
    field->setLabel(label);
    // Nothing is checked while the user types; submit and search report problems through the
    // form's own error line.
    field->setValidateWhileTyping(false);
    return field;
}

QString zoneText(VisitZone zone)
{
    return label(zone) + QStringLiteral(" · ") + QString::number(defaultMin(zone))
        + QStringLiteral(" мин");
}

// A part counts when it is present, even if its text is empty; one part is enough.
bool hasPlaceParts(const BurialPlace &burial)
{
    return burial.cemetery || burial.section || burial.row || burial.place;
}

} // namespace

// Members are initialised in the order the class declares them, so m_chips must stay declared
// before m_chipFlow, which is built on it.
PlanVisitForm::PlanVisitForm(DateTime day, DateTime notBefore,
    std::shared_ptr<SiteVisitsStore> store, const PlanVisitOptions &options, QWidget *parent)
    : QWidget(parent)
    , m_day(day)
    , m_notBefore(notBefore)
    , m_store(std::move(store))
    , m_leadId(options.leadId)
    , m_excludeVisitId(options.excludeVisitId)
    , m_name(textInput(QStringLiteral("plan-visit-name"), QStringLiteral("Клиент *"), this))
    , m_phone(textInput(QStringLiteral("plan-visit-phone"), QStringLiteral("Телефон"), this))
    , m_cemetery(textInput(QStringLiteral("plan-visit-cemetery"), QStringLiteral("Кладбище"), this))
    , m_section(textInput(QStringLiteral("plan-visit-section"), QStringLiteral("Участок"), this))
    , m_row(textInput(QStringLiteral("plan-visit-row"), QStringLiteral("Ряд"), this))
    , m_place(textInput(QStringLiteral("plan-visit-place"), QStringLiteral("Место"), this))
    , m_surveyor(
          textInput(QStringLiteral("plan-visit-surveyor"), QStringLiteral("Замерщик *"), this))
    , m_zoneBox(new QComboBox(this))
    , m_present(new Switch(this))
    , m_searchButton(new QPushButton(QStringLiteral("Свободное время"), this))
    , m_progress(new QProgressBar(this))
    , m_none(new ThemedLabel(QStringLiteral("Свободного времени в этот день нет."),
          &ColorScheme::onSurfaceVariant, 14, this))
    , m_chips(new QWidget(this))
    , m_chipFlow(new FlowLayout(m_chips, 8, 8))
    , m_errorLabel(new ThemedLabel(QString(), &ColorScheme::error, 14, this))
{
    setObjectName(QStringLiteral("plan-visit-form"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    m_name->setText(options.contactName.value_or(QString()));
    m_phone->setText(options.phone.value_or(QString()));
    // This only steers an on-screen keyboard; it does not check the text.
    m_phone->edit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_surveyor->setText(options.surveyor.value_or(QString()));
    // A structured place wins over the address as soon as it has one part: with only the row
    // known, the row is filled in, the other three fields stay empty and the address is not
    // parsed.
    const BurialPlace burial = options.burial && hasPlaceParts(*options.burial)
        ? *options.burial
        : parseBurialAddress(options.address);
    m_cemetery->setText(burial.cemetery.value_or(QString()));
    m_section->setText(burial.section.value_or(QString()));
    m_row->setText(burial.row.value_or(QString()));
    m_place->setText(burial.place.value_or(QString()));

    column->addWidget(m_name);
    column->addWidget(m_phone);
    column->addWidget(m_cemetery);
    auto *placeRow = new QHBoxLayout;
    placeRow->setSpacing(8);
    placeRow->addWidget(m_section, 1);
    placeRow->addWidget(m_row, 1);
    placeRow->addWidget(m_place, 1);
    column->addLayout(placeRow);
    column->addWidget(m_surveyor);
    // Connected after the surveyor was prefilled, so the prefill does not count as an edit.
    connect(m_surveyor->edit(), &QLineEdit::textChanged, this, [this] { dropStarts(); });

    column->addWidget(
        new ThemedLabel(QStringLiteral("Зона"), &ColorScheme::onSurfaceVariant, 12, this));
    m_zoneBox->setObjectName(QStringLiteral("plan-visit-zone"));
    m_zoneBox->setAccessibleName(QStringLiteral("Зона"));
    m_zoneBox->setMinimumHeight(48);
    // The items are added in the order of allVisitZones, because the handler below uses the item
    // index as an index into that array.
    for (const VisitZone zone : allVisitZones)
        m_zoneBox->addItem(zoneText(zone), code(zone));
    m_zoneBox->setCurrentIndex(0);
    // Connected after the box is filled, so filling it does not run dropStarts. The range check
    // also covers -1, which the box reports when nothing is selected.
    connect(m_zoneBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0 || index >= int(allVisitZones.size()))
            return;
        m_zone = allVisitZones[size_t(index)];
        dropStarts();
    });
    column->addWidget(m_zoneBox);

    m_present->setObjectName(QStringLiteral("plan-visit-client-present"));
    m_present->setCheckable(true);
    m_present->setText(QStringLiteral("Клиент будет на месте"));
    auto *presentRow = new QHBoxLayout;
    presentRow->addWidget(
        new ThemedLabel(QStringLiteral("Клиент будет на месте"), &ColorScheme::onSurface, 16, this),
        1);
    presentRow->addWidget(m_present);
    column->addSpacing(4);
    column->addLayout(presentRow);
    column->addSpacing(4);

    m_searchButton->setObjectName(QStringLiteral("plan-visit-search"));
    m_searchButton->setIcon(materialIcon(QStringLiteral("schedule")));
    connect(m_searchButton, &QPushButton::clicked, this, [this] { search(); });
    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(m_searchButton);
    searchRow->addStretch(1);
    column->addLayout(searchRow);

    m_progress->setObjectName(QStringLiteral("plan-visit-progress"));
    // Equal limits make the bar an endless busy indicator, since the length of a search is not
    // known.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(4);
    m_progress->hide();
    column->addWidget(m_progress);
    m_none->setObjectName(QStringLiteral("plan-visit-none"));
    m_none->hide();
    column->addWidget(m_none);
    m_chips->setObjectName(QStringLiteral("plan-visit-starts"));
    m_chips->hide();
    column->addWidget(m_chips);
    m_errorLabel->setObjectName(QStringLiteral("plan-visit-error"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->hide();
    column->addWidget(m_errorLabel);
}

PlanVisitForm::~PlanVisitForm() = default;

void PlanVisitForm::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
}

void PlanVisitForm::dropStarts()
{
    // Raised even when there is nothing to drop, because a search may be under way: one started at
    // generation 3 finds 4 after an edit and its starts are discarded.
    ++m_generation;
    if (!m_starts && !m_chosen)
        return;
    m_starts.reset();
    m_chosen.reset();
    showStarts();
}

// Picks a start from code and rebuilds the chips so that the right one is checked. A time that the
// last search did not offer is ignored and the earlier choice stays.
void PlanVisitForm::chooseStart(const DateTime &start)
{
    if (!m_starts || !m_starts->contains(start))
        return;
    m_chosen = start;
    showStarts();
}

// Rebuilds the chips from m_starts and m_chosen. There are three states: no search result hides
// both the text and the chips, an empty result shows the text, and a filled one shows the chips.
void PlanVisitForm::showStarts()
{
    // Taking an item out of a layout hands over the item only, so the chip and its item are
    // deleted separately. The chips go at once, so this must not run from a chip's own click.
    while (QLayoutItem *item = m_chipFlow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_none->setVisible(m_starts && m_starts->isEmpty());
    m_chips->setVisible(m_starts && !m_starts->isEmpty());
    if (!m_starts)
        return;
    auto *group = new QButtonGroup(m_chips);
    group->setExclusive(true);
    for (const DateTime &start : *m_starts) {
        const QString time = displayClockTime(start);
        auto *chip = new Chip(time, Chip::Kind::Choice, m_chips);
        chip->setObjectName(QStringLiteral("plan-visit-start-") + time);
        chip->setCheckable(true);
        chip->setChecked(m_chosen && *m_chosen == start);
        group->addButton(chip);
        m_chipFlow->addWidget(chip);
        // A child created under a parent that is already visible stays hidden until it is shown.
        chip->show();
        // Only the choice is stored: the exclusive group has already moved the check mark, and
        // calling showStarts here would delete the chip that is still sending the signal.
        connect(chip, &Chip::clicked, this, [this, start] { m_chosen = start; });
    }
}

void PlanVisitForm::search()
{
    // One search at a time; a second call while one runs does nothing and sends no searchFinished
    // of its own.
    if (m_busy)
        return;
    const QString surveyor = m_surveyor->text().trimmed();
    if (surveyor.isEmpty()) {
        setError(QStringLiteral("Укажите замерщика"));
        return;
    }
    // The busy state is set before the launch because a QCoro task starts running at once and may
    // reach its end, where it clears this state, before launchDetached returns.
    m_busy = true;
    setError(std::nullopt);
    m_searchButton->setEnabled(false);
    m_progress->show();
    launchDetached(runSearch(surveyor), QStringLiteral("free visit starts"));
}

// Loads, filters and computes with local copies only, then touches the form in one block at the
// end. The form may be destroyed during either wait, so members are read before the first one and
// used again only after self is checked.
QCoro::Task<void> PlanVisitForm::runSearch(QString surveyor)
{
    const QPointer<PlanVisitForm> self(this);
    const int generation = m_generation;
    const std::shared_ptr<SiteVisitsStore> store = m_store;
    const DateTime local = m_day.toLocal();
    const DateTime from = DateTime::local(local.year(), local.month(), local.day());
    // The range runs from local midnight to the next local midnight. Building the end from the
    // calendar day instead of adding 24 hours keeps it right when the clock changes.
    const DateTime to = DateTime::local(local.year(), local.month(), local.day() + 1);
    const DateTime day = m_day;
    const DateTime notBefore = m_notBefore;
    const int length = defaultMin(m_zone);
    const std::optional<QString> excluded = m_excludeVisitId;

    std::exception_ptr failure;
    std::optional<QList<DateTime>> found;
    // Both requests are under way before either answer is awaited.
    QCoro::Task<SurveyorAvailability> hoursTask = store->availability(surveyor);
    QCoro::Task<QList<SiteVisit>> dayTask = store->between(from, to);
    std::optional<SurveyorAvailability> hours;
    QList<SiteVisit> dayVisits;
    try {
        hours = co_await std::move(hoursTask);
    } catch (...) {
        failure = std::current_exception();
    }
    // The second answer is awaited even if the first request failed, so both requests are over
    // before the form leaves its busy state. The first failure is the one kept.
    try {
        dayVisits = co_await std::move(dayTask);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (!failure) {
        try {
            const QString key = surveyorKey(surveyor);
            QList<SiteVisit> own;
            for (const SiteVisit &visit : std::as_const(dayVisits)) {
                // Names are compared by surveyorKey rather than as typed. The visit being moved is
                // left out, so its own time does not block the new start.
                if (surveyorKey(visit.surveyor) == key && (!excluded || visit.id != *excluded))
                    own.append(visit);
            }
            // hours holds a value here, since a failed request would have set failure. An
            // exception from the calculation is reported like a failed load.
            found = freeVisitStarts(*hours, own, day, length, notBefore);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (!self)
        co_return;
    // A failure is shown even if the form was edited meanwhile; only found starts depend on the
    // generation.
    if (failure) {
        setError(QStringLiteral("Расписание не загрузилось: ") + userErrorText(failure));
    } else if (generation == m_generation) {
        // Starts of a surveyor or zone edited meanwhile would not match the form.
        m_starts = std::move(found);
        m_chosen.reset();
        showStarts();
    }
    // Reached on success, failure and a discarded answer alike, so the button always comes back
    // while the form lives, and searchFinished follows the new state.
    m_busy = false;
    m_searchButton->setEnabled(true);
    m_progress->hide();
    Q_EMIT searchFinished();
}

// Checks the name, then the start, and shows only the first problem found. Nothing is sent from
// here; the result is just the field map.
std::optional<Json> PlanVisitForm::submit()
{
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        setError(QStringLiteral("Укажите, к кому выезд"));
        return std::nullopt;
    }
    if (!m_chosen) {
        setError(QStringLiteral("Выберите свободное время"));
        return std::nullopt;
    }
    NewSiteVisit visit;
    visit.burial
        = burialPlaceOf(m_cemetery->text(), m_section->text(), m_row->text(), m_place->text());
    visit.clientPresent = m_present->isChecked();
    visit.contactName = m_name->text();
    visit.leadId = m_leadId;
    visit.phone = m_phone->text();
    // The chosen start still fits the surveyor and the zone read here, because editing either
    // would have cleared m_chosen.
    visit.plannedAt = *m_chosen;
    visit.surveyor = m_surveyor->text();
    visit.zone = m_zone;
    // Other rules are left to newVisitFields: its ArgumentError becomes the form's error text,
    // while another exception would pass through to the caller.
    try {
        return newVisitFields(visit);
    } catch (const ArgumentError &error) {
        setError(error.message());
    }
    return std::nullopt;
}

QCoro::Task<std::optional<Json>> showPlanVisitDialog(QWidget *context, DateTime day,
    DateTime notBefore, std::shared_ptr<SiteVisitsStore> store, PlanVisitOptions options)
{
    if (!context || !store)
        co_return std::nullopt;
    auto *dialog = new InWindowDialog(context);
    dialog->setObjectName(QStringLiteral("plan-visit-dialog"));
    dialog->setTitle(options.title);
    auto *form = new PlanVisitForm(day, notBefore, std::move(store), options);
    // Eleven rows and a grid of starts: on a short window the dialog scrolls them itself.
    dialog->setContent(form);
    dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel);
    dialog->addAction(QStringLiteral("Запланировать"), InWindowDialog::ActionRole::Confirm)
        ->setObjectName(QStringLiteral("plan-visit-submit"));
    // A stray click beside a filled-in form should not throw it away.
    dialog->setClosesOnScrimClick(false);
    // Shared between the guard, the send step and this coroutine: the guard fills it, the other
    // two read it.
    auto result = std::make_shared<std::optional<Json>>();
    // Without a value the guard refuses, so the dialog stays open with the reason in the form.
    dialog->setAcceptGuard([form, result] {
        *result = form->submit();
        return result->has_value();
    });
    if (options.send) {
        // One CreationKey lives as long as the dialog, so repeated attempts ask the same object,
        // each time with the exact fields being sent.
        auto key = std::make_shared<CreationKey>();
        dialog->setSend(
            [result, key, send = options.send] {
                // Relies on the accept guard having stored a value before the send step runs.
                const Json &fields = **result;
                return send(fields, key->keyFor(QByteArray::fromStdString(fields.dump())));
            },
            options.failurePrefix);
    }
    if (!co_await showInWindow(dialog))
        co_return std::nullopt;
    co_return *result;
}

PlanVisitForm *openPlanVisitForm(const QWidget *window)
{
    return window ? window->findChild<PlanVisitForm *>(QStringLiteral("plan-visit-form")) : nullptr;
}

} // namespace lapidor::site_visits
