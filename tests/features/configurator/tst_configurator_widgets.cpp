/*
 * Drives the configurator's small widgets with simulated mouse and key events, then checks their
 * signals, labels and painted pixels. Widgets are placed into a window built afresh for the test
 * at hand, and the ones that wait before committing take a fake clock, so a pause of 250 ms is a
 * call to advance() and not real time. The cubes get their textures decoded in real time, so those
 * tests poll while the event loop runs. Functions ending in _data fill a table whose rows Qt Test
 * hands one by one to the function of the same name.
 */
#include "core/async/debouncer.h"
#include "core/theme/theme_controller.h"
#include "core/utils/app_assets.h"
#include "core/widgets/chip.h"
#include "core/widgets/themed_label.h"
#include "features/configurator/presentation/widgets/big_section.h"
#include "features/configurator/presentation/widgets/chips_row.h"
#include "features/configurator/presentation/widgets/dim_slider.h"
#include "features/configurator/presentation/widgets/granite_cube.h"
#include "features/configurator/presentation/widgets/nudge_row.h"
#include "features/configurator/presentation/widgets/price_field.h"
#include "support/fake_clock.h"
#include "support/widget_helpers.h"

#include <QCheckBox>
#include <QDir>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <cmath>

using namespace lapidor;
using namespace lapidor::test;
using namespace std::chrono_literals;

namespace tst_configurator_widgets {

namespace {

// Builds the style option by hand from the slider's public state, because QSlider::initStyleOption
// is protected, and asks the style for the handle's rectangle in widget coordinates. A press has
// to land on the handle to start a drag; elsewhere on the groove it would page or jump, as the
// style decides.
QPoint sliderHandleCentre(QSlider *slider)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    // initFrom copies just the general widget state, such as the rectangle and palette. Without
    // the range and position set here the handle would be computed for the option's defaults.
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    return slider->style()
        ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
        .center();
}

// Where on the groove the slider takes this position.
int sliderX(QSlider *slider, int position)
{
    // The handle's left edge travels over the width less one handle, so half a handle is added to
    // reach its centre. With a handle of 20 px on a width of 420, position 80 of 0 to 160 lies at
    // 10 + 200 = 210.
    const int handle = slider->style()->pixelMetric(QStyle::PM_SliderLength, nullptr, slider);
    return handle / 2
        + QStyle::sliderPositionFromValue(
            slider->minimum(), slider->maximum(), position, slider->width() - handle);
}

// Reduces the spy's records to the first argument of each emission, in order, so one comparison
// checks both the values and their number.
QList<double> committedValues(const QSignalSpy &spy)
{
    QList<double> values;
    for (const QList<QVariant> &call : spy)
        values << call.at(0).toDouble();
    return values;
}

// The mean colour of a square of the picture.
QColor meanColour(const QImage &image, const QRect &area)
{
    // QRect's bottom() and right() are the last row and column inside the area, hence <= in both
    // loops. The area must not be empty, since n divides the sums, and must lie inside the
    // picture.
    double r = 0, g = 0, b = 0;
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            r += c.red();
            g += c.green();
            b += c.blue();
            ++n;
        }
    // Rounded to the nearest and not cut off: a mean of 137.6 gives 138.
    return QColor(int(std::lround(r / n)), int(std::lround(g / n)), int(std::lround(b / n)));
}

// The largest difference in one channel, not a sum: #383838 against #3a3038 differs by 2, 8 and 0,
// so the distance is 8. A limit on it therefore bounds red, green and blue separately.
int colourDistance(const QColor &a, const QColor &b)
{
    return std::max({ std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
        std::abs(a.blue() - b.blue()) });
}

// Holds C strings and no QString, which lets the table below be constexpr; they are converted
// where they are used.
struct GraniteSample
{
    const char *id;
    const char *colour;
};

// The kinds' ids and base colours: every texture shipped is named by an id and averages out at
// its colour.
constexpr GraniteSample graniteSamples[] = {
    { "gabbro", "#383838" }, { "labrador", "#2f2f2f" }, { "pokost", "#c4c3c5" },
    { "kuru", "#adb0ae" }, { "mansur", "#c9c6b4" }, { "silver_perl", "#757774" },
    { "blue_perl", "#606976" }, { "baltic_green", "#434b3f" }, { "maslav", "#4e5642" },
    { "baltic_brown", "#76634f" }, { "aurora", "#5a4d47" }, { "vasiliev", "#5d5346" },
    { "eliz", "#574943" }, { "mezhrich", "#a3846a" }, { "kapust", "#744d3f" },
    { "tokov", "#957267" }, { "leznik", "#80493e" }, { "baltic_red", "#885b4d" },
    { "amfibolit", "#737071" },
};

// The path is relative. The texture test joins it to appDataDir() itself, while GraniteCube is
// given it as it is.
QString graniteAsset(const char *id)
{
    return u"assets/web3d/tex/granite/"_qs + QString::fromLatin1(id) + u".jpg"_qs;
}

} // namespace

// The theme lives for the whole run, while the clock and the window are renewed for each test
// function and data row, so neither elapsed time nor leftover widgets carry over.
class TestConfiguratorWidgets : public QObject
{
    Q_OBJECT

    std::unique_ptr<ThemeController> m_theme;
    // Shared with the widgets under test, so one advance() here reaches their pending waits.
    std::shared_ptr<FakeClock> m_clock;
    // Parent of the widgets that place() adds; resetting it deletes those a test has not deleted
    // itself.
    std::unique_ptr<QWidget> m_window;

    // The layout makes the widget a child of the window. The window is already visible, so show()
    // is called explicitly, and activate() lays out at once: sizes and positions are final when a
    // test computes mouse points from them.
    template <class W>
    W *place(W *widget)
    {
        m_window->layout()->addWidget(widget);
        widget->show();
        m_window->layout()->activate();
        return widget;
    }

private Q_SLOTS:
    void initTestCase() { m_theme = std::make_unique<ThemeController>(ThemeMode::Light); }
    void cleanupTestCase() { m_theme.reset(); }

    // A failed check here makes Qt Test skip the test function, so the tests can rely on an
    // exposed window.
    void init()
    {
        m_clock = std::make_shared<FakeClock>();
        m_window = std::make_unique<QWidget>();
        m_window->resize(640, 400);
        new QVBoxLayout(m_window.get());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup()
    {
        // Deletes the remaining widgets while m_clock still holds the clock their waits run on.
        m_window.reset();
        m_clock.reset();
    }

    // A drag hands a value on after each pause of 250 ms and the last one at once on release.
    void sliderDragSendsAfterStillnessAndOnRelease()
    {
        auto *dim = place(new DimSlider(u"Ширина"_qs, 40, 200, 60, m_clock));
        QSignalSpy committed(dim, &DimSlider::valueCommitted);
        QSlider *slider = dim->slider();
        // The slider counts steps from the minimum: 200 - 40 = 160, and position 70 stands for
        // 110.
        QCOMPARE(slider->maximum(), 160);
        const int y = slider->height() / 2;

        QTest::mousePress(slider, Qt::LeftButton, {}, sliderHandleCentre(slider));
        // A move restarts the wait: 300 ms pass in this loop, but no more than 100 ms of them
        // without a move, so nothing may be committed yet.
        for (const int position : { 30, 50, 70 }) {
            QTest::mouseMove(slider, QPoint(sliderX(slider, position), y));
            m_clock->advance(100ms);
        }
        const double paused = dim->shownValue();
        // Position 70 stands for 40 + 70 = 110; the tolerance of 3 leaves room for rounding
        // between pixels and positions.
        QVERIFY2(std::abs(paused - 110) <= 3, qPrintable(QString::number(paused)));
        QCOMPARE(paused, 40.0 + slider->value()); // the number follows the drag at once
        QVERIFY(committed.isEmpty());
        // The 100 ms since the last move and these 150 ms make up the 250 ms of stillness.
        m_clock->advance(150ms);
        QCOMPARE(committedValues(committed), QList<double>({ paused }));

        QTest::mouseMove(slider, QPoint(sliderX(slider, 80), y));
        // Short of 250 ms, so the new value is still pending and the release has to send it.
        m_clock->advance(100ms);
        const double released = dim->shownValue();
        QVERIFY(released > paused);
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(sliderX(slider, 80), y));
        QCOMPARE(committedValues(committed), QList<double>({ paused, released }));
        // The release also ended the wait; were it still running, the same value would go out a
        // second time here.
        m_clock->advance(1s);
        QCOMPARE(committed.size(), 2);
        QCOMPARE(requireChild<QLabel>(dim, u"dim-value"_qs)->text(),
            QString::number(qint64(released)));
    }

    // Keys step by one; the screen's rebuilds keep or drop the value not yet taken over.
    void sliderKeysAndRebuilds()
    {
        // Range 60 to 160 at 100, so the slider starts at position 40.
        auto *dim = place(new DimSlider(u"Высота"_qs, 60, 160, 100, m_clock));
        QSignalSpy committed(dim, &DimSlider::valueCommitted);
        dim->slider()->setFocus();
        // Presses 200 ms apart keep restarting the wait, so 101 and 102 are not sent on their own.
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(dim->slider(), Qt::Key_Right);
            m_clock->advance(200ms);
        }
        dim->setValue(100); // a rebuild with the same value while the wait runs
        QCOMPARE(dim->shownValue(), 103.0);
        // The last press was 200 ms ago, so this completes 250 ms. Had the rebuild restarted the
        // wait, nothing would go out yet; had it dropped the pending value, 103 would be lost.
        m_clock->advance(50ms);
        QCOMPARE(committedValues(committed), QList<double>({ 103 }));

        QTest::keyClick(dim->slider(), Qt::Key_Right);
        dim->setValue(120); // the screen moved the value meanwhile (a contour, a person count)
        QCOMPARE(dim->shownValue(), 120.0);
        // 120 lies 60 steps above the minimum of 60.
        QCOMPARE(dim->slider()->value(), 60);
        // The pending 104 was dropped by the move to 120, so this second adds no commit.
        m_clock->advance(1s);
        QCOMPARE(committed.size(), 1);

        QTest::keyClick(dim->slider(), Qt::Key_Left);
        delete dim; // closed before the wait ends: nothing goes out
        m_clock->advance(1s);
        // The spy outlives its sender and keeps its records, so the count can still be read after
        // the delete.
        QCOMPARE(committed.size(), 1);
    }

    // The label shows a rounded and clamped value, the slider's tooltip adds the unit, and the
    // object name joins the caption with both ends of the range to one decimal.
    void sliderShowsClampedWholeValuesAndKeysByRange_data()
    {
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("bubble");
        QTest::addColumn<QString>("key");
        // 62.5 is halfway and shows as 63: the half is rounded up.
        QTest::newRow("inside") << 40.0 << 200.0 << 62.5 << u"см"_qs << u"63"_qs << u"63 см"_qs
                                << u"Ширина|40.0|200.0"_qs;
        // A value outside the range shows as the nearer end: 230 as 200 here, -4 as 0 in the next
        // row.
        QTest::newRow("above") << 40.0 << 200.0 << 230.0 << u"см"_qs << u"200"_qs
                               << u"200 см"_qs << u"Ширина|40.0|200.0"_qs;
        QTest::newRow("below, chamfer") << 0.0 << 30.0 << -4.0 << u"мм"_qs << u"0"_qs
                                        << u"0 мм"_qs << u"Ширина|0.0|30.0"_qs;
        // The half in the minimum stays in the name as 100.5, while the value 300.5 shows as the
        // whole number 301.
        QTest::newRow("half range") << 100.5 << 600.0 << 300.5 << u"см"_qs << u"301"_qs
                                    << u"301 см"_qs << u"Ширина|100.5|600.0"_qs;
    }

    void sliderShowsClampedWholeValuesAndKeysByRange()
    {
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        QFETCH(double, value);
        QFETCH(QString, unit);
        QFETCH(QString, shown);
        QFETCH(QString, bubble);
        QFETCH(QString, key);
        auto *dim = place(new DimSlider(u"Ширина"_qs, minimum, maximum, value, m_clock, nullptr, unit));
        QCOMPARE(requireChild<QLabel>(dim, u"dim-value"_qs)->text(), shown);
        QCOMPARE(dim->slider()->toolTip(), bubble);
        QCOMPARE(dim->objectName(), key);
        QCOMPARE(dim->value(), value); // the screen's value is kept as it is
    }

    // Every edit goes out at once; the commit 250 ms after the last one, through the debounce
    // the fields share, or at once on Enter.
    void priceFieldsCommitAfterTypingOrOnEnter()
    {
        // Both fields get the same debounce, so typing in one restarts the wait of the other.
        auto debounce = PriceField::makeDebounce(m_clock);
        auto *granite = place(new PriceField(u"Гранит, BYN/м²"_qs, debounce));
        auto *border = place(new PriceField(u"Цветник, BYN/м.п."_qs, debounce));
        // Set before the spies are attached, so their counts start from zero whatever this call
        // emits.
        granite->setText(u"600"_qs);
        QSignalSpy graniteEdits(granite, &PriceField::edited);
        QSignalSpy graniteCommits(granite, &PriceField::committed);
        QSignalSpy borderCommits(border, &PriceField::committed);

        retypeText(granite->edit(), u"7,5"_qs);
        QCOMPARE(graniteEdits.size(), 3 + 1); // the deletion, then each character
        QCOMPARE(graniteEdits.last().at(0).toString(), u"7,5"_qs);
        m_clock->advance(200ms);
        typeText(border->edit(), u"1"_qs);
        // Now 400 ms after the granite field's last edit but 200 ms after the border's, and the
        // later edit is the one that counts.
        m_clock->advance(200ms);
        QVERIFY(graniteCommits.isEmpty() && borderCommits.isEmpty());
        m_clock->advance(50ms);
        QCOMPARE(graniteCommits.size() + borderCommits.size(), 1); // one pricing for both

        typeText(granite->edit(), u"0"_qs);
        QTest::keyClick(granite->edit(), Qt::Key_Return);
        // Still this field's first commit, so the one sent when the shared wait ended was the
        // border's, the field edited last.
        QCOMPARE(graniteCommits.size(), 1);
        m_clock->advance(1s);
        QCOMPARE(graniteCommits.size(), 1); // Enter took the wait's place

        typeText(border->edit(), u"2"_qs);
        delete border; // gone before its wait ends
        // The deleted field's edit must not come out of the shared debounce as a commit of the
        // remaining field.
        m_clock->advance(1s);
        QCOMPARE(graniteCommits.size(), 1);

        granite->setText(u"7,50"_qs); // the design's text: no edit goes out
        // Four edits from the retyping and one from the added 0; setText adds none.
        QCOMPARE(graniteEdits.size(), 5);
    }

    // The label and the invalid property are driven by setErrorText: a text turns both on, and
    // std::nullopt turns both off.
    void priceFieldShowsTheErrorItIsGiven()
    {
        // Takes the clock directly instead of a shared debounce, for a field on its own.
        auto *field = place(new PriceField(u"Установка, BYN"_qs, m_clock));
        auto *error = requireChild<QLabel>(field, u"price-error"_qs);
        QVERIFY(!error->isVisible());
        field->setErrorText(u"Некорректная сумма"_qs);
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), u"Некорректная сумма"_qs);
        QVERIFY(field->edit()->property("invalid").toBool());
        typeText(field->edit(), u"1"_qs); // typing alone does not clear it: the screen does
        QVERIFY(error->isVisible());
        field->setErrorText(std::nullopt);
        QVERIFY(!error->isVisible());
        // An unset property also reads as false, so clearing the error may either remove it or set
        // it to false.
        QVERIFY(!field->edit()->property("invalid").toBool());
    }

    void bigSectionShowsBodyAndTotalOnlyWhileOn_data()
    {
        QTest::addColumn<bool>("initiallyOn");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }

    // The state is set before the body and the total are, so setBody and setTotalText have to
    // honour a section that is already off.
    void bigSectionShowsBodyAndTotalOnlyWhileOn()
    {
        QFETCH(bool, initiallyOn);
        auto *section = place(new BigSection(u"Памятник"_qs));
        section->setOn(initiallyOn);
        auto *body = new QLabel(u"тело"_qs);
        section->setBody(body);
        section->setTotalText(u"1235 BYN"_qs);
        QSignalSpy toggled(section, &BigSection::toggled);
        // A failed comparison returns from the lambda alone; the test is recorded as failed but
        // goes on.
        const auto shows = [&](bool on) {
            QCOMPARE(section->isOn(), on);
            QCOMPARE(section->checkBox()->isChecked(), on);
            QCOMPARE(body->isVisible(), on);
            QCOMPARE(section->totalLabel()->isVisible(), on);
        };
        shows(initiallyOn);
        QCOMPARE(section->totalLabel()->text(), u"1235 BYN"_qs);

        QTest::mouseClick(section->checkBox(), Qt::LeftButton);
        shows(!initiallyOn);
        QCOMPARE(toggled.size(), 1);
        QCOMPARE(toggled.at(0).at(0).toBool(), !initiallyOn);

        section->setOn(initiallyOn); // the screen's state: not reported back
        shows(initiallyOn);
        QCOMPARE(toggled.size(), 1);
        QCOMPARE(section->checkBox()->font().weight(), QFont::Bold);
    }

    void nudgeButtonsMoveAndResize_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("dy");
        QTest::addColumn<double>("step"); // 0: a move
        QTest::newRow("left") << u"nudge-left"_qs << u"Левее"_qs << -0.03 << 0.0 << 0.0;
        // Negative dy moves up and positive dy down, as y grows downwards on the screen.
        QTest::newRow("up") << u"nudge-up"_qs << u"Выше"_qs << 0.0 << -0.03 << 0.0;
        QTest::newRow("down") << u"nudge-down"_qs << u"Ниже"_qs << 0.0 << 0.03 << 0.0;
        QTest::newRow("right") << u"nudge-right"_qs << u"Правее"_qs << 0.03 << 0.0 << 0.0;
        QTest::newRow("smaller") << u"nudge-smaller"_qs << u"Меньше"_qs << 0.0 << 0.0 << -0.08;
        QTest::newRow("larger") << u"nudge-larger"_qs << u"Больше"_qs << 0.0 << 0.0 << 0.08;
    }

    void nudgeButtonsMoveAndResize()
    {
        QFETCH(QString, button);
        QFETCH(QString, tooltip);
        QFETCH(double, dx);
        QFETCH(double, dy);
        QFETCH(double, step);
        auto *row = place(new NudgeRow(u"Надпись:"_qs));
        QSignalSpy moved(row, &NudgeRow::moved);
        QSignalSpy resized(row, &NudgeRow::resized);
        auto *pressed = requireChild<QToolButton>(row, button);
        QCOMPARE(pressed->toolTip(), tooltip);
        QTest::mouseClick(pressed, Qt::LeftButton);
        // The table holds the literal 0.0, so the exact comparison is reliable. It picks the
        // signal that must come once; the other one must stay silent.
        if (step == 0) {
            QCOMPARE(moved.size(), 1);
            QVERIFY(resized.isEmpty());
            // QCOMPARE gives doubles a relative tolerance, which shrinks to nothing at 0, so the
            // axis that is not moved has to be exactly 0.
            QCOMPARE(moved.at(0).at(0).toDouble(), dx);
            QCOMPARE(moved.at(0).at(1).toDouble(), dy);
        } else {
            QCOMPARE(resized.size(), 1);
            QVERIFY(moved.isEmpty());
            QCOMPARE(resized.at(0).at(0).toDouble(), step);
        }
        // In reading order: the four arrows, then minus and plus after a gap.
        const QList<QToolButton *> buttons = row->findChildren<QToolButton *>();
        // The list follows the order of the children, not their places on the screen, so the
        // rising x below is a real check of the layout.
        QCOMPARE(buttons.size(), 6);
        for (int i = 1; i < buttons.size(); ++i)
            QVERIFY(buttons[i]->x() > buttons[i - 1]->x());
        // right() is the last pixel inside the button: with an edge at 99 the next button must
        // start at 110 or beyond, which leaves at least 10 free pixels.
        QVERIFY(buttons[4]->x() - buttons[3]->geometry().right() > 10);
    }

    // Any chip reports its key, the selected one too; what is on follows the screen.
    void chipsReportChoicesAndFollowTheSelection()
    {
        // The pairs are key and caption; the last argument is the key selected at the start.
        auto *row = place(new ChipsRow(u"Тип:"_qs,
            { { u"открытый"_qs, u"Открытый"_qs }, { u"закрытый"_qs, u"Закрытый (с плитой)"_qs },
                { u"плита"_qs, u"Только плита"_qs } },
            u"открытый"_qs));
        QSignalSpy chosen(row, &ChipsRow::chosen);
        // Gathers the keys of the chips that are on, so two at once, or none, would show up as
        // well as a wrong one.
        const auto onKeys = [row] {
            QStringList on;
            for (const QString &key : { u"открытый"_qs, u"закрытый"_qs, u"плита"_qs })
                if (row->chip(key)->isChecked())
                    on << key;
            return on;
        };
        QCOMPARE(onKeys(), QStringList { u"открытый"_qs });

        QTest::mouseClick(row->chip(u"плита"_qs), Qt::LeftButton);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.at(0).at(0).toString(), u"плита"_qs);
        QCOMPARE(onKeys(), QStringList { u"открытый"_qs }); // declined, or not yet taken
        row->setSelected(u"плита"_qs);
        QCOMPARE(onKeys(), QStringList { u"плита"_qs });

        row->chip(u"плита"_qs)->setFocus();
        // A plain checkable button would switch itself off here; the selected chip reports its key
        // once more and stays on.
        QTest::keyClick(row->chip(u"плита"_qs), Qt::Key_Space);
        QCOMPARE(chosen.size(), 2);
        QCOMPARE(chosen.at(1).at(0).toString(), u"плита"_qs);
        QCOMPARE(onKeys(), QStringList { u"плита"_qs });
        QCOMPARE(requireChild<Chip>(row, u"закрытый"_qs)->text(), u"Закрытый (с плитой)"_qs);
    }

    // Every kind has its texture, 256 px square, averaging out near the kind's colour.
    void graniteTexturesShipForEveryKind()
    {
        for (const GraniteSample &sample : graniteSamples) {
            const QString path = QDir(appDataDir()).filePath(graniteAsset(sample.id));
            // The reader is kept in a variable because it holds the reason when decoding fails,
            // which goes into the message below.
            QImageReader reader(path);
            const QImage image = reader.read();
            QVERIFY2(!image.isNull(), qPrintable(path + u": "_qs + reader.errorString()));
            QCOMPARE(image.size(), QSize(256, 256));
            const QColor mean = meanColour(image, image.rect());
            // The limit is per channel: gabbro's #383838 is 56 in each, so its texture must
            // average between 44 and 68.
            QVERIFY2(colourDistance(mean, QColor(QLatin1String(sample.colour))) <= 12,
                qPrintable(u"%1 averages %2"_qs.arg(QLatin1String(sample.id), mean.name())));
        }
    }

    void cubePaintsTextureOrFlatGreys_data()
    {
        QTest::addColumn<QString>("asset");
        QTest::addColumn<QString>("colour"); // empty: no texture, the flat greys
        QTest::newRow("gabbro") << graniteAsset("gabbro") << u"#383838"_qs;
        QTest::newRow("mansur") << graniteAsset("mansur") << u"#c9c6b4"_qs;
        QTest::newRow("leznik") << graniteAsset("leznik") << u"#80493e"_qs;
        // The table of kinds has no onyx; this row is for a texture that cannot be loaded.
        QTest::newRow("missing") << graniteAsset("onyx") << QString();
    }

    void cubePaintsTextureOrFlatGreys()
    {
        QFETCH(QString, asset);
        QFETCH(QString, colour);
        auto *cube = place(new GraniteCube(asset, 54));
        QCOMPARE(cube->size(), QSize(54, 54));
        if (colour.isEmpty()) {
            QTest::qWait(50); // the failed decoding comes back and changes nothing
            QVERIFY(!cube->hasPicture());
        } else {
            // The picture arrives after decoding, so the check is repeated, with events processed
            // in between, until it holds or Qt Test's timeout ends it.
            QTRY_VERIFY(cube->hasPicture());
        }
        // grab() paints the widget into a pixmap of device pixels; the rectangles below match the
        // widget's own 54 pixels at a device ratio of 1.
        const QImage image = cube->grab().toImage();
        // Front face, top face, side face, each away from the edges.
        const QRect front(6, 16, 28, 30);
        // The top face is a narrow band: this covers columns 20 to 39 and rows 2 to 5.
        const QRect top(20, 2, 20, 4);
        const QRect side(46, 14, 4, 20);
        if (colour.isEmpty()) {
            // Compared exactly, since the mean of equally coloured pixels is that very colour.
            QCOMPARE(meanColour(image, front), QColor(0x8A, 0x8A, 0x8A));
            QCOMPARE(meanColour(image, top), QColor(0xA5, 0xA5, 0xA5));
            QCOMPARE(meanColour(image, side), QColor(0x6E, 0x6E, 0x6E));
            return;
        }
        // The front shows the stone as it is: near its colour, and grained, not flat.
        const QColor frontMean = meanColour(image, front);
        // This reads part of a painted face and not the whole texture, and allows 30 per channel
        // instead of the 12 for the files.
        QVERIFY2(colourDistance(frontMean, QColor(colour)) <= 30, qPrintable(frontMean.name()));
        // Collects the distinct colours among the 28 times 30, so 840, pixels of the area; a flat
        // fill would give one.
        QSet<QRgb> shades;
        for (int y = front.top(); y <= front.bottom(); ++y)
            for (int x = front.left(); x <= front.right(); ++x)
                shades.insert(image.pixel(x, y));
        QVERIFY2(shades.size() > 20, qPrintable(QString::number(shades.size())));
        // Light from above: the top is lighter than the front, the side darker.
        QVERIFY(qGray(meanColour(image, top).rgb()) > qGray(frontMean.rgb()));
        QVERIFY(qGray(meanColour(image, side).rgb()) < qGray(frontMean.rgb()));
        // Outside the rounded outline nothing is painted.
        const QRgb background = m_window->palette().color(QPalette::Window).rgb();
        QCOMPARE(image.pixel(53, 53), background);
        QCOMPARE(image.pixel(0, 0), background);
    }

    // Cubes of two sizes share the texture file but not the drawn picture: each fills its own
    // outline, whichever was drawn first.
    void cubesOfTwoSizesDrawTheirOwnPictures()
    {
        const QString asset = graniteAsset("mansur");
        auto *large = place(new GraniteCube(asset, 54));
        // The large cube's picture is awaited first, so it already exists when the small cube asks
        // for its own.
        QTRY_VERIFY(large->hasPicture());
        auto *small = place(new GraniteCube(asset, 30));
        QTRY_VERIFY(small->hasPicture());
        const QRgb background = m_window->palette().color(QPalette::Window).rgb();
        const QImage image = small->grab().toImage();
        QCOMPARE(image.size(), QSize(30, 30));
        QCOMPARE(image.pixel(29, 29), background); // the large cube's front would be here
        QCOMPARE(image.pixel(0, 0), background);
        // Columns 4 to 17 and rows 10 to 23 lie on the small cube's front; the colour is mansur's
        // #c9c6b4 from the table.
        QVERIFY(colourDistance(meanColour(image, QRect(4, 10, 14, 14)), QColor(0xc9, 0xc6, 0xb4))
            <= 30);
    }

    void cubeDecodesAtTheShownPixelSize_data()
    {
        QTest::addColumn<double>("size");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("edge");
        // The rows fit an edge of 1.6 times size times ratio, rounded: 86.4 gives 86, 172.8 gives
        // 173, and 67.5 times 1.6 gives 108.
        QTest::newRow("54 at 1") << 54.0 << 1.0 << 86;
        QTest::newRow("54 at 2") << 54.0 << 2.0 << 173;
        QTest::newRow("54 at 1.25") << 54.0 << 1.25 << 108;
        // By the same rule 0.16 would round to 0, but the edge must be at least one pixel.
        QTest::newRow("tiny") << 0.1 << 1.0 << 1;
    }

    void cubeDecodesAtTheShownPixelSize()
    {
        QFETCH(double, size);
        QFETCH(double, ratio);
        QFETCH(int, edge);
        QCOMPARE(GraniteCube::decodedEdge(size, ratio), edge);
    }

    // The cache keeps the last 24 textures: a 25th evicts the least recently used, which a
    // cube still showing it keeps painting.
    void cubeCacheKeepsTheLastTwentyFour()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QStringList paths;
        // One texture more than the cache holds: 25 files, numbered 0 to 24.
        for (int i = 0; i < GraniteCube::cacheLimit + 1; ++i) {
            QImage image(64, 64, QImage::Format_RGB32);
            // Hues 14 degrees apart end at 24 times 14 = 336, below 360, so no two stones share a
            // hue.
            image.fill(QColor::fromHsv(i * 14, 200, 200));
            paths << dir.filePath(u"stone-%1.jpg"_qs.arg(i));
            QVERIFY(image.save(paths.last(), "JPG"));
        }
        const auto cubeFor = [&](int i) { return place(new GraniteCube(paths[i], 54)); };
        // A cube finds a cached texture at once; otherwise it waits for the decoding.
        const auto cached = [&](int i) {
            // The probe has no parent and is deleted on return. It is not a neutral look: a hit
            // makes the texture the most recently used, and a miss starts a decoding that can
            // evict another.
            std::unique_ptr<GraniteCube> probe(new GraniteCube(paths[i], 54));
            return probe->hasPicture();
        };

        GraniteCube *first = cubeFor(0);
        QTRY_VERIFY(first->hasPicture());
        const QColor firstColour = first->grab().toImage().pixelColor(15, 30);
        delete cubeFor(1); // removed before its picture arrives: the cache still takes it
        // Each retry builds a new probe, until the texture has reached the cache.
        QTRY_VERIFY(cached(1));
        // Waiting for one picture before making the next cube keeps the order of use equal to the
        // index; with texture 24 the cache passes its limit.
        for (int i = 2; i < paths.size(); ++i) {
            GraniteCube *cube = cubeFor(i);
            QTRY_VERIFY(cube->hasPicture());
        }
        // The 25th evicted the least recently used, the first; its cube still paints it.
        QVERIFY(first->hasPicture());
        QCOMPARE(first->grab().toImage().pixelColor(15, 30), firstColour);

        QVERIFY(cached(1)); // now the most recently used
        // From least to most recently used the cache now holds 2 to 24 and then 1. Texture 0 has
        // to be decoded again and pushes out 2.
        GraniteCube *again = cubeFor(0);
        QVERIFY(!again->hasPicture()); // decoded anew, evicting the least recent: the third
        QTRY_VERIFY(again->hasPicture());
        QVERIFY(cached(1));
        QVERIFY(cached(3));
        // Checked last, because this miss starts decoding texture 2, which evicts one more entry.
        QVERIFY(!cached(2));
        QTRY_VERIFY(cached(2)); // let the decoding the probe started settle
    }
};

// The Q_OBJECT class is defined in a .cpp, so moc's output is included at the end, outside the
// namespace.
LAPIDOR_TEST_MAIN(TestConfiguratorWidgets)
} // namespace tst_configurator_widgets
#include "tst_configurator_widgets.moc"
