/*
 * Shows small windows of real widgets and checks how the application style paints and sizes them.
 * Each test body first creates a ThemeController and then builds its widgets; as a local declared
 * before the window, the controller also outlives it. Paint checks grab the window into an image,
 * read pixels at points given in a child's coordinates and compare them with colours from
 * AppTheme. Focus checks pair those pixels with KitStyle::focusRingTarget(), which is null when no
 * ring is due. They need an active window, because a widget has focus only while its window is
 * active; the other tests wait only for exposure.
 */
#include "core/theme/app_theme.h"
#include "core/theme/kit_style.h"
#include "core/theme/theme_controller.h"
#include "core/widgets/card.h"
#include "core/widgets/chip.h"
#include "core/widgets/form_text_field.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace lapidor;

namespace tst_kit_style {

namespace {

// Compares channel by channel and ignores alpha. The wide default of 24 leaves room for the
// smoothed edges of a thin stroke: 100 against 124 in one channel still matches, 125 does not.
// Checks on flat fills pass 3 instead.
bool near(const QColor &a, const QColor &b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

QString describe(const QColor &color)
{
    return color.name();
}

// The colour in the window at a point of a child's coordinates.
QColor pixelAt(QWidget *window, QWidget *child, QPoint point)
{
    // The whole window is rendered anew on every call, so the result shows the state at this
    // moment, and a point outside the child, such as one on its focus ring, can be read too.
    const QImage image = window->grab().toImage();
    const qreal dpr = image.devicePixelRatio();
    // Widget coordinates are logical while the image is in device pixels, hence the scaling: at a
    // ratio of 2 the point (10, 5) is read at pixel (20, 10). mapTo needs window to be an ancestor
    // of child.
    const QPoint at = child->mapTo(window, point);
    return image.pixelColor(int(at.x() * dpr), int(at.y() * dpr));
}

// A point 3.5 px left of the child's left edge, in its middle: on the focus ring's stroke.
QPoint onRing(QWidget *child)
{
    // Pixel column -4 spans -4 to -3, so its middle lies at -3.5. The child needs at least 4 px of
    // window to its left, which the layout margins provide.
    return { -4, child->height() / 2 };
}

} // namespace

// Qt Test runs the private slots as tests in the order they are declared. A slot whose name ends
// in _data is not a test itself: it fills the table for the slot of the same name, which then runs
// once per row.
class TestKitStyle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void installedByTheThemeController()
    {
        ThemeController controller(ThemeMode::Light);
        // qobject_cast gives null for a style of another class, so this fails if creating the
        // controller leaves a different style in place.
        QVERIFY(qobject_cast<KitStyle *>(QApplication::style()));
    }

    // Other tests call this function from their own _data slots, so a row added here runs in those
    // as well.
    void focusRingShowsForKeyboardFocusOnly_data()
    {
        QTest::addColumn<ThemeMode>("mode");
        QTest::newRow("light") << ThemeMode::Light;
        QTest::newRow("dark") << ThemeMode::Dark;
    }

    // Moves focus by mouse, by keyboard, by mouse and by keyboard again. After each move it checks
    // both the reported target and the painted pixels, since either could be right without the
    // other.
    void focusRingShowsForKeyboardFocusOnly()
    {
        QFETCH(ThemeMode, mode);
        ThemeController controller(mode);
        QWidget window;
        window.resize(400, 120);
        auto *row = new QHBoxLayout(&window);
        row->setContentsMargins(24, 24, 24, 24);
        row->setSpacing(24);
        auto *first = new QPushButton(QStringLiteral("Первая"), &window);
        auto *second = new QPushButton(QStringLiteral("Вторая"), &window);
        row->addWidget(first);
        row->addWidget(second);
        window.show();
        // Key events and focus changes below depend on the window being active, so the test stops
        // here if activation does not arrive.
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const QColor ring = AppTheme::current().colors.secondary;

        QTest::mouseClick(first, Qt::LeftButton);
        QTRY_VERIFY(first->hasFocus());
        QCOMPARE(KitStyle::focusRingTarget(), nullptr);
        QVERIFY2(!near(pixelAt(&window, first, onRing(first)), ring),
            qPrintable(describe(pixelAt(&window, first, onRing(first)))));

        // The key goes to the window, which moves focus on from its current focus widget. That is
        // first, left focused by the click, so Tab lands on second.
        QTest::keyClick(&window, Qt::Key_Tab);
        QTRY_VERIFY(second->hasFocus());
        QCOMPARE(KitStyle::focusRingTarget(), second);
        QVERIFY2(near(pixelAt(&window, second, onRing(second)), ring),
            qPrintable(describe(pixelAt(&window, second, onRing(second)))));
        // Inside the 2 px gap the window shows through.
        QVERIFY(!near(pixelAt(&window, second, { -1, second->height() / 2 }), ring));

        QTest::mouseClick(first, Qt::LeftButton);
        QTRY_VERIFY(first->hasFocus());
        QCOMPARE(KitStyle::focusRingTarget(), nullptr);
        // The ring has to be gone from the button that lost focus and must not appear round the
        // one just clicked.
        QVERIFY(!near(pixelAt(&window, second, onRing(second)), ring));
        QVERIFY(!near(pixelAt(&window, first, onRing(first)), ring));

        // Backwards by keyboard shows it again.
        QTest::keyClick(&window, Qt::Key_Tab);
        // The click left first focused already, so focus has to leave it and return for the
        // keyboard to be what brought it there: Tab goes to second, Backtab back to first.
        QTest::keyClick(&window, Qt::Key_Backtab);
        QTRY_VERIFY(first->hasFocus());
        QCOMPARE(KitStyle::focusRingTarget(), first);
        QVERIFY(near(pixelAt(&window, first, onRing(first)), ring));
    }

    // The ring follows a rounded button's shape all round: its corners are drawn (they lie
    // inside the button's rectangle), and the button under the ring still takes the mouse.
    void focusRingGoesRoundTheCorners_data() { focusRingShowsForKeyboardFocusOnly_data(); }
    void focusRingGoesRoundTheCorners()
    {
        QFETCH(ThemeMode, mode);
        ThemeController controller(mode);
        QWidget window;
        window.resize(400, 120);
        auto *row = new QHBoxLayout(&window);
        row->setContentsMargins(24, 24, 24, 24);
        auto *before = new QPushButton(QStringLiteral("Отмена"), &window);
        before->setProperty("variant", QStringLiteral("text"));
        auto *pill = new QPushButton(QStringLiteral("Выйти"), &window);
        pill->setProperty("variant", QStringLiteral("text"));
        // The height fixes the geometry below: half of 40 gives end arcs of radius 20.
        pill->setFixedHeight(40);
        row->addWidget(before);
        row->addWidget(pill);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Starts from a focus that shows no ring, so the one found below comes from the Tab press.
        // The order of creation sets the tab order, which puts pill after before.
        before->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(&window, Qt::Key_Tab);
        QTRY_COMPARE(KitStyle::focusRingTarget(), pill);
        const QColor ring = AppTheme::current().colors.secondary;
        // The ring's stroke runs 3.5 px outside the pill, its ends half circles: on the corner
        // arc at 45 degrees, and on the straight top and bottom.
        const qreal radius = pill->height() / 2.0 + 3.5;
        const qreal centre = pill->height() / 2.0;
        // The arc's centre is 20 px in from the left and top, and the stroke's radius is 20 + 3.5
        // = 23.5. At 45 degrees that is 23.5 / 1.414 = 16.6 px back along both axes, so the point
        // is 20 - 16.6 = 3.4, rounded to 3: inside the button's rectangle.
        const int corner = qRound(centre - radius / std::sqrt(2.0));
        const auto ringNear = [&](QPoint point) {
            // Searches the 3 by 3 pixels round the point, because rounding to whole pixels and
            // smoothing can move the stroke's full colour to a neighbour.
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    if (near(pixelAt(&window, pill, point + QPoint(dx, dy)), ring))
                        return true;
            return false;
        };
        // Last column and row inside the pill. Subtracting corner from them mirrors the first
        // point into the other three corners: with height 40, bottom is 39 and the lower points
        // lie at row 36.
        const int right = pill->width() - 1;
        const int bottom = pill->height() - 1;
        QVERIFY(ringNear({ corner, corner }));
        QVERIFY(ringNear({ right - corner, corner }));
        QVERIFY(ringNear({ corner, bottom - corner }));
        QVERIFY(ringNear({ right - corner, bottom - corner }));
        QVERIFY(ringNear({ pill->width() / 2, -4 }));
        // Row 39 + 4 = 43 has its middle at 43.5, which is 3.5 px below the bottom edge at 40. Row
        // -4 is its mirror image above.
        QVERIFY(ringNear({ pill->width() / 2, bottom + 4 }));
        // childAt passes over widgets that are transparent for mouse events, so it returns pill
        // even if such a widget lies on top.
        QCOMPARE(window.childAt(pill->geometry().center()), pill);
    }

    // Text fields show focus by their own border: no ring around them.
    void textFieldsGetNoRing()
    {
        ThemeController controller(ThemeMode::Light);
        QWidget window;
        auto *row = new QHBoxLayout(&window);
        auto *button = new QPushButton(QStringLiteral("Кнопка"), &window);
        auto *edit = new QLineEdit(&window);
        row->addWidget(button);
        row->addWidget(edit);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::mouseClick(edit, Qt::LeftButton);
        QTRY_VERIFY(edit->hasFocus());
        // The button is given a ring first, so the null checked after the next Tab shows that the
        // target was cleared, not merely never set.
        QTest::keyClick(&window, Qt::Key_Backtab);
        QTRY_VERIFY(button->hasFocus());
        QCOMPARE(KitStyle::focusRingTarget(), button);
        QTest::keyClick(&window, Qt::Key_Tab);
        QTRY_VERIFY(edit->hasFocus());
        QCOMPARE(KitStyle::focusRingTarget(), nullptr);

        // Nor around a control that draws its own indicator.
        button->setProperty("kitFocusRing", false);
        QTest::keyClick(&window, Qt::Key_Backtab);
        QTRY_VERIFY(button->hasFocus());
        QCOMPARE(KitStyle::focusRingTarget(), nullptr);
    }

    // Widgets built in the light theme take the dark colours when the theme switches.
    void themeSwitchRecoloursBuiltWidgets()
    {
        ThemeController controller(ThemeMode::Light);
        QWidget window;
        window.resize(600, 200);
        auto *row = new QHBoxLayout(&window);
        auto *filled = new QPushButton(QStringLiteral("Сохранить"), &window);
        filled->setProperty("variant", QStringLiteral("filled"));
        auto *tonal = new QPushButton(QStringLiteral("Ещё"), &window);
        tonal->setProperty("variant", QStringLiteral("tonal"));
        auto *chip = new Chip(QStringLiteral("Гранит"), Chip::Kind::Filter, &window);
        // A checked filter chip is filled with secondaryContainer, the role its probe expects.
        chip->setChecked(true);
        auto *card = new Card(&window);
        card->setMinimumSize(80, 80);
        row->addWidget(filled);
        row->addWidget(tonal);
        row->addWidget(chip);
        row->addWidget(card);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Holds a pointer to a member of ColorScheme rather than a colour, so one list of probes
        // can be read against the light scheme and then the dark one.
        struct Probe
        {
            QWidget *widget;
            QPoint point;
            QColor ColorScheme::*role;
        };
        // Built after the window is exposed, because the points use sizes that the layout has
        // settled by then. They sit near the edges to hit the container and not the label.
        const QList<Probe> probes {
            { filled, { 6, filled->height() / 2 }, &ColorScheme::primary },
            { tonal, { 6, tonal->height() / 2 }, &ColorScheme::secondaryContainer },
            { chip, { chip->width() - 4, chip->height() / 2 }, &ColorScheme::secondaryContainer },
            { card, { 20, 20 }, &ColorScheme::surface },
        };
        for (const Probe &probe : probes)
            QVERIFY2(near(pixelAt(&window, probe.widget, probe.point), AppTheme::light().colors.*probe.role, 3),
                qPrintable(probe.widget->metaObject()->className()));

        // No event loop runs between the switch and the grabs, so the new colours have to be in
        // effect when setMode returns.
        controller.setMode(ThemeMode::Dark);
        for (const Probe &probe : probes)
            QVERIFY2(near(pixelAt(&window, probe.widget, probe.point), AppTheme::dark().colors.*probe.role, 3),
                qPrintable(probe.widget->metaObject()->className()));
    }

    void buttonVariantsAndStates_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<bool>("destructive");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QColor>("container");
        // Rows are built before the test body creates its controller, so the colours come from the
        // light theme directly and not from the current one.
        const ColorScheme &c = AppTheme::light().colors;
        QColor disabled = c.onSurface;
        disabled.setAlphaF(0.12);
        // Blends a translucent colour over the window background, as painting does, because a
        // grabbed pixel holds only the result. At alpha 0.12, a channel of 0 over a background of
        // 1 gives 1 * 0.88 + 0 * 0.12 = 0.88.
        const auto over = [&c](QColor color) {
            const qreal a = color.alphaF();
            return QColor::fromRgbF(float(c.background.redF() * (1 - a) + color.redF() * a),
                float(c.background.greenF() * (1 - a) + color.greenF() * a),
                float(c.background.blueF() * (1 - a) + color.blueF() * a));
        };
        QTest::newRow("filled") << u"filled"_qs << false << true << c.primary;
        QTest::newRow("filled destructive") << u"filled"_qs << true << true << c.error;
        QTest::newRow("tonal") << u"tonal"_qs << false << true << c.secondaryContainer;
        // With no container, the pixel inside the button has to show the window's background.
        QTest::newRow("outlined: no container") << u"outlined"_qs << false << true << c.background;
        QTest::newRow("text: no container") << u"text"_qs << false << true << c.background;
        QTest::newRow("filled disabled") << u"filled"_qs << false << false << over(disabled);
    }

    void buttonVariantsAndStates()
    {
        QFETCH(QString, variant);
        QFETCH(bool, destructive);
        QFETCH(bool, enabled);
        QFETCH(QColor, container);
        ThemeController controller(ThemeMode::Light);
        QWidget window;
        auto *row = new QHBoxLayout(&window);
        auto *button = new QPushButton(QStringLiteral("Действие"), &window);
        button->setProperty("variant", variant);
        button->setProperty("destructive", destructive);
        button->setEnabled(enabled);
        row->addWidget(button);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(button->height(), 40);
        // Taken 8 px in at half height: past an outline at the edge and before the label.
        const QColor seen = pixelAt(&window, button, { 8, button->height() / 2 });
        QVERIFY2(near(seen, container, 3), qPrintable(seen.name() + u" vs "_qs + container.name()));
    }

    // A column does not stretch a button to its width unless its owner asked for it.
    void buttonsAreNoWiderThanTheirContent_data()
    {
        QTest::addColumn<QString>("variant");
        // -1 means that the test leaves the button's size policy alone. Real policies start at 0,
        // which is QSizePolicy::Fixed, so 0 could not serve as the mark.
        QTest::addColumn<int>("policy");
        QTest::addColumn<bool>("sheet");
        QTest::addColumn<bool>("full");
        QTest::newRow("filled") << u"filled"_qs << -1 << false << false;
        QTest::newRow("tonal") << u"tonal"_qs << -1 << false << false;
        QTest::newRow("outlined") << u"outlined"_qs << -1 << false << false;
        QTest::newRow("no variant") << QString() << -1 << false << false;
        QTest::newRow("full width on purpose")
            << u"filled"_qs << int(QSizePolicy::Expanding) << false << true;
        QTest::newRow("preferred on purpose")
            << u"tonal"_qs << int(QSizePolicy::Preferred) << false << true;
        QTest::newRow("in a sheet") << u"filled"_qs << -1 << true << true;
    }

    void buttonsAreNoWiderThanTheirContent()
    {
        QFETCH(QString, variant);
        QFETCH(int, policy);
        QFETCH(bool, sheet);
        QFETCH(bool, full);
        ThemeController controller(ThemeMode::Light);
        QWidget window;
        // The property goes on the parent, not on the button: a container asks for full width on
        // behalf of the buttons in it.
        window.setProperty("kitFullWidthButtons", sheet);
        auto *column = new QVBoxLayout(&window);
        auto *button = new QPushButton(QStringLiteral("Сохранить"), &window);
        if (!variant.isEmpty())
            button->setProperty("variant", variant);
        if (policy >= 0)
            button->setSizePolicy(QSizePolicy::Policy(policy), QSizePolicy::Fixed);
        column->addWidget(button);
        window.resize(800, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QMargins margins = column->contentsMargins();
        // The 800 px window is far wider than the label needs, so the two outcomes cannot be
        // confused. With side margins of 12 px, for example, a full-width button would measure 800
        // - 24 = 776.
        if (full)
            QCOMPARE(button->width(), window.width() - margins.left() - margins.right());
        else
            QCOMPARE(button->width(), button->sizeHint().width());
    }

    // Placeholders show in on-surface-variant at 60 %: lighter than a typed value, in both themes.
    void placeholdersAreLighterThanValues_data() { focusRingShowsForKeyboardFocusOnly_data(); }

    void placeholdersAreLighterThanValues()
    {
        QFETCH(ThemeMode, mode);
        ThemeController controller(mode);
        const ColorScheme &c = AppTheme::current().colors;
        QColor expected = c.onSurfaceVariant;
        expected.setAlphaF(0.6f);
        // An exact comparison, alpha included. It covers the palette alone; the rest of the test
        // checks what the fields really paint.
        QCOMPARE(
            QApplication::palette().color(QPalette::Active, QPalette::PlaceholderText), expected);

        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *example = new QLineEdit(&window);
        example->setPlaceholderText(QStringLiteral("Иванов Иван Иванович"));
        auto *value = new QLineEdit(QStringLiteral("Иванов Иван Иванович"), &window);
        auto *combo = new QComboBox(&window);
        combo->addItem(QStringLiteral("Иванов Иван Иванович"));
        combo->setPlaceholderText(QStringLiteral("Иванов Иван Иванович"));
        // Adding the first item to an empty combo box selects it, and the placeholder shows only
        // with no current item, so the selection is cleared. All three fields then draw the same
        // text, which makes their contrasts comparable.
        combo->setCurrentIndex(-1);
        column->addWidget(example);
        column->addWidget(value);
        column->addWidget(combo);
        window.resize(400, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The strongest contrast a field's text reaches against the field's own fill.
        auto contrast = [&window](QWidget *field) {
            const QImage image = window.grab(field->geometry()).toImage();
            // A spot near the right end and above the text line, taken as plain fill.
            const QColor fill = image.pixelColor(image.width() - 40, 8);
            // Keeps the largest grey difference, since smoothed glyph edges fall between the fill
            // and the text colour and only the core of a stroke comes near the full colour.
            int strongest = 0;
            // Inside the frame, over the start of the text, past a text cursor.
            for (int y = 8; y < image.height() - 8; ++y)
                for (int x = 14; x < image.width() / 2; ++x)
                    strongest = std::max(
                        strongest, std::abs(qGray(image.pixel(x, y)) - qGray(fill.rgb())));
            return strongest;
        };
        const int typed = contrast(value);
        // The placeholder must stay below three quarters of the typed value's contrast: if that is
        // 200, the limit is 150. The comparison is strict, so a typed value that painted nothing
        // gives 0 < 0 and fails.
        QVERIFY2(contrast(example) < typed * 3 / 4,
            qPrintable(QString::number(contrast(example)) + u" vs "_qs + QString::number(typed)));
        QVERIFY(contrast(combo) < typed * 3 / 4);
    }

    // The later screens keep their own style sheets until they move onto the kit.
    void styleSheetsStillWin()
    {
        ThemeController controller(ThemeMode::Light);
        QWidget window;
        auto *row = new QHBoxLayout(&window);
        auto *button = new QPushButton(QStringLiteral("Старая"), &window);
        button->setStyleSheet(QStringLiteral("QPushButton { background: #ff0000; border: none; }"));
        row->addWidget(button);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Compared without tolerance, so the centre must fall between letters of the label.
        // Another text or font could put a glyph there and fail the test with the style unchanged.
        QCOMPARE(pixelAt(&window, button, button->rect().center()), QColor(Qt::red));
    }

    void invalidFieldGetsTheErrorBorder()
    {
        ThemeController controller(ThemeMode::Light);
        QWidget window;
        auto *row = new QHBoxLayout(&window);
        auto *field = new FormTextField(QStringLiteral("name"), QString(), &window);
        // The rule returns a message for invalid text and nullopt for valid text. The field starts
        // empty, so it breaks the rule from the outset.
        field->setRule([](const QString &text) {
            return text.isEmpty() ? std::optional(QStringLiteral("Укажите имя")) : std::nullopt;
        });
        row->addWidget(field);
        window.resize(300, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QLineEdit *edit = field->edit();
        // The second row from the bottom, halfway along, where the field's border runs.
        const QPoint border { edit->width() / 2, edit->height() - 2 };
        // An empty field must not look wrong before it is checked: the error colour may appear
        // only after validate() has returned false.
        QVERIFY(!near(pixelAt(&window, edit, border), AppTheme::light().colors.error, 10));
        QVERIFY(!field->validate());
        QVERIFY(near(pixelAt(&window, edit, border), AppTheme::light().colors.error, 10));
    }
};

// Stays inside the namespace, where TestKitStyle can be named without a qualifier. The moc include
// after it is needed because a class with Q_OBJECT is defined in a source file.
LAPIDOR_TEST_MAIN(TestKitStyle)
} // namespace tst_kit_style
#include "tst_kit_style.moc"
