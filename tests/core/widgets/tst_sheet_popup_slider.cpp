/*
 * Drives a bottom sheet, a suggestion popup and a range slider with synthetic keys and mouse
 * events, checking focus, geometry and signals in a live window. A fresh theme and window are
 * built before a test row runs and torn down after it, so rows share no widgets. Sheets are opened
 * on behalf of a button that holds focus first, because closing one has to hand focus back there.
 * State that changes within the call is compared directly, while deletion and layout, which need
 * the event loop, are polled with the QTRY macros.
 */
#include "core/theme/app_theme.h"
#include "core/theme/kit_style.h"
#include "core/theme/theme_controller.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/overlay_layer.h"
#include "core/widgets/range_slider.h"
#include "core/widgets/suggestion_popup.h"
#include "support/widget_helpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;

namespace tst_sheet_popup_slider {

namespace {

// Creates the fields and then the button, so Tab visits them in that order: field0, field1 and on
// to apply. Tests look the children up by these object names. The form is returned without a
// parent, so the caller must give it an owner, as the tests do by passing it to setContent().
QWidget *sheetForm(int rows = 2)
{
    auto *form = new QWidget;
    auto *layout = new QVBoxLayout(form);
    for (int i = 0; i < rows; ++i) {
        auto *field = new QLineEdit(form);
        field->setObjectName(QStringLiteral("field%1").arg(i));
        layout->addWidget(field);
    }
    auto *apply = new QPushButton(QStringLiteral("Применить"), form);
    apply->setObjectName(QStringLiteral("apply"));
    layout->addWidget(apply);
    return form;
}

// The closing numbers run 1 to 3, while the chosen signal is expected to carry a row index counted
// from 0, so picking the second entry reports 1 and not its 2.
QList<Suggestion> stones()
{
    return {
        { QStringLiteral("diamond"), QStringLiteral("Габбро-диабаз"), QStringLiteral("Камень"), 1 },
        { QStringLiteral("category"), QStringLiteral("Гранит"), QStringLiteral("Материал"), 2 },
        { QStringLiteral("tag"), QStringLiteral("ПМ-104"), QStringLiteral("Артикул"), 3 },
    };
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the table of rows for
// the test of the same name. Since the Q_OBJECT class is declared in a .cpp, its .moc file has to
// be included after it.
class TestSheetPopupSlider : public QObject
{
    Q_OBJECT

    std::unique_ptr<ThemeController> m_theme;
    // Declared after the theme, so even implicit destruction takes the window down before the
    // theme.
    std::unique_ptr<QWidget> m_window;
    // Owned by m_window through Qt parenting, like the button below; both pointers dangle once the
    // window is reset, until init() assigns them again.
    QLineEdit *m_field = nullptr;
    QPushButton *m_opener = nullptr;

    // Focus is application-wide, and the result is null when no widget has it, so callers depend
    // on init() having activated the window.
    QWidget *focused() const { return QApplication::focusWidget(); }

private Q_SLOTS:
    // Runs before each test and each data row. If the activation check fails, Qt Test does not run
    // the test that follows.
    void init()
    {
        m_theme = std::make_unique<ThemeController>(ThemeMode::Light);
        m_window = std::make_unique<QWidget>();
        m_window->resize(1000, 700);
        auto *layout = new QVBoxLayout(m_window.get());
        m_field = new QLineEdit(m_window.get());
        layout->addWidget(m_field);
        m_opener = new QPushButton(QStringLiteral("Фильтры"), m_window.get());
        layout->addWidget(m_opener);
        layout->addStretch();
        m_window->show();
        // Keyboard focus follows the active window, so without this and the wait below the focus
        // comparisons would have nothing to compare.
        QApplication::setActiveWindow(m_window.get());
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        // The sheets are expected to give focus back to this button, so it must hold focus before
        // one opens.
        m_opener->setFocus(Qt::MouseFocusReason);
    }

    // Releases the window first, so its widgets are destroyed while the theme still exists. A test
    // may have reset the window already, in which case the first reset does nothing.
    void cleanup()
    {
        m_window.reset();
        m_theme.reset();
    }

    void sheetTrapsFocusAndEscapeReturnsIt()
    {
        // QPointer turns null when the sheet is destroyed, which lets the test observe a deletion
        // it does not perform itself.
        QPointer<BottomSheet> sheet = new BottomSheet(m_opener);
        sheet->setTitle(QStringLiteral("Сортировка"));
        sheet->setContent(sheetForm());
        QSignalSpy finished(sheet.data(), &BottomSheet::finished);
        sheet->open();
        auto *first = sheet->findChild<QLineEdit *>(QStringLiteral("field0"));
        auto *second = sheet->findChild<QLineEdit *>(QStringLiteral("field1"));
        auto *apply = sheet->findChild<QPushButton *>(QStringLiteral("apply"));
        QCOMPARE(focused(), first);

        // Starting from field0, three Tabs go to field1, apply and back to field0, which shows
        // that focus wraps inside the sheet. Backtab then wraps the other way, from field0 to
        // apply.
        for (QWidget *expected : QList<QWidget *> { second, apply, first }) {
            QTest::keyClick(focused(), Qt::Key_Tab);
            QCOMPARE(focused(), expected);
        }
        QTest::keyClick(focused(), Qt::Key_Backtab);
        QCOMPARE(focused(), apply);
        m_field->setFocus(Qt::OtherFocusReason); // the page beneath cannot take it
        QVERIFY(sheet->isAncestorOf(focused()));

        // At the bottom, across a narrow enough window.
        const QRect box = sheet->geometry();
        QCOMPARE(box.bottom(), m_window->rect().bottom());
        // The window is 1000 wide, so a sheet of 640 spans x from 180 to 819. Its centre and the
        // window's both come out as 499 in QRect's integer arithmetic.
        QCOMPARE(box.width(), 640);
        QCOMPARE(box.center().x(), m_window->rect().center().x());

        QTest::keyClick(focused(), Qt::Key_Escape);
        // The signal and the return of focus must have happened by the time the key click returns;
        // the deletion below may wait for the event loop.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(focused(), m_opener);
        QTRY_VERIFY(!sheet);
        QVERIFY(!OverlayLayer::of(m_opener)->isVisible());
    }

    void sheetClosesOnTheScrimAndStaysWithinTheWindow()
    {
        // Narrower than the 640 a sheet takes in a wide window, so here it should fill the full
        // 480.
        m_window->resize(480, 400);
        QPointer<BottomSheet> sheet = new BottomSheet(m_opener);
        sheet->setContent(sheetForm(30)); // taller than the window
        sheet->open();
        QCOMPARE(sheet->width(), 480);
        // Content of 30 rows pushes the height to its limit of nine tenths of the window: 400 *
        // 0.9 = 360, with one pixel allowed either way for rounding.
        QVERIFY(sheet->height() <= 400 * 0.9 + 1);
        QVERIFY(sheet->height() >= 400 * 0.9 - 1);
        // A click inside it does nothing; one on the scrim closes it.
        QTest::mouseClick(sheet.data(), Qt::LeftButton, {}, QPoint(10, sheet->height() - 5));
        QVERIFY(sheet && sheet->isOpen());
        OverlayLayer *layer = OverlayLayer::of(m_opener);
        // The sheet is about 360 high at the bottom of a 400 high window, so it starts near y = 40
        // and a click at y = 5 lands above it on the layer.
        QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(10, 5));
        QTRY_VERIFY(!sheet);
        QCOMPARE(focused(), m_opener);
    }

    // Options taller than a 1280x720 window: each is reached by Tab and shown whole within it.
    void tallSheetBringsEachOptionIntoTheWindow()
    {
        m_window->resize(1280, 720);
        // The layer takes on the window's new size through events, so the sheet is opened after
        // the two agree.
        QTRY_COMPARE(OverlayLayer::of(m_opener)->size(), QSize(1280, 720));
        QPointer<BottomSheet> sheet = new BottomSheet(m_opener);
        sheet->setTitle(QStringLiteral("ORD-1039"));
        sheet->setContent(sheetForm(20));
        sheet->open();
        QCoreApplication::processEvents();
        QVERIFY(m_window->rect().contains(sheet->geometry()));
        auto *apply = sheet->findChild<QPushButton *>(QStringLiteral("apply"));
        // Both conditions are needed: the mapped rectangle shows where the widget lies in the
        // window, and the visible region shows that no ancestor clips it. A widget scrolled partly
        // out of a viewport could pass the first and fail the second.
        const auto inWindow = [&](QWidget *widget) {
            const QRect shown(widget->mapTo(m_window.get(), QPoint()), widget->size());
            return m_window->rect().contains(shown)
                && widget->visibleRegion().boundingRect() == widget->rect();
        };
        // The button must start out of view, or the loop below would prove nothing about bringing
        // it in.
        QVERIFY(!inWindow(apply));
        // The check follows the key press, so apply itself is tested on the last pass before the
        // loop ends.
        while (focused() != apply) {
            QTest::keyClick(focused(), Qt::Key_Tab);
            QVERIFY2(inWindow(focused()), qPrintable(focused()->objectName()));
        }
        sheet->close();
        QTRY_VERIFY(!sheet);
    }

    // A body given a fixed height keeps it, though a wrapping label inside asks for less.
    void sheetKeepsTheFixedHeightOfItsContent()
    {
        auto *body = new QWidget;
        auto *layout = new QVBoxLayout(body);
        // Needs no parent here, since adding it to the layout makes it a child of body.
        auto *note = new QLabel(QStringLiteral("Показаны первые 1500 позиций. Уточните поиск."));
        note->setWordWrap(true);
        layout->addWidget(note);
        layout->addStretch();
        // 450 stays under the limit for the 700 high window, 700 * 0.9 = 630, so the cap gives no
        // reason to shrink it.
        body->setFixedHeight(450);
        QPointer<BottomSheet> sheet = new BottomSheet(m_opener);
        sheet->setContent(body);
        sheet->open();
        // A lower bound and not an equality, because the sheet's height may include more than its
        // content.
        QVERIFY(sheet->height() >= 450);
        QVERIFY(sheet->height() <= 700 * 0.9 + 1);
        sheet->close();
        QTRY_VERIFY(!sheet);
    }

    // Escape, the scrim and a drag of the handle ask the guard first; the owner's close does
    // not. A sheet that cannot be dragged has no handle and a drag leaves it open.
    void sheetCloseGuardHoldsTheUsersCloses_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<bool>("draggable");
        QTest::addColumn<bool>("closes");
        // Gives six rows, each way once refused and once allowed, where the guard's answer alone
        // decides the outcome.
        for (const QString &way : { u"escape"_qs, u"scrim"_qs, u"drag"_qs }) {
            QTest::addRow("%s refused", qPrintable(way)) << way << false << true << false;
            QTest::addRow("%s allowed", qPrintable(way)) << way << true << true << true;
        }
        // The guard would allow this close, so the sheet staying open shows that the drag itself
        // is ignored. The next row shows that Escape still works on such a sheet.
        QTest::newRow("drag, not draggable") << u"drag"_qs << true << false << false;
        QTest::newRow("escape, not draggable") << u"escape"_qs << true << false << true;
    }

    void sheetCloseGuardHoldsTheUsersCloses()
    {
        QFETCH(QString, way);
        QFETCH(bool, allowed);
        QFETCH(bool, draggable);
        QFETCH(bool, closes);
        QPointer<BottomSheet> sheet = new BottomSheet(m_opener);
        sheet->setContent(sheetForm());
        int asked = 0;
        // Captures the counter by reference, so the sheet must not outlive this function; both
        // normal endings wait for its deletion.
        sheet->setCloseGuard([&asked, allowed] {
            ++asked;
            return allowed;
        });
        sheet->setDraggable(draggable);
        sheet->open();
        // The handle is looked up and dereferenced in both cases, so an undraggable sheet must
        // still have the child, merely hidden.
        QCOMPARE(sheet->findChild<QWidget *>(u"sheet-handle"_qs)->isVisible(), draggable);
        const int height = sheet->height();
        if (way == u"escape"_qs) {
            QTest::keyClick(focused(), Qt::Key_Escape);
        } else if (way == u"scrim"_qs) {
            QTest::mouseClick(OverlayLayer::of(m_opener), Qt::LeftButton, {}, QPoint(10, 5));
        } else {
            // Presses 10 pixels below the top edge at mid-width and pulls 200 pixels down.
            const QPoint top(sheet->width() / 2, 10);
            QTest::mousePress(sheet.data(), Qt::LeftButton, {}, top);
            QTest::mouseMove(sheet.data(), top + QPoint(0, 200));
            QTest::mouseRelease(sheet.data(), Qt::LeftButton, {}, top + QPoint(0, 200));
        }
        // The guard is asked exactly once per attempt, except for a drag on an undraggable sheet,
        // which must not reach it.
        QCOMPARE(asked, way == u"drag"_qs && !draggable ? 0 : 1);
        if (closes) {
            QTRY_VERIFY(!sheet);
            return;
        }
        QVERIFY(sheet && sheet->isOpen());
        QCOMPARE(sheet->height(), height); // a held-back drag springs back
        QCOMPARE(sheet->geometry().bottom(), m_window->rect().bottom());
        sheet->close(); // the owner's close is not asked about
        // The same count as before close(), which is what proves the guard was bypassed.
        QCOMPARE(asked, way == u"drag"_qs && !draggable ? 0 : 1);
        QTRY_VERIFY(!sheet);
    }

    // A window closed with a sheet and a dialog still open takes them down with it cleanly,
    // and an awaiting caller still hears the end.
    void windowClosesWithOpenSheetAndDialog()
    {
        auto *sheet = new BottomSheet(m_opener);
        sheet->setContent(sheetForm());
        QSignalSpy sheetFinished(sheet, &BottomSheet::finished);
        sheet->open();
        auto *dialog = new InWindowDialog(m_opener);
        dialog->setTitle(QStringLiteral("Удалить?"));
        QSignalSpy dialogFinished(dialog, &InWindowDialog::finished);
        dialog->open();
        // Destroys the window with both overlays open. The counts are read straight afterwards
        // with no event loop in between, so finished has to be emitted during the destruction
        // itself. The spies keep their records after the senders are gone; the sheet and dialog
        // pointers must not be used again.
        m_window.reset();
        QCOMPARE(sheetFinished.count(), 1);
        QCOMPARE(dialogFinished.count(), 1);
    }

    void popupKeysChooseWhileTheFieldKeepsFocus_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("chosen"); // -1: none
        QTest::addColumn<bool>("shownAfter");
        QTest::newRow("down, enter") << QList<int> { Qt::Key_Down, Qt::Key_Return } << 0 << false;
        // From no selection the Downs go to rows 0, 1 and 2, and the fourth stays on 2 instead of
        // wrapping to the top. Key_Enter, the keypad key, must choose just as Key_Return does.
        QTest::newRow("down thrice stops at the last") << QList<int> { Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Enter } << 2 << false;
        // Moves through rows 0, 1 and back to 0.
        QTest::newRow("down, down, up") << QList<int> { Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Return } << 0 << false;
        QTest::newRow("enter without a row is the field's") << QList<int> { Qt::Key_Return } << -1 << true;
        // Row 0 is highlighted when Escape hides the list, and the Return that follows must not
        // choose it.
        QTest::newRow("escape hides") << QList<int> { Qt::Key_Down, Qt::Key_Escape, Qt::Key_Return } << -1 << false;
    }

    void popupKeysChooseWhileTheFieldKeepsFocus()
    {
        QFETCH(QList<int>, keys);
        QFETCH(int, chosen);
        QFETCH(bool, shownAfter);
        // Lives on the stack though it is shown inside m_window. It is destroyed when the test
        // returns, before cleanup() deletes the window, so Qt's parent ownership never tries to
        // delete it.
        SuggestionPopup popup;
        popup.setItems(stones());
        QSignalSpy picks(&popup, &SuggestionPopup::chosen);
        QSignalSpy fieldEnter(m_field, &QLineEdit::returnPressed);
        m_field->setFocus(Qt::MouseFocusReason);
        popup.showBelow(m_field);
        QVERIFY(popup.isShown());
        QVERIFY(popup.isVisible());
        QCOMPARE(popup.window(), m_window.get()); // inside the window, not one of its own
        // QRect::bottom() is the last row of pixels inside the field, so + 1 gives the first row
        // beneath it and 4 is the gap.
        QCOMPARE(popup.geometry().top(), m_field->geometry().bottom() + 1 + 4);
        QCOMPARE(popup.width(), m_field->width());
        for (const int key : keys) {
            // Keys are sent to the field, not the popup, so the popup has to act on them without
            // taking focus.
            QTest::keyClick(m_field, Qt::Key(key));
            QCOMPARE(focused(), m_field);
        }
        QCOMPARE(picks.count(), chosen < 0 ? 0 : 1);
        if (chosen >= 0)
            QCOMPARE(picks.first().first().toInt(), chosen);
        QCOMPARE(popup.isShown(), shownAfter);
        // Checked for the lone Return row: with no row highlighted, the key must pass through the
        // popup and trigger the field's own returnPressed.
        if (chosen < 0 && keys.last() == Qt::Key_Return && keys.size() == 1)
            QCOMPARE(fieldEnter.count(), 1);
    }

    void popupClickChoosesAndFollowsTheField()
    {
        SuggestionPopup popup;
        popup.setItems(stones());
        QSignalSpy picks(&popup, &SuggestionPopup::chosen);
        m_field->setFocus(Qt::MouseFocusReason);
        popup.showBelow(m_field);
        m_field->setFixedWidth(300);
        // The new width arrives through a layout pass, and the open popup must follow without
        // another showBelow().
        QTRY_COMPARE(popup.width(), 300);
        // y = 4 + 48 + 24 = 76: past the 4 pixel inset and one row of 48, then halfway down the
        // next.
        QTest::mouseClick(&popup, Qt::LeftButton, {}, QPoint(40, 4 + 48 + 24)); // the second row
        QCOMPARE(picks.count(), 1);
        QCOMPARE(picks.first().first().toInt(), 1);
        QCOMPARE(focused(), m_field);
        QVERIFY(!popup.isVisible());

        // Leaving the field hides it.
        popup.showBelow(m_field);
        QVERIFY(popup.isVisible());
        // Moves focus within the same window, so the popup must react to the field losing focus
        // and not to the window being deactivated.
        m_opener->setFocus(Qt::TabFocusReason);
        QVERIFY(!popup.isShown());
    }

    void popupInsideASheetIsOverIt()
    {
        auto *sheet = new BottomSheet(m_opener);
        sheet->setContent(sheetForm());
        sheet->open();
        auto *field = sheet->findChild<QLineEdit *>(QStringLiteral("field0"));
        SuggestionPopup popup;
        popup.setItems(stones());
        popup.showBelow(field);
        // The popup is hosted by the window's overlay layer and not by the sheet, even though its
        // field is inside the sheet.
        QCOMPARE(popup.parentWidget(), OverlayLayer::of(m_opener));
        // Escape hides the list and leaves the sheet open.
        QTest::keyClick(field, Qt::Key_Escape);
        // One Escape closes one level: the popup uses the key, so it does not also close the
        // sheet.
        QVERIFY(!popup.isShown());
        QVERIFY(sheet->isOpen());
        sheet->close();
    }

    void sliderKeysMoveAndThumbsNeverCross_data()
    {
        QTest::addColumn<bool>("high"); // which thumb has focus
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("highValue");
        // 0..1000 in 10 divisions, starting at 200..800.
        QTest::newRow("low right") << false << QList<int> { Qt::Key_Right } << 300 << 800;
        // One division is 1000 / 10 = 100, so the two keys take the low thumb from 200 to 100 and
        // then to 0.
        QTest::newRow("low left, down") << false << QList<int> { Qt::Key_Left, Qt::Key_Down } << 0 << 800;
        // End aims at the top of the range, but the high thumb at 800 is the limit, so the thumbs
        // may meet but not pass.
        QTest::newRow("low end stops at high") << false << QList<int> { Qt::Key_End } << 800 << 800;
        QTest::newRow("low up past high") << false << QList<int> { Qt::Key_End, Qt::Key_Up, Qt::Key_PageUp } << 800 << 800;
        QTest::newRow("high home stops at low") << true << QList<int> { Qt::Key_Home, Qt::Key_Left } << 200 << 200;
        // Three presses from 800 reach 1000 and must not go beyond it; the low value is untouched.
        QTest::newRow("high page up to the end") << true << QList<int> { Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_PageUp } << 200 << 1000;
        QTest::newRow("high page down") << true << QList<int> { Qt::Key_PageDown } << 200 << 700;
    }

    void sliderKeysMoveAndThumbsNeverCross()
    {
        QFETCH(bool, high);
        QFETCH(QList<int>, keys);
        QFETCH(int, low);
        QFETCH(int, highValue);
        auto *slider = new RangeSlider(m_window.get());
        m_window->layout()->addWidget(slider);
        slider->setRange(0, 1000);
        slider->setSteps(10);
        // Set after the range and the steps, since values are clamped and snapped against them.
        slider->setValues(200, 800);
        // Attached after the setup, so what it records comes from the key presses and not from the
        // initial values.
        QSignalSpy changes(slider, &RangeSlider::valuesChanged);
        slider->show();
        // Tab goes to the low thumb, then to the high one.
        m_opener->setFocus(Qt::TabFocusReason);
        // The slider was created after the button, so its thumbs come next in the window's tab
        // order.
        QTest::keyClick(m_opener, Qt::Key_Tab);
        QCOMPARE(focused(), slider->lowThumb());
        QCOMPARE(KitStyle::focusRingTarget(), slider->lowThumb());
        if (high) {
            QTest::keyClick(focused(), Qt::Key_Tab);
            QCOMPARE(focused(), slider->highThumb());
        }
        for (const int key : keys) {
            QTest::keyClick(focused(), Qt::Key(key));
            // Checked after each key, so a crossing that a later key would undo is still caught.
            QVERIFY(slider->low() <= slider->high());
        }
        QCOMPARE(slider->low(), low);
        QCOMPARE(slider->high(), highValue);
        QVERIFY(!changes.isEmpty());
        // The last signal must carry both final values, including the thumb that did not move.
        QCOMPARE(changes.last().at(0).toInt(), low);
        QCOMPARE(changes.last().at(1).toInt(), highValue);
    }

    void sliderSnapsToStepsAndDragsTheNearerThumb()
    {
        auto *slider = new RangeSlider(m_window.get());
        m_window->layout()->addWidget(slider);
        slider->setRange(0, 95);
        // 95 is not a multiple of 10, so the last division is a short one from 90 to 95. That
        // makes nine full divisions and one of 5, the 10 expected from stepCount().
        slider->setStepSize(10); // 0, 10, ... 90, 95
        // 13 snaps to the nearest stop, 10, and 200 is clamped to the end of the range, 95.
        slider->setValues(13, 200);
        QCOMPARE(slider->low(), 10);
        QCOMPARE(slider->high(), 95);
        QCOMPARE(slider->stepCount(), 10);
        slider->setValues(60, 40); // high under low is taken as low
        QCOMPARE(slider->low(), 60);
        QCOMPARE(slider->high(), 60);
        slider->setValues(0, 95);
        slider->show();
        // The mouse positions below are fractions of the width, so the layout must have sized the
        // slider first.
        QTRY_VERIFY(slider->width() > 100);

        // A press near the right end takes the high thumb; a drag left of the low one stops there.
        const int y = slider->height() / 2;
        // Three quarters along is nearer the high thumb at 95 than the low one at 0. The press
        // alone must focus that thumb and move it below 95, before any drag.
        QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() * 3 / 4, y));
        QCOMPARE(focused(), slider->highThumb());
        QVERIFY(slider->high() < 95);
        // Halfway along a range of 95 is about 47.5, which snaps to 50. The low thumb must stay at
        // 0 throughout.
        QTest::mouseMove(slider, QPoint(slider->width() / 2, y));
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, y));
        QCOMPARE(slider->high(), 50);
        QCOMPARE(slider->low(), 0);
        QCOMPARE(slider->lowThumb()->accessibleName(), QStringLiteral("Нижняя граница"));
        // The description has to follow the drag, so assistive tools read out the current value.
        QCOMPARE(slider->highThumb()->accessibleDescription(), QStringLiteral("50"));
    }
};

LAPIDOR_TEST_MAIN(TestSheetPopupSlider)
} // namespace tst_sheet_popup_slider
#include "tst_sheet_popup_slider.moc"
