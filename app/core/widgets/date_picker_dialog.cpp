/*
 * Builds a month calendar with its own heading and runs it as an awaited dialog. The calendar
 * widget holds the selected day and the page shown; the arrows, the year field and the year list
 * act on it, and showPage copies its page back into the heading. Typed and listed years meet in
 * takeYear, which keeps them in range. pickDateInWindow moves the opening day into the range,
 * waits for the dialog and returns the day selected when it was accepted.
 */
#include "core/widgets/date_picker_dialog.h"

#include "core/theme/kit_colors.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace lapidor {

namespace {

// Set on the calendar by the panel and searched for by openDatePickerCalendar, so both must use
// this one name.
constexpr char calendarName[] = "date-picker-calendar";
// Without a range of its own, the year list reaches this far from the opening day.
constexpr int openYearsBack = 150;
constexpr int openYearsAhead = 50;

// The type is tested before the cast, since the filter passes in events of other types too.
// Key_Enter is the keypad's key.
bool isEnter(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The month calendar with a heading of its own: the month, the year as a field (a typed year
// and Enter open it), a list of the years, and arrows to the months before and after. Qt's own
// heading and its inline date editor are off: the editor turns typed digits into nonsense years.
class DatePickerPanel : public QWidget
{
public:
    DatePickerPanel(const QDate &initial, const QDate &first, const QDate &last)
        : m_calendar(new QCalendarWidget(this))
    {
        setObjectName(QStringLiteral("date-picker"));
        m_calendar->setObjectName(QLatin1String(calendarName));
        // showPage takes its month names from this locale as well.
        m_calendar->setLocale(QLocale(QLocale::Russian, QLocale::Belarus));
        m_calendar->setFirstDayOfWeek(Qt::Monday);
        m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        m_calendar->setGridVisible(false);
        m_calendar->setNavigationBarVisible(false);
        m_calendar->setDateEditEnabled(false);
        // The bounds go in before the selection, because setting a bound can move the selected
        // day. A null bound is skipped and leaves Qt's own limit in place.
        if (first.isValid())
            m_calendar->setMinimumDate(first);
        if (last.isValid())
            m_calendar->setMaximumDate(last);
        m_calendar->setSelectedDate(initial);
        // Day names and weekends in the theme's colours, not Qt's fixed red.
        QTextCharFormat days;
        days.setForeground(kit::colors().onSurface);
        m_calendar->setWeekdayTextFormat(Qt::Saturday, days);
        m_calendar->setWeekdayTextFormat(Qt::Sunday, days);
        QTextCharFormat header;
        header.setForeground(kit::colors().onSurfaceVariant);
        m_calendar->setHeaderTextFormat(header);

        m_month = new ThemedLabel(QString(), &ColorScheme::onSurface, 16, this, QFont::Medium);
        m_month->setObjectName(QStringLiteral("date-picker-month"));
        m_year = new QLineEdit(this);
        m_year->setObjectName(QStringLiteral("date-picker-year"));
        m_year->setAccessibleName(QStringLiteral("Год"));
        m_year->setPlaceholderText(QStringLiteral("Год"));
        // At most four digits: a typed number never overflows.
        m_year->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,4}")), m_year));
        m_year->setMaxLength(4);
        m_year->setFixedWidth(88);
        m_year->setFont(sizedFont(m_year->font(), 16, QFont::Medium));
        m_yearsToggle = iconButton(QStringLiteral("arrow_drop_down"), QStringLiteral("Список лет"),
            QStringLiteral("date-picker-years-toggle"), this);
        m_yearsToggle->setCheckable(true);
        m_previous = iconButton(QStringLiteral("chevron_left"), QStringLiteral("Предыдущий месяц"),
            QStringLiteral("date-picker-previous"), this);
        m_next = iconButton(QStringLiteral("chevron_right"), QStringLiteral("Следующий месяц"),
            QStringLiteral("date-picker-next"), this);
        m_years = new QListWidget(this);
        m_years->setObjectName(QStringLiteral("date-picker-years"));
        m_years->setAccessibleName(QStringLiteral("Год"));
        m_years->setFlow(QListView::LeftToRight);
        m_years->setWrapping(true);
        m_years->setResizeMode(QListView::Adjust);
        m_years->setUniformItemSizes(true);
        m_years->setGridSize(QSize(88, 40));
        m_years->setFrameShape(QFrame::NoFrame);
        m_years->viewport()->setAutoFillBackground(false);
        // Needs the calendar's bounds, so it comes after they are set.
        fillYears(initial, first, last);

        auto *heading = new QHBoxLayout;
        heading->setContentsMargins(0, 0, 0, 0);
        heading->setSpacing(4);
        heading->addWidget(m_month);
        heading->addSpacing(4);
        heading->addWidget(m_year);
        heading->addWidget(m_yearsToggle);
        heading->addStretch();
        heading->addWidget(m_previous);
        heading->addWidget(m_next);
        m_pages = new QStackedWidget(this);
        m_pages->addWidget(m_calendar);
        m_pages->addWidget(m_years);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        layout->addLayout(heading);
        layout->addWidget(m_pages);
        // The days first: the picker opens on them; Tab then reaches the heading.
        setTabOrder(m_calendar, m_year);
        setTabOrder(m_year, m_yearsToggle);
        setTabOrder(m_yearsToggle, m_previous);
        setTabOrder(m_previous, m_next);

        // Follows page changes from the arrows, from the day grid and from takeYear alike, so the
        // arrows below only need to drive the calendar.
        QObject::connect(m_calendar, &QCalendarWidget::currentPageChanged, this,
            [this](int year, int month) { showPage(year, month); });
        QObject::connect(
            m_previous, &QToolButton::clicked, m_calendar, &QCalendarWidget::showPreviousMonth);
        QObject::connect(
            m_next, &QToolButton::clicked, m_calendar, &QCalendarWidget::showNextMonth);
        QObject::connect(
            m_yearsToggle, &QToolButton::toggled, this, [this](bool on) { showYears(on); });
        QObject::connect(m_years, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { takeYear(item->data(Qt::UserRole).toInt()); });
        // Covers the focus leaving the field; Enter is caught earlier by eventFilter. The
        // validator accepts an empty field, so takeTypedYear has to cope with one.
        QObject::connect(m_year, &QLineEdit::editingFinished, this, [this] { takeTypedYear(); });
        m_year->installEventFilter(this);
        m_years->installEventFilter(this);
        // QCalendarWidget has no accessor for its day grid, so it is looked up as an item view. If
        // none is found, only the typing of a year from the days is lost.
        if (auto *days = m_calendar->findChild<QAbstractItemView *>())
            days->installEventFilter(this);
        // The opening page was set before the signal was connected, so the heading is filled in
        // directly once.
        showPage(m_calendar->yearShown(), m_calendar->monthShown());
    }

    QCalendarWidget *calendar() const { return m_calendar; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Enter chooses here and goes no further: the dialog would take it as its answer.
        if (watched == m_year && isEnter(event)) {
            takeTypedYear();
            return true;
        }
        if (watched == m_years && isEnter(event)) {
            // With no current row Enter is still swallowed, so it cannot confirm the dialog from
            // the list.
            if (QListWidgetItem *item = m_years->currentItem())
                takeYear(item->data(Qt::UserRole).toInt());
            return true;
        }
        // A digit typed on the days starts a year.
        if (watched != m_year && watched != m_years && event->type() == QEvent::KeyPress) {
            const QString text = static_cast<QKeyEvent *>(event)->text();
            // The same ASCII digits as the year field's validator accepts.
            if (text.size() == 1 && text.front() >= u'0' && text.front() <= u'9') {
                m_year->setFocus(Qt::OtherFocusReason);
                // Replaces the year shown and leaves the cursor after the digit, so typing 1985 on
                // the days puts 1985 in the field.
                m_year->setText(text);
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    // The years of the range; an open end reaches a fixed distance from the opening day.
    void fillYears(const QDate &initial, const QDate &first, const QDate &last)
    {
        // Opened in 2024 with both ends open, the list runs from 1874 to 2074. An open end limits
        // only the list: the calendar keeps its wider bound, so a typed year may lie outside the
        // list.
        const int from = first.isValid()
            ? first.year()
            : std::max(m_calendar->minimumDate().year(), initial.year() - openYearsBack);
        const int to = last.isValid()
            ? last.year()
            : std::min(m_calendar->maximumDate().year(), initial.year() + openYearsAhead);
        for (int year = from; year <= to; ++year) {
            auto *item = new QListWidgetItem(QString::number(year), m_years);
            item->setData(Qt::UserRole, year);
            item->setTextAlignment(Qt::AlignCenter);
            item->setSizeHint(QSize(80, 36));
        }
    }

    void showPage(int year, int month)
    {
        const QLocale &locale = m_calendar->locale();
        // The standalone form is the one used without a day number: «январь», not «января». The
        // next line makes it «Январь».
        const QString name = locale.standaloneMonthName(month, QLocale::LongFormat);
        m_month->setText(name.left(1).toUpper() + name.mid(1));
        m_year->setText(QString::number(year));
        const QDate min = m_calendar->minimumDate();
        const QDate max = m_calendar->maximumDate();
        // First days of months are compared, so a bound in mid-month works: with a minimum of 15
        // March, March turns the previous arrow off and April leaves it on.
        const QDate shown(year, month, 1);
        m_previous->setEnabled(shown > QDate(min.year(), min.month(), 1));
        m_next->setEnabled(shown < QDate(max.year(), max.month(), 1));
    }

    void showYears(bool shown)
    {
        // setChecked would otherwise emit toggled and enter this method again when takeYear closes
        // the list.
        const QSignalBlocker blocker(m_yearsToggle);
        m_yearsToggle->setChecked(shown);
        m_pages->setCurrentWidget(shown ? static_cast<QWidget *>(m_years) : m_calendar);
        m_previous->setVisible(!shown);
        m_next->setVisible(!shown);
        // Going back to the days sets no focus here; takeYear does that itself after a choice.
        if (!shown)
            return;
        const int year = m_calendar->yearShown();
        // Starts the list on the year in view. A year outside the list matches no row, and the
        // current row stays as it was.
        for (int row = 0; row < m_years->count(); ++row) {
            QListWidgetItem *item = m_years->item(row);
            if (item->data(Qt::UserRole).toInt() == year) {
                m_years->setCurrentItem(item);
                m_years->scrollToItem(item, QAbstractItemView::PositionAtCenter);
                break;
            }
        }
        m_years->setFocus(Qt::OtherFocusReason);
    }

    void takeTypedYear()
    {
        bool ok = false;
        // Fails on an empty field, which then gets the calendar's year back.
        const int year = m_year->text().toInt(&ok);
        if (ok)
            takeYear(year);
        else
            m_year->setText(QString::number(m_calendar->yearShown()));
    }

    // The selected day moves to that year (within the range), and the calendar shows it.
    void takeYear(int year)
    {
        const QDate min = m_calendar->minimumDate();
        const QDate max = m_calendar->maximumDate();
        year = std::clamp(year, min.year(), max.year());
        // Month and day come from the selected day, not from the page shown: with 10 March
        // selected and June in view, a new year leads to 10 March of that year.
        const QDate selected = m_calendar->selectedDate();
        const QDate firstOfMonth(year, selected.month(), 1);
        // Shortens the day to the month's length: 29 February 2024 moved to 2023 becomes 28
        // February.
        QDate moved(year, selected.month(), std::min(selected.day(), firstOfMonth.daysInMonth()));
        // The year may fit while the day does not: with a maximum of 10 May 2025, 20 August 2024
        // moved to 2025 ends on 10 May.
        moved = std::clamp(moved, min, max);
        m_calendar->setSelectedDate(moved);
        m_calendar->setCurrentPage(moved.year(), moved.month());
        // Called directly because an unchanged page sends no signal. With a range from 2000 and
        // 2000 in view, a typed 1985 is clamped to 2000, and the field would go on showing 1985.
        showPage(moved.year(), moved.month());
        // Also true for a year typed while the list is open. With the calendar in view, the focus
        // is left where it is.
        const bool fromList = m_pages->currentWidget() == m_years;
        if (fromList) {
            showYears(false);
            m_calendar->setFocus(Qt::OtherFocusReason);
        }
    }

    QCalendarWidget *m_calendar;
    ThemedLabel *m_month;
    QLineEdit *m_year;
    QToolButton *m_yearsToggle;
    QToolButton *m_previous;
    QToolButton *m_next;
    QListWidget *m_years;
    QStackedWidget *m_pages;
};

} // namespace

QCoro::Task<std::optional<QDate>> pickDateInWindow(QWidget *anchor, DatePickerSpec spec)
{
    // Without a valid day the picker starts from today, which the bounds may still move: a range
    // that ended in 2020 opens on its last day.
    QDate initial = spec.initial.isValid() ? spec.initial : QDate::currentDate();
    if (spec.first.isValid() && initial < spec.first)
        initial = spec.first;
    if (spec.last.isValid() && initial > spec.last)
        initial = spec.last;

    auto *dialog = new InWindowDialog(anchor);
    dialog->setTitle(spec.title);
    auto *panel = new DatePickerPanel(initial, spec.first, spec.last);
    QCalendarWidget *calendar = panel->calendar();
    dialog->setContent(panel);
    dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel);
    dialog->addAction(QStringLiteral("Выбрать"), InWindowDialog::ActionRole::Confirm);
    // A double click or Enter on a day chooses it, as the confirming action does.
    QPointer<InWindowDialog> guard(dialog);
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, [guard] {
        if (guard)
            guard->accept();
    });

    // Shared between the handler and this coroutine, so the result does not depend on how long the
    // dialog lives. The day is copied while the calendar still exists, and nothing after the wait
    // touches either widget.
    auto chosen = std::make_shared<QDate>();
    QObject::connect(dialog, &InWindowDialog::finished, calendar, [calendar, chosen](bool accepted) {
        if (accepted)
            *chosen = calendar->selectedDate();
    });
    const bool accepted = co_await showInWindow(dialog);
    // The date stays null unless the handler ran with an accepted answer.
    if (!accepted || !chosen->isValid())
        co_return std::nullopt;
    co_return *chosen;
}

QCalendarWidget *openDatePickerCalendar(const QWidget *window)
{
    // Searches children at any depth; a null window gives null.
    return window ? window->findChild<QCalendarWidget *>(QLatin1String(calendarName)) : nullptr;
}

} // namespace lapidor
