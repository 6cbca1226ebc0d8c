/*
 * Edits one surveyor's working hours: the weekly schedule and the exception for the single day the
 * screen was opened with. Loading by name fills an in-memory week and a day window, and the
 * switches and time pickers change those copies without touching the store. The save buttons check
 * the copies and write them. A successful write is followed by a fresh read of the availability,
 * from which the day heading is redrawn. Loading has to come first: the editing part stays hidden
 * and the save methods return at once until a surveyor's name has been kept.
 */
#include "features/site_visits/presentation/surveyor_schedule_screen.h"

#include "core/state/container.h"
#include "core/theme/color_scheme.h"
#include "core/widgets/content_width.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/page_header.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/switch_button.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/shifts/domain/work_day.h"
#include "features/site_visits/data/site_visits_store.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace lapidor::site_visits {

namespace {

// Times of day are minutes since midnight, so the pickers offer 360 (06:00) to 1320 (22:00), both
// ends included.
constexpr int firstChoice = 6 * 60;
constexpr int lastChoice = 22 * 60;
constexpr int choiceStep = 30;
// The window a day gets when its switch is turned on: 540 to 1080 minutes, that is 09:00 to 18:00.
const DayWindow workingDay { 540, 1080 };

// Monday comes first, so the name of weekday n (1 to 7) is at index n - 1, the same shift that
// m_week uses.
const std::array<QString, 7> shortDayNames { QStringLiteral("Пн"), QStringLiteral("Вт"),
    QStringLiteral("Ср"), QStringLiteral("Чт"), QStringLiteral("Пт"), QStringLiteral("Сб"),
    QStringLiteral("Вс") };

QString ddMM(QDate day)
{
    return day.toString(QStringLiteral("dd.MM"));
}

} // namespace

// Returns the text to show when the week can't be saved, or nullopt when it can. At least one day
// must be working, and each working day must start strictly before it ends, so equal times are
// refused too. The first bad day from Monday is the one named: a window of 1080 to 540 at index 2
// gives a message beginning with "Ср".
std::optional<QString> weeklyError(const EditedWeek &week)
{
    if (std::none_of(week.begin(), week.end(), [](const auto &day) { return day.has_value(); }))
        return QStringLiteral("Нет ни одного рабочего дня — отметьте выходные на даты");
    for (size_t i = 0; i < week.size(); ++i)
        if (week[i] && week[i]->startMin >= week[i]->endMin)
            return shortDayNames[i] + QStringLiteral(": начало должно быть раньше конца");
    return std::nullopt;
}

// Returns the picker's minutes in ascending order, with the current value among them even when it
// is off the half-hour grid or outside the range. For 545 the list runs 540, 545, 570; 1380 goes
// after 1320.
QList<int> halfHourChoices(int current)
{
    QList<int> choices;
    for (int minutes = firstChoice; minutes <= lastChoice; minutes += choiceStep)
        choices << minutes;
    if (!choices.contains(current))
        choices.insert(std::lower_bound(choices.begin(), choices.end(), current), current);
    return choices;
}

// Builds the whole page once; later methods only refill the week rows and the day pickers. Members
// are initialised in declaration order, so m_loadedPart has to be declared before the heading,
// pickers and button that take it as parent.
SurveyorScheduleScreen::SurveyorScheduleScreen(ProviderContainer &container,
    std::shared_ptr<SiteVisitsStore> store, QDate day, QWidget *parent)
    : QWidget(parent)
    , m_store(std::move(store))
    , m_clock(container.read(clockProvider))
    , m_day(day)
    , m_name(new FormTextField(QStringLiteral("schedule-surveyor"), QStringLiteral("person")))
    , m_loadedPart(new QWidget)
    , m_weekRows(new QVBoxLayout)
    , m_dayHeading(
          new ThemedLabel(QString(), &ColorScheme::onSurface, 16, m_loadedPart, QFont::DemiBold))
    , m_dayPickers(new QWidget(m_loadedPart))
    , m_asWeek(textButton(
          QStringLiteral("Как по графику"), QStringLiteral("schedule-day-as-week"), m_loadedPart))
{
    setObjectName(QStringLiteral("surveyor-schedule-screen"));
    // Going back closes the widget and so deletes it, possibly while a coroutine is still waiting
    // for the store. This is why the coroutines below hold a QPointer to the screen.
    setAttribute(Qt::WA_DeleteOnClose);

    auto *header = new PageHeader(QStringLiteral("График замерщика"), true, this);
    connect(header, &PageHeader::backRequested, this, &QWidget::close);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 24);
    column->setSpacing(8);

    m_name->setLabel(QStringLiteral("Замерщик"));
    auto *open = textButton(QStringLiteral("Открыть"), QStringLiteral("schedule-open"), content);
    // The returned task is dropped here and in the other button handlers: a QCoro task starts at
    // once and runs on without its handle, so errors have to be handled inside the coroutine.
    connect(open, &QPushButton::clicked, this, [this] { load(); });
    connect(m_name->edit(), &QLineEdit::returnPressed, this, [this] { load(); });
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(m_name, 1);
    nameRow->addWidget(open, 0, Qt::AlignVCenter);
    column->addLayout(nameRow);

    m_loadedPart->setObjectName(QStringLiteral("schedule-week"));
    auto *loaded = new QVBoxLayout(m_loadedPart);
    loaded->setContentsMargins(0, 0, 0, 0);
    loaded->setSpacing(8);
    loaded->addWidget(new ThemedLabel(
        QStringLiteral("Неделя"), &ColorScheme::onSurface, 18, m_loadedPart, QFont::DemiBold));
    m_weekRows->setContentsMargins(0, 0, 0, 0);
    m_weekRows->setSpacing(4);
    loaded->addLayout(m_weekRows);
    auto *saveWeekButton
        = iconTextButton(QStringLiteral("Сохранить график"), QStringLiteral("save"),
            QStringLiteral("schedule-save-week"), QStringLiteral("filled"), m_loadedPart);
    connect(saveWeekButton, &QPushButton::clicked, this, [this] { saveWeek(); });
    loaded->addWidget(saveWeekButton, 0, Qt::AlignLeft);
    auto *divider = new QFrame(m_loadedPart);
    divider->setFrameShape(QFrame::HLine);
    loaded->addWidget(divider);
    m_dayHeading->setObjectName(QStringLiteral("schedule-day-heading"));
    m_dayHeading->setWordWrap(true);
    loaded->addWidget(m_dayHeading);
    auto *pickers = new QHBoxLayout(m_dayPickers);
    pickers->setContentsMargins(0, 0, 0, 0);
    loaded->addWidget(m_dayPickers);

    auto *dayWindow = textButton(
        QStringLiteral("Своё окно на день"), QStringLiteral("schedule-day-window"), m_loadedPart);
    auto *dayOff = textButton(
        QStringLiteral("Выходной на день"), QStringLiteral("schedule-day-off"), m_loadedPart);
    connect(dayWindow, &QPushButton::clicked, this, [this] {
        // saveDay doesn't compare the two ends, so the strict order is checked here before the
        // window is passed on.
        if (m_dayWindow.startMin >= m_dayWindow.endMin) {
            notify(QStringLiteral("Начало должно быть раньше конца"));
            return;
        }
        saveDay(m_dayWindow, false);
    });
    connect(dayOff, &QPushButton::clicked, this, [this] { saveDay(std::nullopt, false); });
    connect(m_asWeek, &QPushButton::clicked, this, [this] { saveDay(std::nullopt, true); });
    // The three buttons wrap on a narrow window.
    auto *dayButtonRow = new QWidget(m_loadedPart);
    auto *dayButtons = new FlowLayout(dayButtonRow, 8, 4);
    for (QPushButton *button : { dayWindow, dayOff, m_asWeek }) {
        button->setParent(dayButtonRow);
        dayButtons->addWidget(button);
    }
    loaded->addWidget(dayButtonRow);
    column->addWidget(m_loadedPart);
    column->addStretch();
    // Shown by load() once a surveyor's availability has been read.
    m_loadedPart->hide();

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(header);
    page->addWidget(pageScrollArea(contentColumn(content, ContentWidth::Form, this),
                        QStringLiteral("schedule-scroll"), this),
        1);
}

SurveyorScheduleScreen::~SurveyorScheduleScreen() = default;

// The one conversion from m_day to DateTime, shared by the lookups and the store calls so that
// they all address the same day.
DateTime SurveyorScheduleScreen::dayTime() const
{
    return DateTime::local(m_day.year(), m_day.month(), m_day.day());
}

void SurveyorScheduleScreen::notify(const QString &text)
{
    SnackBar::show(this, text, *m_clock);
}

QComboBox *SurveyorScheduleScreen::timePicker(int value, const QString &name, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    for (int minutes : halfHourChoices(value))
        box->addItem(availabilityClock(minutes), minutes);
    // findData finds the value because halfHourChoices puts it in the list; otherwise it would
    // return -1 and leave the box with no selection.
    box->setCurrentIndex(box->findData(value));
    return box;
}

// Reads the availability of the typed surveyor and replaces the edited week with it. A blank name
// does nothing, and a failed read leaves the previously loaded surveyor and edits in place.
QCoro::Task<void> SurveyorScheduleScreen::load()
{
    const QString name = m_name->text().trimmed();
    if (name.isEmpty())
        co_return;
    const QPointer<SurveyorScheduleScreen> self(this);
    try {
        const SurveyorAvailability availability = co_await m_store->availability(name);
        // The screen may have been closed during the wait. No member may be touched before this
        // check, and the handler below repeats it for the same reason.
        if (!self)
            co_return;
        // Saves use this name and not the text field, so typing another name without opening it
        // doesn't redirect them.
        m_loadedName = name;
        m_availability = availability;
        for (int weekday = 1; weekday <= 7; ++weekday) {
            // The map is keyed by weekday 1 to 7, and a missing key means a day off.
            const auto it = availability.weekly.constFind(weekday);
            m_week[size_t(weekday - 1)]
                = it == availability.weekly.cend() ? std::nullopt : std::optional(*it);
        }
        // When the surveyor doesn't work that day there is no window to copy, and m_dayWindow
        // keeps the value it had, which the pickers then show.
        if (const std::optional<DayWindow> window = availability.windowOn(dayTime()))
            m_dayWindow = *window;
        m_loadedPart->show();
        fillWeek();
        showLoaded();
    } catch (...) {
        if (self)
            notify(
                QStringLiteral("График не прочитан: ") + userErrorText(std::current_exception()));
    }
}

// Rebuilds the seven rows from m_week, so m_week must be up to date before the call. A working day
// gets two pickers, a day off gets a label.
void SurveyorScheduleScreen::fillWeek()
{
    discardLaidOutWidgets(m_weekRows);
    for (int weekday = 1; weekday <= 7; ++weekday) {
        const size_t index = size_t(weekday - 1);
        const QString key = QStringLiteral("schedule-day-%1").arg(weekday);
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto *name = new QLabel(shortDayNames[index], row);
        name->setMinimumWidth(32);
        auto *works = new Switch(row);
        works->setObjectName(key + QStringLiteral("-switch"));
        works->setAccessibleName(shortDayNames[index]);
        works->setCheckable(true);
        // Set before toggled is connected below; otherwise filling a row would itself count as a
        // press and queue another rebuild.
        works->setChecked(m_week[index].has_value());
        line->addWidget(name);
        line->addWidget(works);
        if (const std::optional<DayWindow> window = m_week[index]) {
            QComboBox *start = timePicker(window->startMin, key + QStringLiteral("-start"), row);
            QComboBox *end = timePicker(window->endMin, key + QStringLiteral("-end"), row);
            // activated is emitted for the user's choice and not for setCurrentIndex. The check
            // inside matters because the pickers outlive a switch-off until the queued rebuild,
            // and by then the optional is already empty.
            connect(start, &QComboBox::activated, this, [this, index, start] {
                if (m_week[index])
                    m_week[index]->startMin = start->currentData().toInt();
            });
            connect(end, &QComboBox::activated, this, [this, index, end] {
                if (m_week[index])
                    m_week[index]->endMin = end->currentData().toInt();
            });
            line->addWidget(start);
            line->addWidget(new QLabel(QStringLiteral(" – "), row));
            line->addWidget(end);
        } else {
            auto *off = new QLabel(QStringLiteral("выходной"), row);
            off->setObjectName(key + QStringLiteral("-off"));
            line->addWidget(off);
        }
        line->addStretch();
        // Rebuilt on a later turn: the switch that asked for it is being pressed.
        connect(works, &QAbstractButton::toggled, this, [this, index](bool on) {
            // Switching a day off drops its window, so switching it on again gives 09:00 to 18:00
            // and not the earlier times.
            m_week[index] = on ? std::optional(workingDay) : std::nullopt;
            QMetaObject::invokeMethod(
                this, [this] { fillWeek(); }, Qt::QueuedConnection);
        });
        m_weekRows->addWidget(row);
    }
}

// Rebuilds the two pickers from m_dayWindow. Their choices go back into it and reach the store
// through saveDay.
void SurveyorScheduleScreen::fillDay()
{
    discardLaidOutWidgets(m_dayPickers->layout());
    QComboBox *start
        = timePicker(m_dayWindow.startMin, QStringLiteral("schedule-day-start"), m_dayPickers);
    QComboBox *end
        = timePicker(m_dayWindow.endMin, QStringLiteral("schedule-day-end"), m_dayPickers);
    connect(start, &QComboBox::activated, this,
        [this, start] { m_dayWindow.startMin = start->currentData().toInt(); });
    connect(end, &QComboBox::activated, this,
        [this, end] { m_dayWindow.endMin = end->currentData().toInt(); });
    // addStretch belongs to the box layout and not to QLayout. The unchecked cast relies on the
    // constructor having given m_dayPickers a QHBoxLayout.
    auto *layout = static_cast<QHBoxLayout *>(m_dayPickers->layout());
    layout->addWidget(start);
    layout->addWidget(new QLabel(QStringLiteral(" – "), m_dayPickers));
    layout->addWidget(end);
    layout->addStretch();
}

void SurveyorScheduleScreen::showLoaded()
{
    if (!m_availability)
        return;
    // The heading shows the availability as last read, not the unsaved choices in the pickers or
    // the week rows.
    const std::optional<DayWindow> window = m_availability->windowOn(dayTime());
    m_dayHeading->setText(QStringLiteral("На ") + ddMM(m_day) + QStringLiteral(": ")
        + (window ? window->label() : QStringLiteral("не работает")));
    // Returning to the weekly schedule is offered just when the day has an exception to clear.
    m_asWeek->setVisible(m_availability->exceptions.contains(dayKey(dayTime())));
    fillDay();
}

// Reads the availability again after a save and redraws the day part, leaving m_week and
// m_dayWindow as edited. m_loadedName must be set. Exceptions pass to the handler of the awaiting
// saveWeek or saveDay.
QCoro::Task<void> SurveyorScheduleScreen::refresh()
{
    const QPointer<SurveyorScheduleScreen> self(this);
    const SurveyorAvailability availability = co_await m_store->availability(*m_loadedName);
    if (!self)
        co_return;
    m_availability = availability;
    showLoaded();
}

QCoro::Task<void> SurveyorScheduleScreen::saveWeek()
{
    if (!m_loadedName)
        co_return;
    if (const std::optional<QString> refusal = weeklyError(m_week)) {
        notify(*refusal);
        co_return;
    }
    const QPointer<SurveyorScheduleScreen> self(this);
    // Copied before the first wait, since load() may replace m_loadedName while the save is under
    // way.
    const QString name = *m_loadedName;
    // Days off are left out of the map, matching how load() reads it: a Monday to Friday week
    // gives keys 1 to 5.
    QMap<int, DayWindow> weekly;
    for (int weekday = 1; weekday <= 7; ++weekday)
        if (const std::optional<DayWindow> window = m_week[size_t(weekday - 1)])
            weekly.insert(weekday, *window);
    try {
        co_await m_store->setWeekly(name, weekly);
        if (!self)
            co_return;
        co_await refresh();
        if (self)
            notify(name + QStringLiteral(": график сохранён"));
    } catch (...) {
        if (self)
            notify(
                QStringLiteral("График не сохранён: ") + userErrorText(std::current_exception()));
    }
}

// Three actions share this path: a window sets the day's own hours, nullopt without clear makes it
// a day off, and clear removes the exception so the weekly schedule applies again. With clear set,
// window is ignored.
QCoro::Task<void> SurveyorScheduleScreen::saveDay(std::optional<DayWindow> window, bool clear)
{
    if (!m_loadedName)
        co_return;
    const QPointer<SurveyorScheduleScreen> self(this);
    const QString name = *m_loadedName;
    const DateTime day = dayTime();
    try {
        if (clear)
            co_await m_store->clearException(name, day);
        else
            co_await m_store->setException(name, day, window);
        if (!self)
            co_return;
        co_await refresh();
        // refresh() waits on the store as well, so the screen has to be checked a second time
        // before the message is shown on it.
        if (!self)
            co_return;
        if (clear)
            notify(name + QStringLiteral(": ") + ddMM(m_day) + QStringLiteral(" — как по графику"));
        else if (window)
            notify(
                name + QStringLiteral(": ") + ddMM(m_day) + QStringLiteral(" ") + window->label());
        else
            notify(name + QStringLiteral(": выходной ") + ddMM(m_day));
    } catch (...) {
        if (self)
            notify(QStringLiteral("Не сохранено: ") + userErrorText(std::current_exception()));
    }
}

} // namespace lapidor::site_visits
