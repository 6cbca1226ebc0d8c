/*
 * Exercises the kit's widgets through real mouse, key, wheel and paint events and checks what a
 * user would see: sizes, texts, focus, pixels and emitted signals. Each test builds its own window
 * and widgets on the stack, while one light theme made before the first test is shared by them
 * all. The helper structs open a calendar or a picker dialog in an active window and keep the
 * dialog's answer, which a coroutine fills in once the dialog closes. Tests with a twin slot
 * ending in _data run once for each row it adds. Notices run on a fake clock, so their time passes
 * only when a test advances it, while the QTRY macros wait in real time for the queued work that
 * follows.
 */
#include "core/network/backend_api_exception.h"
#include "core/network/network_exception.h"
#include "core/theme/kit_colors.h"
#include "core/theme/theme_controller.h"
#include "core/widgets/badge.h"
#include "core/widgets/chip.h"
#include "core/widgets/content_width.h"
#include "core/widgets/date_picker_dialog.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/elided_text.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/lazy_column.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/month_calendar.h"
#include "core/widgets/pill.h"
#include "core/widgets/section_header.h"
#include "core/widgets/segmented_button.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/staged_build.h"
#include "core/widgets/state_view.h"
#include "core/widgets/switch_button.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/time_picker_dialog.h"
#include "core/widgets/widget_helpers.h"
#include "features/configurator/presentation/widgets/dim_slider.h"
#include "support/fake_clock.h"
#include "support/widget_helpers.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>
#include <qtestspontaneevent.h>

using namespace lapidor;

namespace tst_kit_components {

namespace {

// A row that can be pressed far below the height it asks for, as a tile whose label has no
// minimum of its own.
class PressableRow : public QWidget
{
public:
    // The gap between the two hints is what the scroll tests need. Ten rows ask for 600 px but
    // would accept 100, so a layout that may squeeze them into a 300 px view will do so.
    QSize sizeHint() const override { return { 200, 60 }; }
    QSize minimumSizeHint() const override { return { 50, 10 }; }
};

// One notch of the wheel down over the widget's middle, delivered as the window system
// delivers it: to the innermost widget there, handed on to the parents while ignored.
void wheelDown(QWidget *widget)
{
    // childAt returns null when the middle is covered by no child, and then the widget itself is
    // the target. The position is remapped because the event carries coordinates local to its
    // receiver.
    const QPoint centre = widget->rect().center();
    QWidget *target = widget->childAt(centre) ? widget->childAt(centre) : widget;
    const QPoint at = target->mapFrom(widget, centre);
    // An angle delta of -120 is one notch, as Qt counts eighths of a degree and a usual notch is
    // 15 degrees. The phase is NoScrollPhase, as from a plain mouse wheel.
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    // Qt hands an ignored wheel event on to the parents only when it is spontaneous. Without the
    // flag the event would end at the control, and the page around it would never scroll.
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(target, &event); // sendEvent would clear the spontaneity
}

// A window with the date picker open over it, on a day between 1900 and 2026.
struct OpenDatePicker
{
    QWidget window;
    QCalendarWidget *calendar = nullptr;
    // Two levels of optional tell three states apart: the outer one is empty while the dialog is
    // open, the inner one is empty when the dialog was cancelled, and otherwise the inner one
    // holds the chosen day.
    std::optional<std::optional<QDate>> answer;
    // Filled by open() and kept beside the answer it writes. Being declared last, it is destroyed
    // before the answer and the window that the coroutine refers to.
    std::optional<QCoro::Task<void>> task;

    // Returns false when the window never became active or no calendar was found, so callers wrap
    // it in QVERIFY and may use the calendar without a null check afterwards.
    bool open(QDate initial)
    {
        window.resize(800, 700);
        window.show();
        // Keyboard focus exists only in the active window. The tests read the focus widget right
        // after opening, so the dialog must not come up before activation.
        QApplication::setActiveWindow(&window);
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        // The lambda captures nothing and takes its data as parameters. Parameters are copied into
        // the coroutine frame, whereas captures would live in the temporary closure, which is gone
        // once this statement ends while the coroutine still waits for the dialog.
        task.emplace([](OpenDatePicker *self, QDate day) -> QCoro::Task<void> {
            self->answer = co_await pickDateInWindow(
                &self->window, { day, QDate(1900, 1, 1), QDate(2026, 12, 31) });
        }(this, initial));
        calendar = openDatePickerCalendar(&window);
        return calendar != nullptr;
    }
};

// The text must match exactly. The first match in findChildren order wins, and the result is null
// when no button bears the text.
QPushButton *buttonLabelled(const QWidget *window, const QString &text)
{
    for (auto *button : window->findChildren<QPushButton *>())
        if (button->text() == text)
            return button;
    return nullptr;
}


// A month calendar of 48 px days in a shown window.
struct ShownCalendar
{
    QWidget window;
    MonthCalendar *calendar = nullptr;

    // Call it once per instance, as it builds the layout and the calendar anew. The range is set
    // before the focused day, so that day is placed within limits already known. Tests that pass
    // {} for both ends page through years without meeting a limit.
    bool show(QDate first, QDate last, QDate focused)
    {
        auto *layout = new QVBoxLayout(&window);
        calendar = new MonthCalendar(&window);
        calendar->setRange(first, last);
        calendar->setFocusedDay(focused);
        auto *after = new QPushButton(u"После"_qs, &window);
        after->setObjectName(u"after"_qs);
        layout->addWidget(calendar);
        layout->addWidget(after);
        layout->addStretch();
        // Seven columns share 336 px. The fixed width keeps the cells the same size whatever the
        // window does, which the pixel checks on single cells rely on.
        calendar->setFixedWidth(7 * 48);
        window.resize(500, 500);
        window.show();
        QApplication::setActiveWindow(&window);
        return QTest::qWaitForWindowActive(&window);
    }

    // The child that draws the days and takes their mouse and keyboard input. It is looked up by
    // object name, so renaming it in the widget breaks the tests here.
    QWidget *days() const { return calendar->findChild<QWidget *>(u"month-calendar-days"_qs); }

    // The day must be on the page shown, as dayRect is empty for any other.
    void click(QDate day)
    {
        // dayRect answers in the calendar's coordinates, but the press has to go to the inner days
        // widget, so the centre is mapped down into that child first.
        QTest::mouseClick(
            days(), Qt::LeftButton, {}, days()->mapFrom(calendar, calendar->dayRect(day).center()));
    }

    // The day's cell as drawn over the window's ground.
    QImage cell(QDate day)
    {
        // The window is grabbed, not the calendar. A translucent mark is then already blended with
        // what lies behind it, and its colour can be compared with a computed blend.
        const QRect box = calendar->dayRect(day);
        return window.grab(QRect(calendar->mapTo(&window, box.topLeft()), box.size())).toImage();
    }
};

// True when at least one pixel lies within the tolerance on red, green and blue separately; alpha
// is not looked at. The default of 0 asks for the exact colour, so blends and antialiased edges do
// not count. An empty image holds no colour.
bool holdsColour(const QImage &image, const QColor &colour, int tolerance = 0)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= tolerance
                && std::abs(c.green() - colour.green()) <= tolerance
                && std::abs(c.blue() - colour.blue()) <= tolerance)
                return true;
        }
    return false;
}

// The marker dots under a day: runs of the primary colour along the row through their middle.
int markerDots(const QImage &cell)
{
    // Scans rows from the bottom up and answers with the first row that has any run, so the dots
    // must be the lowest thing of the primary colour in the cell. Rows above the middle are never
    // read, and a cell without such a row counts 0.
    const QColor primary = kit::colors().primary;
    for (int y = cell.height() - 1; y >= cell.height() / 2; --y) {
        int runs = 0;
        bool inRun = false;
        for (int x = 0; x < cell.width(); ++x) {
            const QColor c = cell.pixelColor(x, y);
            // Near the colour: the dots are small, only their middles are fully covered.
            const bool on = std::abs(c.red() - primary.red()) + std::abs(c.green() - primary.green())
                    + std::abs(c.blue() - primary.blue())
                < 60;
            // Adds 1 only where a run begins, since inRun still tells about the pixel before. For
            // the pixels off, on, on, off, on the count goes 0, 1, 1, 1, 2.
            runs += on && !inRun;
            inRun = on;
        }
        if (runs > 0)
            return runs;
    }
    return 0;
}

// Runs the time picker over a window; its answer once it closed.
struct ShownTimePicker
{
    QWidget window;
    // The outer optional stays empty while the dialog is open; an empty inner one means it was
    // closed without choosing a time.
    std::optional<std::optional<QTime>> answer;
    std::optional<QCoro::Task<void>> task;
    // The dialog's edit fields, looked up by open() once the dialog exists. They belong to the
    // dialog, so they must not be used after it has closed.
    OpenTimePicker fields;

    // Works as its date counterpart does: activate the window, start the coroutine, then find the
    // fields. It returns false when either field is missing, so a test may use both once it
    // succeeds.
    bool open(QTime initial)
    {
        window.resize(600, 500);
        window.show();
        QApplication::setActiveWindow(&window);
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        // No captures here either: the picker's address and the time travel as parameters, which
        // the coroutine frame keeps for as long as it is suspended.
        task.emplace([](ShownTimePicker *self, QTime time) -> QCoro::Task<void> {
            self->answer = co_await pickTimeInWindow(&self->window, { time, u"Время"_qs });
        }(this, initial));
        fields = openTimePicker(&window);
        return fields.hours && fields.minutes;
    }
};

} // namespace

// Qt Test runs the private slots in the order they are declared, and no test leaves widgets behind
// for the next. The theme is the one thing they share, so a test that changed it would affect
// those after it.
class TestKitComponents : public QObject
{
    Q_OBJECT

    std::unique_ptr<ThemeController> m_theme;

private Q_SLOTS:
    // Runs once before the first test, so the theme is there before any kit widget is made. Light
    // is fixed here instead of following the machine's setting.
    void initTestCase() { m_theme = std::make_unique<ThemeController>(ThemeMode::Light); }
    void cleanupTestCase() { m_theme.reset(); }

    // Key 0 stands for a mouse click; any other value is the Qt key to press.
    void listTileActivates_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("click") << 0;
        QTest::newRow("enter") << int(Qt::Key_Return);
        QTest::newRow("space") << int(Qt::Key_Space);
        QTest::newRow("other key: nothing") << int(Qt::Key_A);
    }

    // One press must give exactly one activation. Comparing the count, not merely its being above
    // zero, also catches a tile that reports both the press and the release.
    void listTileActivates()
    {
        QFETCH(int, key);
        ListTile tile(QStringLiteral("Уведомления"));
        tile.setSubtitle(QStringLiteral("Заказы и оплаты"));
        tile.setChevron(true);
        // The height comes from the tile's own hint, so the 72 px compared below are what a tile
        // with a title and a subtitle asks for.
        tile.resize(400, tile.sizeHint().height());
        tile.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tile));
        // Focus policies are bit flags, so this also holds for StrongFocus, which contains
        // TabFocus.
        QVERIFY(tile.focusPolicy() & Qt::TabFocus);
        QCOMPARE(tile.height(), 72);
        QSignalSpy activated(&tile, &ListTile::activated);
        if (key == 0)
            QTest::mouseClick(&tile, Qt::LeftButton);
        else
            QTest::keyClick(&tile, Qt::Key(key));
        QCOMPARE(activated.count(), key == Qt::Key_A ? 0 : 1);
    }

    // Drives both controls through their common base class, so the same three checks hold for
    // each: reachable by Tab, off at first, on after Space.
    void checkableControlsToggleByKeyboard()
    {
        Chip chip(QStringLiteral("Гранит"));
        Switch toggle;
        for (QAbstractButton *button : std::initializer_list<QAbstractButton *> { &chip, &toggle }) {
            QVERIFY(button->focusPolicy() & Qt::TabFocus);
            QVERIFY(!button->isChecked());
            QTest::keyClick(button, Qt::Key_Space);
            QVERIFY(button->isChecked());
        }
        // A filter chip keeps its width when it toggles.
        const QSize on = chip.sizeHint();
        // The loop left the chip on, and its hint was taken in that state. Switching it off and
        // comparing shows that neighbours in a row will not shift when a chip toggles.
        chip.setChecked(false);
        QCOMPARE(chip.sizeHint(), on);
        QCOMPARE(chip.sizeHint().height(), 32);
    }

    // A second tap on the chosen chip of a choice row leaves it chosen (its choice stays), but
    // still reports the tap; a filter chip and a deselectable choice turn off.
    void secondTapOnAChip_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("deselectable");
        QTest::addColumn<bool>("byKey");
        QTest::addColumn<bool>("onAfter");
        QTest::newRow("choice, click") << int(Chip::Kind::Choice) << false << false << true;
        QTest::newRow("choice, Space") << int(Chip::Kind::Choice) << false << true << true;
        QTest::newRow("deselectable choice") << int(Chip::Kind::Choice) << true << false << false;
        // The filter row passes false for deselectable and still expects the chip to go off, so
        // the flag is not what decides for that kind.
        QTest::newRow("filter") << int(Chip::Kind::Filter) << false << false << false;
    }

    // Taps the same chip twice and compares two signals: clicked counts taps, toggled counts
    // changes of state.
    void secondTapOnAChip()
    {
        QFETCH(int, kind);
        QFETCH(bool, deselectable);
        QFETCH(bool, byKey);
        QFETCH(bool, onAfter);
        QWidget window;
        // The kind travels through the data table as an int and is cast back here, which spares
        // the enum from being registered as a meta type.
        auto *chip = new Chip(QStringLiteral("Наличные"), Chip::Kind(kind), &window);
        chip->setDeselectable(deselectable);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy clicked(chip, &Chip::clicked);
        QSignalSpy toggled(chip, &Chip::toggled);
        const auto tap = [&] {
            if (byKey)
                QTest::keyClick(chip, Qt::Key_Space);
            else
                QTest::mouseClick(chip, Qt::LeftButton);
        };
        tap();
        QVERIFY(chip->isChecked());
        tap();
        QCOMPARE(chip->isChecked(), onAfter);
        // Both taps are reported in all rows. When the second tap leaves the chip on, its state
        // changed once, so toggled stays at 1; when it turns the chip off there are two changes.
        QCOMPARE(clicked.count(), 2);
        QCOMPARE(toggled.count(), onAfter ? 1 : 2);
    }

    // The count of 2 after three presses shows both that the control began on segment 0 and that a
    // press against the end neither wraps round nor reports a change.
    void segmentedButtonMovesWithArrows()
    {
        SegmentedButton segments({ QStringLiteral("День"), QStringLiteral("Неделя"), QStringLiteral("Месяц") });
        QSignalSpy changed(&segments, &SegmentedButton::currentChanged);
        QTest::keyClick(&segments, Qt::Key_Right);
        QTest::keyClick(&segments, Qt::Key_Right);
        QTest::keyClick(&segments, Qt::Key_Right); // already at the end
        QCOMPARE(segments.currentIndex(), 2);
        QCOMPARE(changed.count(), 2);
        // At 300 px the three segments have about 100 px each, so x = 20 falls in the first one.
        // The click has to bring the index back from 2 to 0.
        segments.resize(300, 40);
        QTest::mouseClick(&segments, Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(segments.currentIndex(), 0);
    }

    // The date and the validity are separate columns because an empty field has no date and yet is
    // no error, while 31.02.2026 has no date and is one.
    void dateFieldReadsAndShowsDayMonthYear_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("valid");
        QTest::newRow("dd.MM.yyyy") << u"05.03.2026"_qs << QDate(2026, 3, 5) << true;
        QTest::newRow("d.M.yyyy") << u"5.3.2026"_qs << QDate(2026, 3, 5) << true;
        QTest::newRow("no such day") << u"31.02.2026"_qs << QDate() << false;
        QTest::newRow("ISO is not read") << u"2026-03-05"_qs << QDate() << false;
        QTest::newRow("empty is no error") << QString() << QDate() << true;
    }

    void dateFieldReadsAndShowsDayMonthYear()
    {
        QFETCH(QString, typed);
        QFETCH(QDate, date);
        QFETCH(bool, valid);
        FormTextField field(QStringLiteral("due"), QStringLiteral("event"));
        field.makeDate();
        // Without the validator, text that cannot be typed still reaches the field, so it is the
        // reading of the date and validate() that have to turn it down.
        field.edit()->setValidator(nullptr); // what is pasted, not only what can be typed
        field.setText(typed);
        // Two invalid dates compare equal, so the rows that expect no date work with the same
        // comparison.
        QCOMPARE(field.date(), date);
        QCOMPARE(field.validate(), valid);
        // Runs after the bad inputs as well: setting a date replaces whatever stood there, and
        // shows day and month with two digits.
        field.setDate(QDate(2026, 12, 1));
        QCOMPARE(field.text(), u"01.12.2026"_qs);
    }

    // Covers both ways text gets in. Key presses pass the field's input check one character at a
    // time, while setText hands over a finished text.
    void numberFieldReadsCommaAndPoint()
    {
        FormTextField field(QStringLiteral("price"), QString());
        field.makeNumber(2);
        QTest::keyClicks(field.edit(), u"12,5x0"_qs); // the letter is refused
        // Of the six characters typed, the x is dropped and the zero after it is still taken. The
        // trailing zero stays in the text although the number is 12.5.
        QCOMPARE(field.text(), u"12,50"_qs);
        QCOMPARE(field.number(), std::optional(12.5));
        field.setText(u"7.25"_qs);
        QCOMPARE(field.number(), std::optional(7.25));
        field.setText(QString());
        // An empty field has no number, which a caller can tell apart from a typed 0.
        QCOMPARE(field.number(), std::nullopt);
    }

    // The view is never shown, so isVisible would be false for its children in any case.
    // isVisibleTo asks whether a child would be visible if the view were, which is the state the
    // view controls.
    void stateViewOffersRetryOnErrorOnly()
    {
        StateView view;
        QSignalSpy retry(&view, &StateView::retryRequested);
        QVERIFY(!view.retryButton()->isVisibleTo(&view));
        view.showError(QStringLiteral("Не удалось загрузить"), QStringLiteral("Нет связи с сервером."));
        QVERIFY(view.retryButton()->isVisibleTo(&view));
        view.retryButton()->click();
        QCOMPARE(retry.count(), 1);
        // Going from an error to the empty state has to take the button away again, not merely
        // leave it out at the start.
        view.showEmpty(QStringLiteral("Заказов пока нет"));
        QVERIFY(!view.retryButton()->isVisibleTo(&view));
    }

    void stateViewTellsWhyALoadFailed_data()
    {
        // 0 no connection, 1 time-out, 2 server error (500), 3 refusal (403), 4 its own words,
        // 5 a failure of no known kind
        QTest::addColumn<int>("kind");
        // An empty label means the button keeps its usual wording; otherwise the label replaces it
        // for this failure.
        QTest::addColumn<QString>("label"); // the page's own retry wording, or none
        QTest::addColumn<QString>("why");
        const QString noConnection
            = u"Нет связи с сервером. Проверьте подключение к интернету и повторите."_qs;
        QTest::newRow("offline") << 0 << QString() << noConnection;
        QTest::newRow("offline, own wording")
            << 0 << u"Смены не загрузились · Повторить"_qs << noConnection;
        QTest::newRow("time-out") << 1 << QString()
                                  << u"Сервер не ответил вовремя. Повторите попытку позже."_qs;
        // The server answered: the page still says why; the body stays in the log.
        const QString serverFailed
            = u"Сервер временно не может выполнить запрос. Повторите попытку позже."_qs;
        // The failure made for this kind carries the body "stack trace". Expecting the general
        // sentence here proves that the body does not reach the page.
        QTest::newRow("server error") << 2 << QString() << serverFailed;
        QTest::newRow("server error, own wording")
            << 2 << u"Смены не загрузились · Повторить"_qs << serverFailed;
        // The body of this refusal is an empty JSON object. With no message in it the view falls
        // back to its own words for 403, unlike the next row, where the server's message is shown
        // as it came.
        QTest::newRow("refusal") << 3 << u"Поля не загрузились · Повторить"_qs
                                 << u"Нет прав для этого действия."_qs;
        QTest::newRow("refusal in the server's words")
            << 4 << QString() << u"Недостаточно прав для этого действия"_qs;
        // An empty reason means the text line is expected to be hidden, not shown blank.
        QTest::newRow("unknown kind: the log's") << 5 << QString() << QString();
    }

    // Builds the failure from its kind, then takes one view through a row of states: this failure,
    // a plain error, a failure with its own button wording, another plain error, and a failure on
    // a page without retry. Reusing the view is the point, as wording left over from one state
    // would show in the next.
    void stateViewTellsWhyALoadFailed()
    {
        QFETCH(int, kind);
        QFETCH(QString, label);
        QFETCH(QString, why);
        // Failures are passed as exception_ptr, so one parameter carries the network, backend and
        // unknown kinds alike.
        std::exception_ptr failure;
        if (kind == 2)
            failure = std::make_exception_ptr(BackendApiException(500, u"stack trace"_qs));
        else if (kind == 3)
            failure = std::make_exception_ptr(BackendApiException(403, u"{}"_qs));
        else if (kind == 4)
            failure = std::make_exception_ptr(BackendApiException(
                403, uR"({"message":"Недостаточно прав для этого действия"})"_qs));
        else if (kind == 5)
            failure = std::make_exception_ptr(std::runtime_error("bad_alloc somewhere"));
        else
            failure = std::make_exception_ptr(NetworkException(
                kind == 0 ? NetworkException::Kind::Socket : NetworkException::Kind::Timeout,
                u"Connection refused"_qs));
        // When the button's label already says what did not load, the title is left empty;
        // otherwise the title has to say it.
        const QString title = label.isEmpty() ? u"Обращения не загрузились"_qs : QString();
        StateView view;
        QSignalSpy retry(&view, &StateView::retryRequested);
        view.showLoadFailure(title, failure, label);
        QCOMPARE(view.state(), StateView::State::Error);
        QCOMPARE(view.title(), title);
        QCOMPARE(view.text(), why);
        // The label is found by object name. It has to disappear when there is no reason to give,
        // so that no empty line is left under the title.
        QCOMPARE(view.findChild<QLabel *>(u"state-text"_qs)->isVisibleTo(&view), !why.isEmpty());
        QCOMPARE(view.retryButton()->text(), label.isEmpty() ? u"Повторить"_qs : label);
        QVERIFY(view.retryButton()->isVisibleTo(&view));
        view.retryButton()->click();
        QCOMPARE(retry.count(), 1);
        // The next plain error words its button as before, in the page's language too.
        view.showError(u"Не удалось загрузить"_qs);
        QCOMPARE(view.retryButton()->text(), u"Повторить"_qs);
        // From here "Retry" is the page's own wording. The failure below overrides it for one
        // state, and the plain error after it must bring back "Retry", not the Russian default.
        // The view therefore has to keep the page's wording apart from the one borrowed for a
        // failure.
        view.retryButton()->setText(u"Retry"_qs);
        view.showLoadFailure(QString(), failure, u"Смены не загрузились · Повторить"_qs);
        view.showError(u"Load error"_qs);
        QCOMPARE(view.retryButton()->text(), u"Retry"_qs);
        // A page without a retry shows the reason alone.
        view.setRetryable(false);
        // With retry switched off the button must stay hidden even in a state that would otherwise
        // offer it, while the reason is worked out as before.
        view.showLoadFailure(u"Выезды не загрузились"_qs, failure);
        QCOMPARE(view.text(), why);
        QVERIFY(!view.retryButton()->isVisibleTo(&view));
    }

    // The first two rows are wider than the cap and end at it. The last is narrower than the 560
    // px of a form, so the content simply takes the whole 480.
    void contentColumnCapsItsWidth_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("expected");
        QTest::newRow("form on a wide window") << 1400 << int(ContentWidth::Form) << 560;
        QTest::newRow("text on a wide window") << 1400 << int(ContentWidth::Text) << 840;
        QTest::newRow("form on a narrow window") << 480 << int(ContentWidth::Form) << 480;
    }

    void contentColumnCapsItsWidth()
    {
        QFETCH(int, window);
        QFETCH(int, kind);
        QFETCH(int, expected);
        auto *content = new QPushButton(QStringLiteral("Сохранить"));
        // An expanding policy makes the button take whatever width it is offered, so the measured
        // width is the column's limit and not the button's own size hint.
        content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The column has no parent, so the test owns it.
        std::unique_ptr<QWidget> column(contentColumn(content, ContentWidth(kind)));
        column->resize(window, 200);
        column->show();
        QVERIFY(QTest::qWaitForWindowExposed(column.get()));
        QCOMPARE(content->width(), expected);
        // For the form at 1400 px, 840 px are left over, 420 on each side. The button then spans
        // 420 to 979 and the column 0 to 1399, and both centres come to 699 in whole pixels.
        QCOMPARE(content->geometry().center().x(), column->rect().center().x());
    }

    // Shown wide once, a page still narrows with its window.
    void contentColumnNarrowsAfterWide()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        // Margins would be taken off the content's width and spoil the comparison with the bare
        // window width.
        layout->setContentsMargins(0, 0, 0, 0);
        auto *content = new QPushButton(QStringLiteral("Сохранить"));
        content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        layout->addWidget(contentColumn(content, ContentWidth::Text));
        window.resize(1400, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(content->width(), 840);
        window.resize(480, 200);
        QCoreApplication::processEvents();
        // A window cannot shrink below its layout's minimum. Had the column kept its wide size as
        // a minimum, the window would be stuck above 480, so its width is checked before the
        // content's.
        QCOMPARE(window.width(), 480);
        QCOMPARE(content->width(), 480);

        // The state view centres its text the same way.
        auto *state = new StateView;
        // Added to the same layout as the column, so one child that refuses to shrink is enough to
        // hold the window wide and fail the last check.
        state->showError(QStringLiteral("Не удалось загрузить платежи"), QStringLiteral("Проверьте связь"));
        layout->addWidget(state);
        window.resize(1400, 400);
        QCoreApplication::processEvents();
        window.resize(480, 400);
        QCoreApplication::processEvents();
        // Only the window is measured here: it reaches 480 if neither the column nor the state
        // view demands more.
        QCOMPARE(window.width(), 480);
    }

    // Checks the number as written, the cap above it, and that the height is still 16 px when the
    // text has grown to three characters.
    void badgeCountsAndCaps()
    {
        Badge badge;
        QVERIFY(badge.isHidden()); // nothing to count
        badge.setCount(7);
        QCOMPARE(badge.text(), u"7"_qs);
        badge.setCount(150);
        QCOMPARE(badge.text(), u"99+"_qs);
        QCOMPARE(badge.height(), 16);
    }

    // A page laid over another has a host of its own; its notice still replaces the one below.
    // Every text the kit shows, whichever way it is given, goes without invisible format
    // characters: a name from outside cannot reorder what is printed around it.
    void kitTextsDropFormatCharacters()
    {
        // The escapes are the right-to-left override, the zero width space, the left-to-right
        // isolate and the soft hyphen. An escape takes exactly four hex digits, so the digits
        // right after the first one are ordinary text. The plain space before BYN is no format
        // character and has to survive.
        const QString hostile = u"Иванов\u202E00.005 1\u200B BYN\u2066\u00AD"_qs;
        const QString shown = u"Иванов00.005 1 BYN"_qs;
        auto clock = std::make_shared<test::FakeClock>();
        QWidget window;
        window.resize(600, 400);
        window.show();

        auto *made = new ThemedLabel(hostile, &ColorScheme::onSurface, 14, &window);
        // Constructor and setter are separate ways in for a text, so a widget that offers both is
        // tried through both.
        auto *set = new ThemedLabel(&ColorScheme::onSurface, &window);
        set->setText(hostile);
        auto *elided = new ElidedLabel(&ColorScheme::onSurface, 14, &window);
        // Wide enough for the whole text. A narrower label would put an ellipsis into text(), and
        // the comparison with the full string would fail for that reason alone.
        elided->resize(500, 30);
        elided->setFullText(hostile);
        auto *tile = new ListTile(hostile, &window);
        auto *retitled = new ListTile(QString(), &window);
        retitled->setTitle(hostile);
        // The line break is kept: dropping format characters must not join the two lines of a
        // subtitle.
        retitled->setSubtitle(hostile + u"\n"_qs + hostile);
        retitled->setTrailingText(hostile);
        auto *pill = new Pill([] { return Pill::Colors {}; }, &window);
        pill->setText(hostile);
        auto *chip = new Chip(hostile, Chip::Kind::Input, &window);
        auto *header = new SectionHeader(hostile, &window);
        auto *dialog = new InWindowDialog(&window);
        dialog->setTitle(hostile);
        dialog->setText(hostile);
        const QPointer<SnackBar> snack = SnackBar::show(&window, hostile, *clock);

        // Each entry pairs a place with the text read back from it. The texts are read here, while
        // the widgets and the notice still exist.
        const QList<std::pair<const char *, QString>> texts {
            { "label made with its text", made->text() },
            { "label given its text", set->text() },
            { "elided label", elided->fullText() },
            { "shown part of the elided label", elided->text() },
            { "list tile", tile->title() },
            { "list tile's accessible name", tile->accessibleName() },
            { "list tile retitled", retitled->title() },
            { "list tile's subtitle", retitled->subtitle() },
            { "list tile's trailing text", retitled->trailingText() },
            { "plain label", plainLabel(hostile, &window)->text() },
            { "pill", pill->text() },
            { "chip", chip->text() },
            { "section header", header->text() },
            { "dialog title", dialog->title() },
            { "dialog text", dialog->text() },
            { "snack bar", snack ? snack->text() : QString() },
            { "painted lines", elidedLines(hostile, window.font(), 500, 3).join(u'|') },
        };
        // The subtitle is the one entry holding two lines, and it is picked out by its name in the
        // list. Renaming that entry without changing the comparison below would make it expect a
        // single line.
        for (const auto &[where, text] : texts) {
            const QString expected
                = qstrcmp(where, "list tile's subtitle") == 0 ? shown + u"\n"_qs + shown : shown;
            // Names the failing place and prints its text, which a plain comparison inside a loop
            // would not tell.
            QVERIFY2(text == expected, qPrintable(QLatin1String(where) + u": "_qs + text));
        }
    }

    // Each notice of a window stays its whole time: a later one waits for its turn, a page
    // rebuilt or gone meanwhile neither ends nor covers it; only a notice that replaces on
    // purpose cuts it short.
    void snackBarStaysItsWholeTime_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("a later notice") << u"later"_qs;
        QTest::newRow("the page deleted") << u"page deleted"_qs;
        QTest::newRow("the page rebuilt over it") << u"page rebuilt"_qs;
        QTest::newRow("a new page over the window") << u"new page"_qs;
        QTest::newRow("the same notice again") << u"same"_qs;
    }

    // Shows a notice, lets 500 ms pass, makes one thing happen, and then checks that the notice
    // ends neither a millisecond early nor late. The case "later" goes on to check the waiting
    // notice in the same way.
    void snackBarStaysItsWholeTime()
    {
        QFETCH(QString, meanwhile);
        auto clock = std::make_shared<test::FakeClock>();
        QWidget window;
        window.resize(600, 400);
        // A QPointer, as one row deletes the page; the pointer then turns null and nothing below
        // touches a dead widget.
        QPointer<QWidget> page = new QWidget(&window);
        page->setGeometry(window.rect());
        window.show();
        // The notice is asked for on the page but later found through the window, so it must
        // belong to the window to outlive its page.
        const QPointer<SnackBar> first = SnackBar::show(page, u"Заполните обязательные поля"_qs, *clock);
        QVERIFY(first && first->isVisible());
        clock->advance(std::chrono::milliseconds(500));
        QPointer<SnackBar> later;
        if (meanwhile == u"later"_qs) {
            later = SnackBar::show(page, u"Обращение создано"_qs, *clock);
            // The waiting notice already exists, hidden and in the window's queue. Its time must
            // not start to run yet.
            QVERIFY(later->isHidden());
            QCOMPARE(SnackBar::waiting(&window), QList<SnackBar *> { later.data() });
        } else if (meanwhile == u"page deleted"_qs) {
            delete page;
        } else if (meanwhile == u"page rebuilt"_qs) {
            // A child laid over the page's whole area and filled with a background, as a rebuilt
            // page would be. It would hide any notice that lived beneath the page's content.
            auto *rebuilt = new QWidget(page);
            rebuilt->setAutoFillBackground(true);
            rebuilt->setGeometry(page->rect());
            rebuilt->show();
        } else if (meanwhile == u"new page"_qs) {
            // A new child of the window is stacked above its older siblings, so the notice has to
            // come back to the top on its own.
            auto *over = new QWidget(&window);
            over->setAutoFillBackground(true);
            over->setGeometry(window.rect());
            over->show();
        } else if (meanwhile == u"same"_qs) {
            // Repeating a text that is on screen returns the same bar instead of queueing a second
            // one, and its time starts again.
            QCOMPARE(SnackBar::show(page, u"Заполните обязательные поля"_qs, *clock), first.data());
        }
        // On top, where the user reads it.
        QTRY_VERIFY(first && first->isVisible()
            && first->isAncestorOf(window.childAt(first->geometry().center())));
        QCOMPARE(SnackBar::current(&window), first.data());
        // Its whole time from when it showed (from the repeat for the same text).
        const auto left = meanwhile == u"same"_qs ? std::chrono::milliseconds(4000) : std::chrono::milliseconds(3500);
        // The full time is 4000 ms, of which 500 have gone, so 3500 are left. A repeat restarts
        // the count and leaves all 4000. The clock stops one millisecond short to show that the
        // bar is still there.
        clock->advance(left - std::chrono::milliseconds(1));
        // Lets anything queued by the advance run first; otherwise a bar that closed too early
        // could still look visible.
        QCoreApplication::processEvents();
        QVERIFY(first && first->isVisible());
        clock->advance(std::chrono::milliseconds(1));
        // The QPointer turns null once the bar is destroyed, which may need a turn of the event
        // loop after the clock reached the end.
        QTRY_VERIFY(!first);
        if (later) {
            QTRY_COMPARE(SnackBar::current(&window), later.data());
            QVERIFY(later->isVisible());
            // The later notice was asked for at 500 ms but showed only when the first left at
            // 4000. It gets 3999 + 1 ms counted from there, so the wait cost it nothing.
            clock->advance(std::chrono::milliseconds(3999));
            QCoreApplication::processEvents();
            QVERIFY(later && later->isVisible());
            clock->advance(std::chrono::milliseconds(1));
            QTRY_VERIFY(!later);
        }
    }

    // A notice that answers the one on screen takes its place at once; one that stays until
    // closed gives way to a waiting notice once it has been up its default time.
    void snackBarReplaceAndUntilClosedGiveWay()
    {
        auto clock = std::make_shared<test::FakeClock>();
        QWidget window;
        window.resize(600, 400);
        window.show();
        QPointer<SnackBar> failed = SnackBar::show(&window, u"Не сохранено"_qs, *clock);
        SnackBar::Options replacing;
        replacing.replace = true;
        QPointer<SnackBar> saved = SnackBar::show(&window, u"Сохранено"_qs, *clock, replacing);
        // The clock has not moved since the first notice, so it goes because it was replaced and
        // not because its time was up.
        QTRY_VERIFY(!failed);
        QCOMPARE(SnackBar::current(&window), saved.data());
        // The replacing notice still has the usual four seconds of its own.
        clock->advance(std::chrono::seconds(4));
        QTRY_VERIFY(!saved);

        SnackBar::Options sticky;
        // Without a waiting notice this one would stay on. The rest of the test shows that its
        // claim ends after the default time once another notice wants the place.
        sticky.untilClosed = true;
        sticky.actionText = u"Открыть"_qs;
        QPointer<SnackBar> order = SnackBar::show(&window, u"Заказ оформлен"_qs, *clock, sticky);
        clock->advance(std::chrono::seconds(1));
        QPointer<SnackBar> next = SnackBar::show(&window, u"Обращение создано"_qs, *clock);
        // One second has passed already, so this brings the clock to 3999 ms since the notice
        // showed. It must still be up and the next one hidden; the last millisecond makes them
        // change places.
        clock->advance(std::chrono::milliseconds(2999));
        QCoreApplication::processEvents();
        QVERIFY(order && order->isVisible());
        QVERIFY(next->isHidden());
        clock->advance(std::chrono::milliseconds(1));
        QTRY_COMPARE(SnackBar::current(&window), next.data());
        QTRY_VERIFY(!order);
    }

    // An undo notice outlives its duration until closed; its action closes it and runs once.
    void snackBarActionAndUntilClosed()
    {
        auto clock = std::make_shared<test::FakeClock>();
        QWidget window;
        window.resize(600, 400);
        window.show();
        int undone = 0;
        SnackBar::Options options;
        options.actionText = u"Отменить"_qs;
        options.onAction = [&undone] { ++undone; };
        options.untilClosed = true;
        QPointer<SnackBar> bar = SnackBar::show(&window, u"Памятник удалено из избранного"_qs, *clock, options);
        // Far beyond the default four seconds, with no other notice waiting.
        clock->advance(std::chrono::hours(1));
        QVERIFY(bar && bar->isVisible());
        QTest::mouseClick(bar->actionButton(), Qt::LeftButton);
        QCOMPARE(undone, 1);
        QTRY_VERIFY(!bar);

        // The same options are used again, so the action is still connected to the counter.
        // Closing by the cross must leave it at 1: dismissing a notice is not the same as undoing.
        bar = SnackBar::show(&window, u"Не закрывается сам"_qs, *clock, options);
        auto *close = bar->findChild<QPushButton *>(u"snack-bar-close"_qs);
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
        QCOMPARE(undone, 1);
        // The window has no current notice right after the click, although the bar itself may be
        // destroyed a little later, hence the retrying check that follows.
        QCOMPARE(SnackBar::current(&window), nullptr);
        QTRY_VERIFY(!bar);
    }

    // A floating button keeps 16 px from the edges the user sees, also on a page wider than
    // its 480 px window.
    void floatingButtonIsInset_data()
    {
        // 0 leaves the page free to fit the window. 620 makes it 140 px wider than the 480 px
        // window, so its right edge is out of sight.
        QTest::addColumn<int>("pageMinimum");
        QTest::newRow("page fits") << 0;
        QTest::newRow("page wider than the window") << 620;
    }

    void floatingButtonIsInset()
    {
        QFETCH(int, pageMinimum);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *page = new QWidget(&window);
        page->setMinimumWidth(pageMinimum);
        layout->addWidget(page);
        auto *fab = new QPushButton(u"Создать заказ"_qs, page);
        fab->setProperty("variant", u"tonal"_qs);
        layout->setSizeConstraint(QLayout::SetNoConstraint); // the page may be cut, as in a shell
        window.resize(480, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(window.width(), 480);
        // Makes sure the case is really set up: in the second row the page must be 620 px wide
        // while the window stays at 480.
        QCOMPARE(page->width(), std::max(480, pageMinimum));
        placeFloatingButton(fab, 16);
        // The button is a child of the page, so its position is mapped to the window before it is
        // compared with the window's edges.
        const QRect inWindow(fab->mapTo(&window, QPoint(0, 0)), fab->size());
        // QRect::right() is the last pixel inside, one less than left plus width. In a 480 px
        // window the last column is 479, so a gap of 16 puts the button's right edge at 463;
        // likewise its bottom is at 783 of 800.
        QCOMPARE(inWindow.right(), 480 - 1 - 16);
        QCOMPARE(inWindow.bottom(), 800 - 1 - 16);
    }

    // A page's column in a scroll area keeps its rows at their height and scrolls: it is never
    // pressed into the window (rows drawn over each other).
    void pageColumnScrollsInsteadOfPressingItsRows_data()
    {
        QTest::addColumn<bool>("kitArea");
        QTest::newRow("the kit's page area") << true;
        QTest::newRow("a plain scroll area") << false;
    }

    // Runs the same column in the kit's own area and in a plain QScrollArea that resizes its
    // widget. The second row shows that the protection comes from the column itself and not from
    // the area around it.
    void pageColumnScrollsInsteadOfPressingItsRows()
    {
        QFETCH(bool, kitArea);
        auto *rows = new QWidget;
        auto *column = new QVBoxLayout(rows);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (int i = 0; i < 10; ++i)
            column->addWidget(new PressableRow);
        std::unique_ptr<QScrollArea> scroll;
        if (kitArea) {
            scroll.reset(pageScrollArea(contentColumn(rows, ContentWidth::Text), u"page"_qs, nullptr));
        } else {
            scroll = std::make_unique<QScrollArea>();
            scroll->setWidgetResizable(true);
            scroll->setWidget(contentColumn(rows, ContentWidth::Text));
        }
        scroll->resize(480, 300);
        scroll->show();
        QVERIFY(QTest::qWaitForWindowExposed(scroll.get()));
        // Ten rows of 60 px with no spacing or margins. If the rows were pressed to fit the view,
        // the height would end near 300 instead.
        QTRY_COMPARE(rows->height(), 600);
        // The scroll range is what does not fit: a viewport 298 px high, for example, would leave
        // 302 px to scroll.
        QCOMPARE(scroll->verticalScrollBar()->maximum(), 600 - scroll->viewport()->height());
    }

    // A control's value changes by the wheel only after a click or Tab put the focus on it;
    // otherwise the wheel scrolls the page under the pointer.
    void wheelChangesOnlyAFocusedControl_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("changes");
        // Four controls by four ways of getting the focus make sixteen rows. Focus set by the
        // program counts like no focus, since the user did not choose the control.
        for (const char *kind : { "slider", "dimension", "spin box", "combo box" }) {
            const QString name = QString::fromLatin1(kind);
            QTest::addRow("%s, unfocused", kind) << name << u"none"_qs << false;
            QTest::addRow("%s, focused by the program", kind) << name << u"program"_qs << false;
            QTest::addRow("%s, clicked", kind) << name << u"click"_qs << true;
            QTest::addRow("%s, by Tab", kind) << name << u"tab"_qs << true;
        }
    }

    // Puts one control into a scrolling page, gives it the focus as the row says, turns the wheel
    // once over it, and checks that either the value or the page moved, but not both.
    void wheelChangesOnlyAFocusedControl()
    {
        QFETCH(QString, kind);
        QFETCH(QString, focus);
        QFETCH(bool, changes);
        QWidget window;
        auto *outer = new QVBoxLayout(&window);
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        // The spacing above and below makes the page much taller than the 300 px window, so the
        // page can still scroll down once the control has been brought into view.
        column->addSpacing(400);
        // Stands before the control in the focus order, so that one Tab from here lands on the
        // control.
        auto *before = new QLineEdit(page);
        column->addWidget(before);
        QWidget *control = nullptr;
        // Reads the value as an int whatever the control is, so the checks at the end are the same
        // for all four.
        std::function<int()> value;
        auto clock = std::make_shared<test::FakeClock>();
        if (kind == u"slider" || kind == u"dimension") {
            QSlider *slider = nullptr;
            if (kind == u"slider") {
                slider = new QSlider(Qt::Horizontal, page);
                slider->setRange(0, 100);
                // Starts in the middle of the range, so a wheel step has room in either direction.
                // At the lower end a step down would change nothing and look like a refusal. The
                // spin box and the combo box start in the middle for the same reason.
                slider->setValue(50);
                control = slider;
            } else {
                auto *dimension = new DimSlider(u"Толщина"_qs, 4, 12, 6, clock, page);
                slider = dimension->slider();
                control = dimension;
            }
            value = [slider] { return slider->value(); };
        } else if (kind == u"spin box") {
            auto *spin = new QSpinBox(page);
            spin->setRange(0, 100);
            spin->setValue(50);
            control = spin;
            value = [spin] { return spin->value(); };
        } else {
            auto *combo = new QComboBox(page);
            combo->addItems({ u"Гранит"_qs, u"Мрамор"_qs, u"Габбро"_qs });
            combo->setCurrentIndex(1);
            control = combo;
            value = [combo] { return combo->currentIndex(); };
        }
        column->addWidget(control);
        column->addSpacing(600);
        auto *scroll = new QScrollArea(&window);
        scroll->setWidgetResizable(true);
        scroll->setWidget(page);
        outer->addWidget(scroll);
        window.resize(400, 300);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The wheel and the click land on the control's middle, which has to lie inside the
        // visible part of the page.
        scroll->ensureWidgetVisible(control);
        QCoreApplication::processEvents();

        // For the dimension it is the slider inside that takes the focus and the wheel, not the
        // widget wrapped around it.
        QWidget *target
            = kind == u"dimension" ? static_cast<DimSlider *>(control)->slider() : control;
        if (focus == u"program") {
            target->setFocus(Qt::OtherFocusReason);
        } else if (focus == u"click") {
            QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
            // The click opened the list of choices. While that popup is up, the wheel would not
            // reach the box as it does on the page.
            if (auto *combo = qobject_cast<QComboBox *>(target))
                combo->hidePopup();
        } else if (focus == u"tab") {
            before->setFocus(Qt::MouseFocusReason);
            // A real Tab press moves the focus with a keyboard reason, which is what the row is
            // about; calling setFocus on the control would not go through the key handling.
            QTest::keyClick(before, Qt::Key_Tab);
        }
        QTRY_COMPARE(target->hasFocus(), focus != u"none");
        // Read after the focus was given, because the click itself may change a value, for example
        // by pressing a spin button or the slider's groove.
        const int valueBefore = value();
        const int scrolledBefore = scroll->verticalScrollBar()->value();
        wheelDown(target);
        // The two checks complement each other: when the value may not change the page must
        // scroll, so a wheel event that was simply swallowed fails as well.
        QCOMPARE(value() != valueBefore, changes);
        QCOMPARE(scroll->verticalScrollBar()->value() > scrolledBefore, !changes);
        // The wheel never takes the focus either.
        QCOMPARE(target->hasFocus(), focus != u"none");
    }

    // The picker opens inside its range and answers the chosen day, or none when cancelled.
    void datePickerKeepsItsRange()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        const QDate first(1800, 1, 1);
        const QDate last(1940, 5, 10);
        std::optional<std::optional<QDate>> answer;
        // This lambda captures by reference, so it is kept in a named variable: the closure has to
        // outlive the coroutines started from it, and both finish before the test ends.
        auto run = [&](DatePickerSpec spec) -> QCoro::Task<void> {
            answer = co_await pickDateInWindow(&window, spec);
        };
        // 1950 lies after the last allowed day, so the picker has to open on 10 May 1940 instead.
        auto task = run({ QDate(1950, 1, 1), first, last });
        QCalendarWidget *calendar = nullptr;
        // Searches again until the dialog is there; the inner parentheses keep the assignment one
        // expression within the macro.
        QTRY_VERIFY((calendar = openDatePickerCalendar(&window)));
        QCOMPARE(calendar->selectedDate(), last);
        QCOMPARE(calendar->minimumDate(), first);
        QCOMPARE(calendar->maximumDate(), last);
        QCOMPARE(calendar->locale().language(), QLocale::Russian);
        calendar->setSelectedDate(QDate(1920, 2, 29));
        QPushButton *choose = nullptr;
        for (auto *button : window.findChildren<QPushButton *>())
            if (button->text() == u"Выбрать"_qs)
                choose = button;
        QVERIFY(choose);
        QTest::mouseClick(choose, Qt::LeftButton);
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, std::optional<QDate>(QDate(1920, 2, 29)));

        // Clears the first answer. Otherwise the wait below would succeed at once on the old
        // value.
        answer.reset();
        // An empty initial date is allowed as well; the calendar still opens.
        auto cancelled = run({ {}, first, last });
        QTRY_VERIFY((calendar = openDatePickerCalendar(&window)));
        QTest::keyClick(calendar, Qt::Key_Escape);
        QTRY_VERIFY(answer.has_value());
        // The outer optional is set and the inner one is empty: the dialog has answered, and the
        // answer is no day.
        QCOMPARE(*answer, std::nullopt);
    }

    // A year typed in the heading (or on the days) and Enter open that year on the same day;
    // the dialog stays open for the day to be chosen. Digits beyond four never reach the year.
    void datePickerTakesATypedYear_data()
    {
        QTest::addColumn<bool>("onDays");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("selected");
        QTest::newRow("in the field") << false << u"1987"_qs << QDate(1987, 3, 5);
        QTest::newRow("on the days") << true << u"1987"_qs << QDate(1987, 3, 5);
        // The year field keeps four digits at most, and whatever they make is brought back into
        // the range, whose last year is 2026. The day and the month are untouched.
        QTest::newRow("endless digits") << false << u"99999999999999"_qs << QDate(2026, 3, 5);
        // The first digit is pressed on the days and the rest in the field. The whole number would
        // not fit a 32-bit int, so the limit on digits has to hold on this way in too.
        QTest::newRow("endless digits on the days")
            << true << u"21474836489"_qs << QDate(2026, 3, 5);
        // A full year below the range moves to its first year. 5 March 1900 is still inside, as
        // the range begins on 1 January.
        QTest::newRow("before the range") << false << u"1234"_qs << QDate(1900, 3, 5);
        QTest::newRow("a minus is not typed") << false << u"-1950"_qs << QDate(1950, 3, 5);
    }

    // Types the year by one of the two ways, presses Enter, and checks that the calendar, its
    // heading and the selected day agree while the dialog is still unanswered. Only the button at
    // the end gives the answer.
    void datePickerTakesATypedYear()
    {
        QFETCH(bool, onDays);
        QFETCH(QString, typed);
        QFETCH(QDate, selected);
        OpenDatePicker picker;
        QVERIFY(picker.open(QDate(2026, 3, 5)));
        QWidget &window = picker.window;
        QCalendarWidget *calendar = picker.calendar;
        std::optional<std::optional<QDate>> &answer = picker.answer;
        auto *year = window.findChild<QLineEdit *>(u"date-picker-year"_qs);
        QVERIFY(year);
        QCOMPARE(year->text(), u"2026"_qs);
        if (onDays) {
            QWidget *days = QApplication::focusWidget();
            QVERIFY(calendar->isAncestorOf(days)); // the picker opens on the days
            // The first digit goes to the days, and the focus must jump to the year field with
            // that digit taken along. The remaining digits are then typed where the focus has
            // gone.
            QTest::keyClicks(days, typed.left(1));
            QCOMPARE(QApplication::focusWidget(), year);
            QTest::keyClicks(year, typed.mid(1));
        } else {
            year->setFocus(Qt::TabFocusReason);
            // Selected first, so that typing replaces 2026; with the four digits still in place
            // there would be no room for new ones.
            year->selectAll();
            QTest::keyClicks(year, typed);
        }
        QVERIFY(year->text().size() <= 4);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Enter confirms the year alone. Had it accepted the dialog, the user could no longer
        // choose a day.
        QVERIFY(!answer.has_value());
        QCOMPARE(calendar->selectedDate(), selected);
        QCOMPARE(calendar->yearShown(), selected.year());
        QCOMPARE(year->text(), QString::number(selected.year()));
        // Looks at all line edits in the window, not just the year field, so a minus that slipped
        // into some other field is found as well.
        for (const auto *line : window.findChildren<QLineEdit *>())
            QVERIFY2(!line->text().contains(u'-'), qPrintable(line->text()));
        QTest::mouseClick(buttonLabelled(&window, u"Выбрать"_qs), Qt::LeftButton);
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, std::optional<QDate>(selected));
    }

    // A year decades back is a few steps away: the list of years, by click or by keyboard.
    void datePickerYearList()
    {
        OpenDatePicker picker;
        QVERIFY(picker.open(QDate(2024, 2, 29)));
        QWidget &window = picker.window;
        QCalendarWidget *calendar = picker.calendar;
        std::optional<std::optional<QDate>> &answer = picker.answer;
        // These buttons have to carry a drawn icon. A missing button would crash here instead of
        // failing the check, so the object names must stay as they are.
        for (const char *name :
            { "date-picker-previous", "date-picker-next", "date-picker-years-toggle" })
            QVERIFY(!window.findChild<QToolButton *>(QLatin1String(name))->icon().isNull());
        auto *toggle = window.findChild<QToolButton *>(u"date-picker-years-toggle"_qs);
        auto *years = window.findChild<QListWidget *>(u"date-picker-years"_qs);
        // Both end years are in the list: 2026 - 1900 + 1 = 127 entries.
        QCOMPARE(years->count(), 2026 - 1900 + 1);

        QTest::mouseClick(toggle, Qt::LeftButton);
        QTRY_VERIFY(years->isVisible());
        // The list takes the calendar's place, so just one of them is visible at a time.
        QVERIFY(!calendar->isVisible());
        QCOMPARE(years->currentItem()->text(), u"2024"_qs);
        QListWidgetItem *item = years->findItems(u"1950"_qs, Qt::MatchExactly).value(0);
        QVERIFY(item);
        // visualItemRect is relative to the viewport and may lie outside it. The item has to be
        // scrolled into view before its centre can be clicked.
        years->scrollToItem(item);
        // Item views receive their mouse events on the viewport, so the click goes there and not
        // to the list itself.
        QTest::mouseClick(
            years->viewport(), Qt::LeftButton, {}, years->visualItemRect(item).center());
        QTRY_VERIFY(calendar->isVisible());
        QCOMPARE(calendar->yearShown(), 1950);
        // The year changes and the month stays, and a day the new month lacks becomes its last
        // one.
        QCOMPARE(calendar->selectedDate(), QDate(1950, 2, 28)); // no 29 February in 1950

        // By keyboard: open the list, move a row up (four years back), Enter.
        toggle->setFocus(Qt::TabFocusReason);
        QTest::keyClick(toggle, Qt::Key_Space);
        QTRY_VERIFY(years->hasFocus());
        QTest::keyClick(years, Qt::Key_Up);
        // The year is read back from the list, not written down, so the test does not depend on
        // how many years make up a row.
        const int chosen = years->currentItem()->text().toInt();
        QVERIFY(chosen < 1950);
        QTest::keyClick(years, Qt::Key_Return);
        // Enter in the list picks a year and must not reach the dialog's own button.
        QVERIFY(!answer.has_value());
        QTRY_VERIFY(calendar->isVisible());
        // The day stays on the 28th, as the earlier 29th was given up when 1950 was chosen.
        QCOMPARE(calendar->selectedDate(), QDate(chosen, 2, 28));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(answer.has_value());
    }

    // The weeks of a month from Monday, the days of the neighbouring months filling the first
    // and the last week, and the month's name in Russian.
    void monthCalendarPages_data()
    {
        QTest::addColumn<QDate>("focused");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QDate>("firstShown");
        QTest::addColumn<QDate>("lastShown");
        // February 2021 runs from Monday the 1st to Sunday the 28th. It fills four weeks exactly,
        // so no neighbouring day is shown.
        QTest::newRow("starts on a Monday, four weeks")
            << QDate(2021, 2, 17) << u"Февраль 2021"_qs << QDate(2021, 2, 1) << QDate(2021, 2, 28);
        // 1 January 2026 is a Thursday, so the first week starts on Monday, 29 December. The month
        // ends on a Saturday, and 1 February completes the last week: 35 days.
        QTest::newRow("starts on a Thursday")
            << QDate(2026, 1, 15) << u"Январь 2026"_qs << QDate(2025, 12, 29) << QDate(2026, 2, 1);
        // With the 1st on a Sunday, six days of February come before it. 6 + 31 + 5 days make 42,
        // six full weeks.
        QTest::newRow("starts on a Sunday, six weeks")
            << QDate(2026, 3, 1) << u"Март 2026"_qs << QDate(2026, 2, 23) << QDate(2026, 4, 5);
        // 29 February has to be counted: 3 + 29 + 3 days make 35. Taking 28 would end the page on
        // a wrong day.
        QTest::newRow("leap February") << QDate(2024, 2, 29) << u"Февраль 2024"_qs
                                       << QDate(2024, 1, 29) << QDate(2024, 3, 3);
    }

    // Uses dayRect as the test for being on the page: it is empty for a day not shown. Checking
    // the day just outside each end pins the page to exactly the expected weeks.
    void monthCalendarPages()
    {
        QFETCH(QDate, focused);
        QFETCH(QString, title);
        QFETCH(QDate, firstShown);
        QFETCH(QDate, lastShown);
        ShownCalendar shown;
        QVERIFY(shown.show({}, {}, focused));
        MonthCalendar *calendar = shown.calendar;
        QCOMPARE(calendar->title(), title);
        QCOMPARE(calendar->findChild<QLabel *>(u"month-calendar-title"_qs)->text(), title);
        QVERIFY(!calendar->dayRect(firstShown).isEmpty());
        QVERIFY(!calendar->dayRect(lastShown).isEmpty());
        QVERIFY(calendar->dayRect(firstShown.addDays(-1)).isEmpty());
        QVERIFY(calendar->dayRect(lastShown.addDays(1)).isEmpty());
        // Monday and the Sunday six days later share a row with Monday on the left, and the next
        // Monday stands in the same column. Together these fix the order of the days.
        const QRect monday = calendar->dayRect(firstShown);
        const QRect sunday = calendar->dayRect(firstShown.addDays(6));
        QCOMPARE(monday.top(), sunday.top());
        QVERIFY(monday.left() < sunday.left());
        QCOMPARE(calendar->dayRect(firstShown.addDays(7)).left(), monday.left());
    }

    // A click chooses a day of the range, also one of a neighbouring month (its page then
    // shows); a day outside the range cannot be chosen, and the arrows stop at its months.
    void monthCalendarChoosesWithinItsRange()
    {
        ShownCalendar shown;
        QVERIFY(shown.show(QDate(2026, 1, 15), QDate(2026, 3, 10), QDate(2026, 1, 20)));
        MonthCalendar *calendar = shown.calendar;
        QSignalSpy chosen(calendar, &MonthCalendar::daySelected);
        QSignalSpy pages(calendar, &MonthCalendar::pageChanged);
        auto *previous = calendar->findChild<QToolButton *>(u"month-calendar-previous"_qs);
        auto *next = calendar->findChild<QToolButton *>(u"month-calendar-next"_qs);
        // January holds the first day of the range, so there is no earlier page to go to.
        QVERIFY(!previous->isEnabled());
        QVERIFY(next->isEnabled());

        // 14 January is drawn on this page, one day before the range. Clicking it must neither
        // report a choice nor set one.
        shown.click(QDate(2026, 1, 14)); // before the range
        QCOMPARE(chosen.count(), 0);
        QVERIFY(!calendar->selectedDate().isValid());
        shown.click(QDate(2026, 1, 21));
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.last().first().toDate(), QDate(2026, 1, 21));
        QCOMPARE(calendar->selectedDate(), QDate(2026, 1, 21));
        // Choosing a day of the month shown does not count as turning the page.
        QCOMPARE(pages.count(), 0);

        // 1 February closes the last week on January's page. Clicking it chooses the day and turns
        // to February, the first page change so far.
        shown.click(QDate(2026, 2, 1)); // Sunday of the page's last week
        QCOMPARE(calendar->selectedDate(), QDate(2026, 2, 1));
        QCOMPARE(calendar->shownMonth(), 2);
        QCOMPARE(pages.count(), 1);
        QCOMPARE(pages.last().first().toDate(), QDate(2026, 2, 1));

        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(calendar->title(), u"Март 2026"_qs);
        // March holds the last day of the range, so the way forward ends here although its days
        // after the 10th are still drawn.
        QVERIFY(!next->isEnabled());
        QVERIFY(calendar->isSelectable(QDate(2026, 3, 10)));
        QVERIFY(!calendar->isSelectable(QDate(2026, 3, 11)));
        // Back through February to January. With the click on 1 February and the step to March,
        // this makes four page changes.
        QTest::mouseClick(previous, Qt::LeftButton);
        QTest::mouseClick(previous, Qt::LeftButton);
        // The first page opens on the range's first day, not the 1st.
        QCOMPARE(pages.last().first().toDate(), QDate(2026, 1, 15));
        QCOMPARE(calendar->title(), u"Январь 2026"_qs);
        QCOMPARE(pages.count(), 4);
        // Only the two clicks on allowed days were choices; the arrow buttons turn pages without
        // choosing.
        QCOMPARE(chosen.count(), 2);
    }

    // Keys move the cursor within the range and turn the page with it; Enter chooses.
    void monthCalendarKeys_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QDate>("cursor");
        QTest::addColumn<int>("pages");
        using Keys = QList<int>;
        QTest::newRow("a day on") << QDate(2026, 1, 20) << Keys { Qt::Key_Right } << QDate(2026, 1, 21) << 0;
        // 28 January plus seven days is 4 February, so the page turns once along with the cursor.
        QTest::newRow("a week on, into the next month")
            << QDate(2026, 1, 28) << Keys { Qt::Key_Down } << QDate(2026, 2, 4) << 1;
        QTest::newRow("a week back") << QDate(2026, 1, 20) << Keys { Qt::Key_Up } << QDate(2026, 1, 13) << 0;
        // A week before 6 January would be 30 December. The cursor stops on the 5th, where the
        // range begins, and Left then has nowhere to go.
        QTest::newRow("not before the range")
            << QDate(2026, 1, 6) << Keys { Qt::Key_Up, Qt::Key_Left } << QDate(2026, 1, 5) << 0;
        // 8 March plus seven days would be the 15th, so the cursor stops at the 10th, the last day
        // of the range.
        QTest::newRow("not past the range")
            << QDate(2026, 3, 8) << Keys { Qt::Key_Down } << QDate(2026, 3, 10) << 0;
        // Page Down from 31 January lands on 28 February, the last day that month has. Page Up
        // keeps the 28th, as the original 31st is not remembered.
        QTest::newRow("a month on and back")
            << QDate(2026, 1, 31) << Keys { Qt::Key_PageDown, Qt::Key_PageUp } << QDate(2026, 1, 28) << 2;
        QTest::newRow("the month's ends")
            << QDate(2026, 2, 11) << Keys { Qt::Key_End } << QDate(2026, 2, 28) << 0;
        QTest::newRow("the month's first day")
            << QDate(2026, 2, 11) << Keys { Qt::Key_Home } << QDate(2026, 2, 1) << 0;
    }

    // Separates the cursor from the choice. However the keys move the cursor, the selected day
    // stays where it was and daySelected is silent until Enter.
    void monthCalendarKeys()
    {
        QFETCH(QDate, from);
        QFETCH(QList<int>, keys);
        QFETCH(QDate, cursor);
        QFETCH(int, pages);
        ShownCalendar shown;
        QVERIFY(shown.show(QDate(2026, 1, 5), QDate(2026, 3, 10), from));
        MonthCalendar *calendar = shown.calendar;
        // Done before the spies exist, so nothing sent while setting up is counted.
        calendar->setSelectedDate(from);
        QWidget *days = calendar->findChild<QWidget *>(u"month-calendar-days"_qs);
        days->setFocus(Qt::TabFocusReason);
        QSignalSpy chosen(calendar, &MonthCalendar::daySelected);
        QSignalSpy turned(calendar, &MonthCalendar::pageChanged);
        for (int key : keys)
            QTest::keyClick(days, Qt::Key(key));
        QCOMPARE(calendar->cursorDay(), cursor);
        // The page always has to show the cursor's month, also when a limit of the range cut the
        // step short.
        QCOMPARE(calendar->shownMonth(), cursor.month());
        QCOMPARE(turned.count(), pages);
        QCOMPARE(chosen.count(), 0);
        QCOMPARE(calendar->selectedDate(), from);
        QTest::keyClick(days, Qt::Key_Return);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(calendar->selectedDate(), cursor);
    }

    // Today is a circle of the primary colour at 35 %, the chosen day a solid one, and a day
    // shows as many dots as it has events, four at most. The cursor's day has the focus ring
    // (secondary colour) only while the days hold keyboard focus.
    void monthCalendarMarksAndRing()
    {
        // Colours are read from the grabbed window. The colour scheme is taken from the same theme
        // the calendar paints with, so nothing here depends on particular colour values.
        ShownCalendar shown;
        QVERIFY(shown.show({}, {}, QDate(2026, 1, 15)));
        MonthCalendar *calendar = shown.calendar;
        const QDate today(2026, 1, 15);
        const QDate selected(2026, 1, 21);
        calendar->setToday(today);
        calendar->setSelectedDate(selected);
        // 9 is above the cap and 0 is an explicit count of none. The four marked days are neither
        // today nor chosen, as a circle of the primary colour would confuse the counting of dots.
        calendar->setMarkerCounts({ { QDate(2026, 1, 6), 1 }, { QDate(2026, 1, 7), 3 },
            { QDate(2026, 1, 8), 9 }, { QDate(2026, 1, 9), 0 } });
        const ColorScheme &colors = kit::colors();

        // 13 January has no mark of any kind, which makes it the reference: its corner gives the
        // ground colour, and it must hold no primary colour at all.
        const QImage plain = shown.cell(QDate(2026, 1, 13));
        const QColor ground = plain.pixelColor(1, 1);
        QVERIFY(!holdsColour(plain, colors.primary));
        QVERIFY(holdsColour(shown.cell(selected), colors.primary));
        const QImage todayCell = shown.cell(today);
        QVERIFY(!holdsColour(todayCell, colors.primary));
        // Today's circle is translucent, so its colour is computed from the ground it lies on. The
        // tolerance of 2 per channel leaves room for rounding in the blend, while the solid
        // primary colour must be absent.
        QVERIFY(holdsColour(todayCell, kit::blend(ground, colors.primary, 0.35), 2));

        QCOMPARE(markerDots(shown.cell(QDate(2026, 1, 6))), 1);
        QCOMPARE(markerDots(shown.cell(QDate(2026, 1, 7))), 3);
        QCOMPARE(markerDots(shown.cell(QDate(2026, 1, 8))), MonthCalendar::maxMarkers);
        QCOMPARE(markerDots(shown.cell(QDate(2026, 1, 9))), 0);
        // The count is already capped when read back: 9 events were given and the calendar answers
        // with its maximum.
        QCOMPARE(calendar->markerCount(QDate(2026, 1, 8)), MonthCalendar::maxMarkers);

        // Tab from the button before it: the ring is on the chosen day.
        auto *before = new QPushButton(u"До"_qs, &shown.window);
        before->show();
        QWidget *days = calendar->findChild<QWidget *>(u"month-calendar-days"_qs);
        // The button was made after the calendar, so by default it would come later in the focus
        // order. It is put directly before the days for one Tab to lead there.
        QWidget::setTabOrder(before, days);
        before->setFocus(Qt::MouseFocusReason);
        // The day is chosen but the focus is elsewhere, so there must be no ring yet.
        QVERIFY(!holdsColour(shown.cell(selected), colors.secondary));
        QTest::keyClick(before, Qt::Key_Tab);
        QVERIFY(days->hasFocus());
        // The calendar was opened with its focus on the 15th, but choosing the 21st has moved the
        // cursor along.
        QCOMPARE(calendar->cursorDay(), selected);
        QVERIFY(holdsColour(shown.cell(selected), colors.secondary));
        QTest::keyClick(days, Qt::Key_Left);
        // The ring follows the cursor to the 20th, while the 21st remains the chosen day.
        QVERIFY(!holdsColour(shown.cell(selected), colors.secondary));
        QVERIFY(holdsColour(shown.cell(selected.addDays(-1)), colors.secondary));
        // A click takes the ring away.
        shown.click(QDate(2026, 1, 13));
        // The days keep the focus after the click, so having the focus is not enough for the ring;
        // it has to have come by the keyboard.
        QVERIFY(days->hasFocus());
        QVERIFY(!holdsColour(shown.cell(QDate(2026, 1, 13)), colors.secondary));
    }

    // Digits, Up and Down (round the clock) and the arrows set the time; Enter chooses it,
    // Escape answers none.
    void timePickerAnswers_data()
    {
        QTest::addColumn<QTime>("initial");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QTime>("expected");
        QTest::newRow("opens on its time") << QTime(9, 0) << QStringList {} << QTime(9, 0);
        QTest::newRow("typed, on to the minutes")
            << QTime(9, 0) << QStringList { u"H14"_qs, u"M5"_qs } << QTime(14, 5);
        // Numbers that are too large are brought down to the largest of their field, 23 and 59,
        // not refused.
        QTest::newRow("above the largest")
            << QTime(9, 0) << QStringList { u"H99"_qs, u"M77"_qs } << QTime(23, 59);
        // Each field wraps by itself. The hours go from 23 to 0, and the minutes from 59 to 0
        // without carrying; with a carry the result would be 01:00.
        QTest::newRow("up wraps round")
            << QTime(23, 59) << QStringList { u"H+"_qs, u"M+"_qs } << QTime(0, 0);
        // Likewise nothing is borrowed: a step down from minute 0 gives 59 and leaves the hours at
        // 23, not 22.
        QTest::newRow("down wraps round")
            << QTime(0, 0) << QStringList { u"H-"_qs, u"M-"_qs } << QTime(23, 59);
        // Two clicks take 9 to 11, and one click down takes minute 0 to 59 while the hour stays.
        QTest::newRow("arrow buttons")
            << QTime(9, 0)
            << QStringList { u"hours-up"_qs, u"hours-up"_qs, u"minutes-down"_qs } << QTime(11, 59);
        QTest::newRow("escape") << QTime(9, 0) << QStringList { u"H10"_qs, u"escape"_qs } << QTime();
    }

    // Plays the row's steps on the open dialog, then presses Enter unless a step has already
    // closed it.
    void timePickerAnswers()
    {
        QFETCH(QTime, initial);
        QFETCH(QStringList, steps);
        QFETCH(QTime, expected);
        ShownTimePicker picker;
        QVERIFY(picker.open(initial));
        QLineEdit *hours = picker.fields.hours;
        QLineEdit *minutes = picker.fields.minutes;
        QCOMPARE(QApplication::focusWidget(), hours); // the dialog opens on the hours
        // Both fields show two digits with a leading zero, so 9:00 reads 09 and 00.
        QCOMPARE(hours->text(), QStringLiteral("%1").arg(initial.hour(), 2, 10, QLatin1Char('0')));
        QCOMPARE(minutes->text(), QStringLiteral("%1").arg(initial.minute(), 2, 10, QLatin1Char('0')));
        for (const QString &step : steps) {
            if (step == u"escape"_qs) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                continue;
            }
            // Tested before the typed codes, and in lower case, so these names cannot be taken for
            // an H or M step. The step is the tail of the button's object name.
            if (step.startsWith(u"hours-"_qs) || step.startsWith(u"minutes-"_qs)) {
                QTest::mouseClick(picker.window.findChild<QToolButton *>(u"time-picker-"_qs + step), Qt::LeftButton);
                continue;
            }
            QLineEdit *field = step.startsWith(u'H') ? hours : minutes;
            const QString rest = step.mid(1);
            if (rest == u"+"_qs || rest == u"-"_qs) {
                QTest::keyClick(field, rest == u"+"_qs ? Qt::Key_Up : Qt::Key_Down);
                continue;
            }
            // Typing two digits into the hours has already moved the focus here. It is set by hand
            // only in rows that reach the minutes some other way.
            if (field == minutes && step.startsWith(u'M') && !minutes->hasFocus())
                minutes->setFocus(Qt::TabFocusReason);
            // Replaces what the field holds, as the two digits already there would otherwise be in
            // the way.
            field->selectAll();
            QTest::keyClicks(field, rest);
            if (field == hours && rest.size() == 2)
                QCOMPARE(QApplication::focusWidget(), minutes); // two digits go on
        }
        // After Escape the answer is already set and the dialog is gone, so there is nothing left
        // to confirm.
        if (!picker.answer)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(picker.answer.has_value());
        QCOMPARE(*picker.answer, expected.isValid() ? std::optional<QTime>(expected) : std::nullopt);
    }

    // A staged build waits for the screen's first frame (a child's paint counts), then three
    // turns (what the frame queued, its layout and repaint), then runs a step, each next step
    // two turns after the one before (its layout, its repaint); steps added by steps come last.
    // It tells done once. finish() runs what is left at once, and nothing runs twice.
    void stagedBuildSpacesItsStepsAfterTheFirstFrame_data()
    {
        QTest::addColumn<bool>("finishEarly");
        QTest::newRow("turn by turn") << false;
        QTest::newRow("finished before the frame") << true;
    }
    // Counts turns by hand instead of running the event loop, so the moment at which each step
    // runs is exact and does not depend on the machine's speed.
    void stagedBuildSpacesItsStepsAfterTheFirstFrame()
    {
        QFETCH(bool, finishEarly);
        QWidget screen;
        auto *child = new QWidget(&screen);
        auto *build = new StagedBuild(&screen);
        QSignalSpy done(build, &StagedBuild::done);
        int turns = 0;
        // The steps write down their name and the current turn, which gives both their order and
        // their spacing.
        QList<QPair<QString, int>> ran; // the step, the turn it ran on
        build->add([&] { ran.append({ u"a"_qs, turns }); });
        build->add([&] {
            ran.append({ u"b"_qs, turns });
            // Added while b is running, when d is already in the queue, so c has to come after d.
            build->add([&] { ran.append({ u"c"_qs, turns }); });
        });
        build->add([&] { ran.append({ u"d"_qs, turns }); });
        // Delivers only what was posted to the build itself. The screen is never shown, so no real
        // paint can start the steps behind the test's back.
        const auto turn = [&] {
            ++turns;
            QCoreApplication::sendPostedEvents(build);
        };
        // A turn without a paint must run nothing, however long the steps have been waiting.
        turn();
        QVERIFY(ran.isEmpty());
        if (finishEarly) {
            // Runs all four within this call, still on turn 1. The step added by b runs as well,
            // and last.
            build->finish();
            QCOMPARE(ran,
                (QList<QPair<QString, int>> {
                    { u"a"_qs, 1 }, { u"b"_qs, 1 }, { u"d"_qs, 1 }, { u"c"_qs, 1 } }));
            QVERIFY(build->isDone());
        }

        // Counting starts again from the paint, which is sent by hand to the child to stand for
        // the first frame.
        turns = 0;
        QPaintEvent paint(QRect(0, 0, 1, 1));
        QCoreApplication::sendEvent(child, &paint);
        // The last step is due on turn 13. The three further turns would show a step that ran
        // again or a second done.
        for (int i = 0; i < 16; ++i)
            turn();
        if (!finishEarly) {
            // Three turns pass after the frame, so a runs on the fourth. Two turns then pass
            // before each further step, which puts them three apart: 4, 7, 10 and 13.
            QCOMPARE(ran,
                (QList<QPair<QString, int>> {
                    { u"a"_qs, 4 }, { u"b"_qs, 7 }, { u"d"_qs, 10 }, { u"c"_qs, 13 } }));
        }
        // Holds for both rows: after an early finish the paint and the sixteen turns must not run
        // anything a second time.
        QCOMPARE(ran.size(), 4);
        QCOMPARE(done.size(), 1);
    }

    // Paced columns make nothing at once, then their items over the next turns of the event
    // loop as far as the view and the distance ahead, each column its own; scrolled to the
    // end they make more, and new content starts over.
    void pacedColumnsFillTheirViewsOverTurns()
    {
        // Three columns of a thousand items each stand side by side, so building everything, or
        // one column driving another, would show clearly in the counts.
        QWidget window;
        auto *row = new QHBoxLayout(&window);
        QList<LazyColumn *> columns;
        for (int i = 0; i < 3; ++i) {
            auto *column = new LazyColumn(&window);
            // Set before the content, so that the very first fill is already spread over turns.
            column->setPaced(true);
            column->setContent(nullptr, 1000, [](int index) {
                auto *item = new QLabel(QString::number(index));
                item->setFixedHeight(40);
                return item;
            });
            // Nothing may be built inside setContent itself; that is what keeps the first frame
            // quick.
            QCOMPARE(column->builtCount(), 0);
            row->addWidget(column);
            columns.append(column);
        }
        window.resize(600, 400);
        window.show();
        for (LazyColumn *column : columns) {
            // A column has enough once its content reaches the height of the view plus the
            // distance made ahead.
            QVERIFY(waitUntil([column] {
                return column->widget()->sizeHint().height()
                    >= column->viewport()->height() + LazyColumn::aheadDistance;
            }));
        }
        // Gives the columns further turns after they have enough, so one that does not stop by
        // itself would go past the limit checked next.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        // 40 px items, 12 px apart: about twenty make the view and the distance ahead.
        for (LazyColumn *column : columns)
            QVERIFY2(column->builtCount() < 30, qPrintable(QString::number(column->builtCount())));

        LazyColumn *first = columns.first();
        // Both counts are taken before scrolling: the first must grow, while the last column's
        // must stay the same.
        const int before = first->builtCount();
        const int others = columns.last()->builtCount();
        // The maximum covers just the items made so far, so going there brings the end of the
        // built part into view and asks for more.
        first->verticalScrollBar()->setValue(first->verticalScrollBar()->maximum());
        QVERIFY(waitUntil([first, before] { return first->builtCount() > before; }));
        QCOMPARE(columns.last()->builtCount(), others);

        // New content drops the count to 0 at once, and both of its items are then made over later
        // turns. With fewer items than the view could hold, the filling ends at the item count.
        first->setContent(nullptr, 2, [](int index) { return new QLabel(QString::number(index)); });
        QCOMPARE(first->builtCount(), 0);
        QVERIFY(waitUntil([first] { return first->builtCount() == 2; }));
    }
};

LAPIDOR_TEST_MAIN(TestKitComponents)
} // namespace tst_kit_components
#include "tst_kit_components.moc"
