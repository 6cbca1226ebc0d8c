#pragma once

#include <QDate>
#include <QHash>
#include <QWidget>

class QToolButton;

namespace lapidor {

class ThemedLabel;

namespace detail {
class MonthDaysGrid;
}

// A month page of days, weeks from Monday, in Russian: a heading with the month and the year
// and arrows to the months before and after, the day names, and the weeks of the month (days
// of the neighbouring months muted). Only the days of its range can be chosen, and the pages
// go no further than the range. Today is marked by a circle in the primary colour at 35 %
// opacity, the chosen day by a solid one; a day carries up to four marker dots.
//
// Keys on the days: the arrows move a cursor by a day or a week, Page Up and Page Down by a
// month, Home and End to the month's first and last day, Enter and Space choose it; the page
// turns with the cursor. While the days hold keyboard focus the cursor's day has a ring.
//
// Object names: "month-calendar-title", "month-calendar-previous", "month-calendar-next",
// "month-calendar-days".
class MonthCalendar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int maxMarkers = 4;

    explicit MonthCalendar(QWidget *parent = nullptr);

    // The days that can be chosen; an invalid end leaves that side open.
    void setRange(const QDate &first, const QDate &last);
    QDate firstDay() const { return m_first; }
    QDate lastDay() const { return m_last; }
    void setToday(const QDate &today);
    QDate today() const { return m_today; }
    void setSelectedDate(const QDate &day);
    QDate selectedDate() const { return m_selected; }
    // Shows the month of that day, moved into the range; turns no page signal.
    void setFocusedDay(const QDate &day);
    QDate focusedDay() const { return m_focused; }
    int shownYear() const { return m_focused.year(); }
    int shownMonth() const { return m_focused.month(); }
    // How many events each day has; a day shows up to maxMarkers dots.
    void setMarkerCounts(const QHash<QDate, int> &counts);
    int markerCount(const QDate &day) const;

    // The heading's text, e.g. "Январь 2026".
    QString title() const;
    // Where a day of the page is drawn, in this widget's coordinates; empty when not shown.
    QRect dayRect(const QDate &day) const;
    // The day the keyboard cursor is on.
    QDate cursorDay() const;
    bool isSelectable(const QDate &day) const;

    void showPreviousMonth();
    void showNextMonth();

Q_SIGNALS:
    // A day was chosen by a click, Enter or Space.
    void daySelected(const QDate &day);
    // Another month is shown by the user's doing: its first day, moved into the range.
    void pageChanged(const QDate &focusedDay);

private:
    friend class detail::MonthDaysGrid;

    QDate clamped(const QDate &day) const;
    // Shows the month of day; signals when it is another month.
    void turnTo(const QDate &day, bool signal);
    void choose(const QDate &day);
    void updateHeading();

    QDate m_first;
    QDate m_last;
    QDate m_today;
    QDate m_selected;
    QDate m_focused;
    QHash<QDate, int> m_markers;
    ThemedLabel *m_title;
    QToolButton *m_previous;
    QToolButton *m_next;
    detail::MonthDaysGrid *m_days;
};

} // namespace lapidor
