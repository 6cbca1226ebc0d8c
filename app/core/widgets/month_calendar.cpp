/*
 * Shows one month as weeks of seven days under a heading with two arrows, and lets the mouse and
 * the keyboard choose a day within an optional range. The calendar holds the state (shown month,
 * selection, today, range, markers); the grid of days reads it whenever it paints or measures and
 * keeps for itself just the cursor and whether the keyboard is in use. A click or Enter goes to
 * choose(), which selects and then turns the page if needed; arrows and movement keys go straight
 * to turnTo(). The month on show is the one that m_focused falls in, so the grid's page is derived
 * from that date and never stored.
 */
#include "core/widgets/month_calendar.h"

#include "core/theme/kit_colors.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace lapidor {

namespace {

// The sizes fit together: in a week row of 48 px a full circle spans 2 to 38 and the markers 41 to
// 46. A change to one needs the others checked.
constexpr int weekdayRowHeight = 28;
constexpr int weekRowHeight = 48;
constexpr int circleMax = 36;
constexpr int markerSize = 5;
constexpr int markerGap = 2;
constexpr qreal todayOpacity = 0.35;
constexpr int ringWidth = 3;
constexpr int ringGap = 2;

// Monday comes first, in step with pageStart(), which puts a Monday in the first column.
const std::array<QString, 7> &weekdayNames()
{
    static const std::array<QString, 7> names { QStringLiteral("Пн"), QStringLiteral("Вт"),
        QStringLiteral("Ср"), QStringLiteral("Чт"), QStringLiteral("Пт"), QStringLiteral("Сб"),
        QStringLiteral("Вс") };
    return names;
}

QDate firstOfMonth(const QDate &day)
{
    return QDate(day.year(), day.month(), 1);
}

} // namespace

namespace detail {

// The weeks of the shown month, painted as one widget that takes the focus.
class MonthDaysGrid : public QWidget
{
public:
    explicit MonthDaysGrid(MonthCalendar *calendar)
        : QWidget(calendar)
        , m_calendar(calendar)
    {
        setObjectName(QStringLiteral("month-calendar-days"));
        setAccessibleName(QStringLiteral("Дни месяца"));
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        // Moves must arrive with no button held, or the hover circle would not follow the mouse.
        setMouseTracking(true);
        // The cursor's day gets a ring of its own instead of one around all the days.
        setProperty("kitFocusRing", false);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // The Monday on or before the first of the month. dayOfWeek() runs from 1 (Monday) to 7, so a
    // month starting on a Thursday (4) steps back three days, and one starting on a Monday none.
    QDate pageStart() const
    {
        const QDate first = firstOfMonth(m_calendar->m_focused);
        return first.addDays(1 - first.dayOfWeek());
    }

    // Weeks needed, rounded up. A month of 31 days starting on a Thursday has an offset of 3: (3 +
    // 31 + 6) / 7 gives 5. One of 30 days starting on a Sunday gives 42 / 7 = 6, and a February of
    // 28 days starting on a Monday gives 4.
    int rows() const
    {
        const QDate first = firstOfMonth(m_calendar->m_focused);
        const int offset = first.dayOfWeek() - 1;
        return (offset + first.daysInMonth() + 6) / 7;
    }

    // Days of the neighbouring months that fill the first and last week have a cell too; a date
    // off the page gets an empty rectangle.
    QRectF cellRect(const QDate &day) const
    {
        const qint64 index = pageStart().daysTo(day);
        if (index < 0 || index >= rows() * 7)
            return {};
        const qreal width = qreal(this->width()) / 7;
        return { (index % 7) * width, qreal(weekdayRowHeight + (index / 7) * weekRowHeight), width,
            qreal(weekRowHeight) };
    }

    // The reverse of cellRect(): the row of weekday names and the room below the last week give an
    // invalid date. In a grid 336 px wide, x = 100 falls in column 2; the clamp keeps points at or
    // past the side edges in the outer columns.
    QDate dayAt(const QPoint &point) const
    {
        if (point.y() < weekdayRowHeight || width() <= 0)
            return {};
        const int column = std::clamp(int(point.x() * 7 / width()), 0, 6);
        const int row = (point.y() - weekdayRowHeight) / weekRowHeight;
        if (row >= rows())
            return {};
        return pageStart().addDays(row * 7 + column);
    }

    // Worked out on demand, so turning the page need not touch m_cursor: a remembered day that is
    // off the shown month or out of range is passed over for the selection, then today, then the
    // first day of the month moved into the range.
    QDate cursor() const
    {
        const MonthCalendar &c = *m_calendar;
        const auto onPage = [&c](const QDate &day) {
            return day.isValid() && day.year() == c.m_focused.year()
                && day.month() == c.m_focused.month() && c.isSelectable(day);
        };
        if (onPage(m_cursor))
            return m_cursor;
        if (onPage(c.m_selected))
            return c.m_selected;
        if (onPage(c.m_today))
            return c.m_today;
        return c.clamped(firstOfMonth(c.m_focused));
    }

    void setCursor(const QDate &day)
    {
        m_cursor = day;
        update();
    }

    // The height depends on the number of weeks, 268 px for five and 316 for six, so a change of
    // month has to be followed by updateGeometry().
    QSize sizeHint() const override
    {
        return { 7 * 48, weekdayRowHeight + rows() * weekRowHeight };
    }
    QSize minimumSizeHint() const override
    {
        return { 7 * 36, weekdayRowHeight + rows() * weekRowHeight };
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ColorScheme &colors = kit::colors();
        const MonthCalendar &c = *m_calendar;
        const qreal cellWidth = qreal(width()) / 7;

        QFont names = sizedFont(font(), 12, QFont::Medium);
        painter.setFont(names);
        painter.setPen(colors.onSurfaceVariant);
        for (int i = 0; i < 7; ++i)
            painter.drawText(QRectF(i * cellWidth, 0, cellWidth, weekdayRowHeight), Qt::AlignCenter,
                weekdayNames()[size_t(i)]);

        const QFont number = sizedFont(font(), 14);
        const QFont numberStrong = sizedFont(font(), 14, QFont::Medium);
        const QDate start = pageStart();
        const QDate cursorDay = cursor();
        const bool ring = hasFocus() && m_keyboard;
        // The hovered day is found afresh at each paint, which is why the mouse handlers below
        // need only ask for a repaint.
        const QPoint mouse = mapFromGlobal(QCursor::pos());
        const QDate hovered = underMouse() ? dayAt(mouse) : QDate();
        // Cells narrower than 40 px shrink the circle: a cell of 30 px gets one of 26, leaving 2
        // px on either side.
        const qreal diameter
            = std::min<qreal>(circleMax, std::min(cellWidth, qreal(weekRowHeight)) - 4);
        for (int index = 0; index < rows() * 7; ++index) {
            const QDate day = start.addDays(index);
            const QRectF cell = cellRect(day);
            const bool inMonth = day.month() == c.m_focused.month();
            const bool selectable = c.isSelectable(day) && isEnabled();
            const bool selected = day == c.m_selected;
            const bool today = day == c.m_today;
            QRectF circle(0, 0, diameter, diameter);
            circle.moveCenter(QPointF(cell.center().x(), cell.top() + 2 + diameter / 2));

            QColor text = inMonth ? colors.onSurface : colors.onSurfaceVariant;
            // Selection wins over today, so a day that is both gets the solid circle alone.
            if (selected) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(colors.primary);
                painter.drawEllipse(circle);
                text = colors.onPrimary;
            } else if (today) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(kit::withAlpha(colors.primary, todayOpacity));
                painter.drawEllipse(circle);
            }
            // Tinted with the text colour chosen above, so that the hover shows on the filled
            // circle as well; the fading below must come after this.
            if (selectable && day == hovered) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(kit::withAlpha(text, kit::hoverOpacity));
                painter.drawEllipse(circle);
            }
            if (!inMonth && !selected)
                text = kit::withAlpha(text, 0.7);
            // Last of the colour steps: a day that cannot be chosen looks disabled whatever month
            // it is in and even when selected.
            if (!selectable)
                text = kit::withAlpha(colors.onSurface, kit::disabledContentOpacity);
            painter.setFont(selected || today ? numberStrong : number);
            painter.setPen(text);
            painter.drawText(circle, Qt::AlignCenter, QString::number(day.day()));

            const int markers = c.markerCount(day);
            if (markers > 0) {
                // Centres the row of dots under the number: three take 3 * 5 + 2 * 2 = 19 px and
                // start 9.5 px left of the middle.
                const qreal total = markers * markerSize + (markers - 1) * markerGap;
                qreal x = cell.center().x() - total / 2;
                const qreal y = circle.bottom() + 3;
                painter.setPen(Qt::NoPen);
                QColor dot = colors.primary;
                if (!selectable)
                    dot = kit::withAlpha(dot, kit::disabledContentOpacity);
                painter.setBrush(dot);
                for (int i = 0; i < markers; ++i) {
                    painter.drawEllipse(QRectF(x, y, markerSize, markerSize));
                    x += markerSize + markerGap;
                }
            }
            if (ring && day == cursorDay) {
                // A pen draws centred on its path, so half its width is added: growing by 3.5 px
                // leaves exactly 2 px clear between circle and ring.
                const qreal grow = ringGap + ringWidth / 2.0;
                painter.setBrush(Qt::NoBrush);
                painter.setPen(QPen(colors.secondary, ringWidth));
                painter.drawEllipse(circle.adjusted(-grow, -grow, grow, grow));
            }
        }
    }

    void focusInEvent(QFocusEvent *event) override
    {
        // Focus gained by a click shows no ring; it appears once a key is used.
        m_keyboard = event->reason() == Qt::TabFocusReason
            || event->reason() == Qt::BacktabFocusReason
            || event->reason() == Qt::ShortcutFocusReason;
        update();
        QWidget::focusInEvent(event);
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        m_keyboard = false;
        update();
        QWidget::focusOutEvent(event);
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        update();
        QWidget::mouseMoveEvent(event);
    }

    void leaveEvent(QEvent *event) override
    {
        update();
        QWidget::leaveEvent(event);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // Before the button is looked at, so a press of any button takes the ring away.
        m_keyboard = false;
        if (event->button() != Qt::LeftButton) {
            QWidget::mousePressEvent(event);
            return;
        }
        const QDate day = dayAt(event->position().toPoint());
        // A day of a neighbouring month can be chosen as well; choose() then turns the page to it.
        if (day.isValid() && m_calendar->isSelectable(day)) {
            m_cursor = day;
            m_calendar->choose(day);
        }
        update();
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        // Movement starts from the derived cursor, so after a page turn by the arrows the keys go
        // on from the month in view. They only move the cursor; selecting takes Enter or Space.
        const QDate from = cursor();
        QDate to;
        switch (event->key()) {
        case Qt::Key_Left:
            to = from.addDays(-1);
            break;
        case Qt::Key_Right:
            to = from.addDays(1);
            break;
        case Qt::Key_Up:
            to = from.addDays(-7);
            break;
        case Qt::Key_Down:
            to = from.addDays(7);
            break;
        case Qt::Key_PageUp:
            // addMonths() settles on the last day of a shorter month: Page Down on 31 January
            // leads to the end of February.
            to = from.addMonths(-1);
            break;
        case Qt::Key_PageDown:
            to = from.addMonths(1);
            break;
        case Qt::Key_Home:
            to = firstOfMonth(from);
            break;
        case Qt::Key_End:
            to = QDate(from.year(), from.month(), from.daysInMonth());
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            m_keyboard = true;
            m_calendar->choose(from);
            update();
            return;
        default:
            // The base class ignores the key, which lets it travel on to the parent widget.
            QWidget::keyPressEvent(event);
            return;
        }
        m_keyboard = true;
        // A step past the range stops at its end. The cursor and the shown month both get this
        // date, so cursor() finds it on the page.
        to = m_calendar->clamped(to);
        m_cursor = to;
        m_calendar->turnTo(to, true);
        update();
    }

private:
    MonthCalendar *m_calendar;
    QDate m_cursor;
    bool m_keyboard = false; // the focus came from the keyboard, or keys were used since
};

} // namespace detail

// m_focused has to be a valid date before the grid exists, as the grid's page and height come from
// it. updateHeading() comes last because it uses the title, both arrows and the grid.
MonthCalendar::MonthCalendar(QWidget *parent)
    : QWidget(parent)
    , m_focused(firstOfMonth(QDate::currentDate()))
{
    setObjectName(QStringLiteral("month-calendar"));
    m_title = new ThemedLabel(QString(), &ColorScheme::onSurface, 16, this, QFont::Medium);
    m_title->setObjectName(QStringLiteral("month-calendar-title"));
    m_previous = iconButton(QStringLiteral("chevron_left"), QStringLiteral("Предыдущий месяц"),
        QStringLiteral("month-calendar-previous"), this);
    m_next = iconButton(QStringLiteral("chevron_right"), QStringLiteral("Следующий месяц"),
        QStringLiteral("month-calendar-next"), this);
    m_days = new detail::MonthDaysGrid(this);

    auto *heading = new QHBoxLayout;
    heading->setContentsMargins(8, 0, 0, 0);
    heading->setSpacing(0);
    heading->addWidget(m_previous);
    // A stretch on either side keeps the title in the middle between the arrows.
    heading->addStretch();
    heading->addWidget(m_title);
    heading->addStretch();
    heading->addWidget(m_next);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addLayout(heading);
    layout->addWidget(m_days);
    // Reading order: the arrows of the heading, then the days.
    setTabOrder(m_previous, m_next);
    setTabOrder(m_next, m_days);

    connect(m_previous, &QToolButton::clicked, this, &MonthCalendar::showPreviousMonth);
    connect(m_next, &QToolButton::clicked, this, &MonthCalendar::showNextMonth);
    updateHeading();
}

void MonthCalendar::setRange(const QDate &first, const QDate &last)
{
    m_first = first;
    m_last = last;
    // The shown month may have fallen outside the new range. It is moved in without pageChanged.
    m_focused = clamped(m_focused);
    updateHeading();
}

void MonthCalendar::setToday(const QDate &today)
{
    m_today = today;
    m_days->update();
}

// Marks the day only: the page stays, and daySelected is not sent. An invalid date clears the
// selection.
void MonthCalendar::setSelectedDate(const QDate &day)
{
    if (day == m_selected)
        return;
    m_selected = day;
    m_days->update();
}

// Turns without pageChanged, which is kept for turns made by the user.
void MonthCalendar::setFocusedDay(const QDate &day)
{
    turnTo(day, false);
}

void MonthCalendar::setMarkerCounts(const QHash<QDate, int> &counts)
{
    m_markers = counts;
    m_days->update();
}

// A day without an entry counts as 0, and so does a negative count.
int MonthCalendar::markerCount(const QDate &day) const
{
    return std::clamp(m_markers.value(day), 0, maxMarkers);
}

QString MonthCalendar::title() const
{
    return m_title->text();
}

QRect MonthCalendar::dayRect(const QDate &day) const
{
    const QRectF cell = m_days->cellRect(day);
    if (cell.isEmpty())
        return {};
    // From the grid's coordinates to the calendar's, rounded outwards to whole pixels and cut to
    // what lies inside the widget.
    return cell.toAlignedRect().translated(m_days->pos()).intersected(rect());
}

QDate MonthCalendar::cursorDay() const
{
    return m_days->cursor();
}

// An invalid bound leaves its side of the range open; both bounds themselves can be chosen.
bool MonthCalendar::isSelectable(const QDate &day) const
{
    return day.isValid() && (!m_first.isValid() || day >= m_first)
        && (!m_last.isValid() || day <= m_last);
}

void MonthCalendar::showPreviousMonth()
{
    // Counted from the first of the month, so the length of the months plays no part; turnTo()
    // then moves the date into the range.
    turnTo(firstOfMonth(m_focused).addMonths(-1), true);
}

void MonthCalendar::showNextMonth()
{
    turnTo(firstOfMonth(m_focused).addMonths(1), true);
}

QDate MonthCalendar::clamped(const QDate &day) const
{
    QDate result = day;
    if (m_first.isValid() && result < m_first)
        result = m_first;
    if (m_last.isValid() && result > m_last)
        result = m_last;
    return result;
}

// A move within the shown month just repaints. Another month brings a new heading and possibly
// another number of weeks, hence the new geometry.
void MonthCalendar::turnTo(const QDate &day, bool signal)
{
    if (!day.isValid())
        return;
    const QDate target = clamped(day);
    const bool otherMonth
        = target.year() != m_focused.year() || target.month() != m_focused.month();
    m_focused = target;
    if (!otherMonth) {
        m_days->update();
        return;
    }
    updateHeading();
    m_days->updateGeometry();
    m_days->update();
    // Sent after the state is complete, so a receiver already sees the new month. The date is the
    // first day of that month within the range: if the range begins on the 10th, the 10th is sent.
    if (signal)
        Q_EMIT pageChanged(clamped(firstOfMonth(target)));
}

// The selection is set before the page turns, so a receiver of pageChanged already finds it. When
// both signals are sent, pageChanged comes before daySelected; choosing the selected day again
// still sends daySelected.
void MonthCalendar::choose(const QDate &day)
{
    if (!isSelectable(day))
        return;
    m_selected = day;
    m_days->setCursor(day);
    turnTo(day, true);
    Q_EMIT daySelected(day);
}

void MonthCalendar::updateHeading()
{
    const QLocale russian(QLocale::Russian);
    // The standalone form is the nominative, as a heading needs; the form used inside Russian
    // dates is the genitive. The name comes in lower case, so its first letter is raised below.
    const QString month = russian.standaloneMonthName(m_focused.month(), QLocale::LongFormat);
    m_title->setText(
        month.left(1).toUpper() + month.mid(1) + u' ' + QString::number(m_focused.year()));
    // Whole months are compared: with a range from 10 March, the back arrow is already off while
    // March is shown, although the 10th is later than the 1st.
    const QDate shown = firstOfMonth(m_focused);
    m_previous->setEnabled(!m_first.isValid() || shown > firstOfMonth(m_first));
    m_next->setEnabled(!m_last.isValid() || shown < firstOfMonth(m_last));
    m_days->update();
}

} // namespace lapidor
