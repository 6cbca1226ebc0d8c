/*
 * Checks the colour conversion behind the theme, the light and dark themes derived from one seed
 * colour, and the controller that applies a theme to the running application. The conversion is
 * first tested against reference values; later tests then use toLch to measure tone, chroma and
 * hue of the derived colours. The controller tests act on state shared by the whole process, the
 * application palette and AppTheme::current(), and poll widgets until the new palette has reached
 * them.
 */
#include "core/theme/app_theme.h"
#include "core/theme/theme_controller.h"
#include "core/theme/tonal_palette.h"

#include <QApplication>
#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

#include <cmath>

using namespace lapidor;

namespace tst_app_theme {

namespace {

// WCAG contrast ratio of two opaque colours.
double contrast(const QColor &a, const QColor &b)
{
    // Relative luminance: each sRGB channel is made linear first, then weighted by how bright the
    // eye sees it.
    auto luminance = [](const QColor &c) {
        auto lin = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the argument order does not matter. Black and white give
    // (1 + 0.05) / (0 + 0.05) = 21, equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Hue is an angle, so the shorter way round counts: 359 and 1 differ by 358 one way and 360 - 358
// = 2 the other.
double hueDistance(double a, double b)
{
    const double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360 - d);
}

QColor windowOf(const QWidget &widget)
{
    // The group is named because the test widgets are never shown, and the result should not
    // depend on whether a window is active.
    return widget.palette().color(QPalette::Active, QPalette::Window);
}

} // namespace

class TestAppTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void convertsToCieLch_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<double>("l");
        QTest::addColumn<double>("c");
        // -1 marks greys: they have no defined hue, so it is not compared.
        QTest::addColumn<double>("h");

        // Reference values of CIELAB (D65) for sRGB colours.
        QTest::newRow("white") << QColor(Qt::white) << 100.0 << 0.0 << -1.0;
        QTest::newRow("black") << QColor(Qt::black) << 0.0 << 0.0 << -1.0;
        QTest::newRow("red") << QColor(255, 0, 0) << 53.2408 << 104.5518 << 39.9990;
        QTest::newRow("green") << QColor(0, 255, 0) << 87.7347 << 119.7759 << 136.0160;
        QTest::newRow("blue") << QColor(0, 0, 255) << 32.2970 << 133.8076 << 306.2849;
    }

    void convertsToCieLch()
    {
        QFETCH(QColor, color);
        QFETCH(double, l);
        QFETCH(double, c);
        QFETCH(double, h);

        const Lch lch = toLch(color);
        QVERIFY2(std::abs(lch.l - l) < 0.01, qPrintable(QString::number(lch.l)));
        QVERIFY2(std::abs(lch.c - c) < 0.01, qPrintable(QString::number(lch.c)));
        if (h >= 0)
            QVERIFY2(hueDistance(lch.h, h) < 0.01, qPrintable(QString::number(lch.h)));
        // The way back has to give the same 8-bit colour, which also covers the greys.
        QCOMPARE(fromLch(lch).rgb(), color.rgb());
    }

    // Chroma beyond sRGB is lowered until the colour fits; tone and hue stay.
    void tonesKeepLightnessAndHue_data()
    {
        QTest::addColumn<int>("tone");
        // 0 and 100 are left out: only black and white have these tones, so the chroma check could
        // not hold there.
        for (int tone : { 5, 10, 20, 30, 40, 50, 60, 70, 80, 90, 95, 99 })
            QTest::addRow("tone %d", tone) << tone;
    }

    void tonesKeepLightnessAndHue()
    {
        QFETCH(int, tone);
        const Lch seed = toLch(QColor::fromRgba(AppTheme::seedColor));
        const TonalPalette vivid(seed.h, 200); // far outside sRGB at every tone
        const Lch got = toLch(vivid.tone(tone));
        QVERIFY2(std::abs(got.l - tone) < 0.5, qPrintable(QString::number(got.l)));
        // Rules out a grey, which would keep the tone but lose the hue.
        QVERIFY2(got.c > 5, qPrintable(QString::number(got.c)));
        QVERIFY2(hueDistance(got.h, seed.h) < 3, qPrintable(QString::number(got.h)));
    }

    void themesDeriveFromTheSeed_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<double>("primaryTone");
        QTest::addColumn<double>("backgroundTone");
        // The dark theme turns the relation round: a light primary (80) on a dark background (10),
        // instead of 40 on 99.
        QTest::newRow("light") << false << 40.0 << 99.0;
        QTest::newRow("dark") << true << 80.0 << 10.0;
    }

    void themesDeriveFromTheSeed()
    {
        QFETCH(bool, dark);
        QFETCH(double, primaryTone);
        QFETCH(double, backgroundTone);

        const ThemeTokens &theme = dark ? AppTheme::dark() : AppTheme::light();
        const ColorScheme &c = theme.colors;
        QCOMPARE(theme.brightness, dark ? Brightness::Dark : Brightness::Light);
        QCOMPARE(c.brightness, theme.brightness);

        const Lch seed = toLch(QColor::fromRgba(AppTheme::seedColor));
        const Lch primary = toLch(c.primary);
        QVERIFY2(std::abs(primary.l - primaryTone) < 0.5, qPrintable(QString::number(primary.l)));
        QVERIFY2(hueDistance(primary.h, seed.h) < 3, qPrintable(QString::number(primary.h)));
        QVERIFY2(std::abs(toLch(c.background).l - backgroundTone) < 0.5, "background tone");
        // Neutral surfaces carry only a hint of the seed.
        QVERIFY(toLch(c.surface).c < 6);

        // Every colour and its "on" colour are readable together.
        const std::pair<QColor, QColor> pairs[] = { { c.primary, c.onPrimary },
            { c.primaryContainer, c.onPrimaryContainer }, { c.secondary, c.onSecondary },
            { c.tertiary, c.onTertiary }, { c.error, c.onError },
            { c.errorContainer, c.onErrorContainer }, { c.surface, c.onSurface },
            { c.surfaceVariant, c.onSurfaceVariant }, { c.inverseSurface, c.onInverseSurface } };
        // 4.5 is the WCAG AA minimum for text of normal size.
        for (const auto &[back, fore] : pairs)
            QVERIFY2(contrast(back, fore) >= 4.5,
                qPrintable(back.name() + QStringLiteral(" / ") + fore.name()));
        // The error colour keeps its own red instead of following the seed. Only the hue is
        // compared, because the tone may differ between light and dark.
        QVERIFY(hueDistance(toLch(c.error).h, toLch(QColor(0xB3, 0x26, 0x1E)).h) < 3);

        // The palette carries the scheme.
        const QPalette &p = theme.palette;
        QCOMPARE(p.color(QPalette::Window), c.background);
        QCOMPARE(p.color(QPalette::WindowText), c.onBackground);
        QCOMPARE(p.color(QPalette::Base), c.surface);
        QCOMPARE(p.color(QPalette::Text), c.onSurface);
        QCOMPARE(p.color(QPalette::Highlight), c.primary);
        QCOMPARE(p.color(QPalette::HighlightedText), c.onPrimary);
        // A selection keeps its colour when the window loses the focus.
        QCOMPARE(p.color(QPalette::Inactive, QPalette::Highlight), c.primary);
        QVERIFY(p.color(QPalette::Disabled, QPalette::Text) != c.onSurface);
        QCOMPARE(dark, p.color(QPalette::Window).lightnessF() < 0.5);
    }

    void lightAndDarkDifferOnlyInBrightness()
    {
        const ThemeTokens &light = AppTheme::light();
        const ThemeTokens &dark = AppTheme::dark();
        // Shape and font settings are shared; only the colours may differ between the themes.
        QVERIFY(light.style == dark.style);
        QCOMPARE(light.style.fontFamily, QStringLiteral("Roboto"));
        QCOMPARE(light.style.cardCornerRadius, 12.0);
        QCOMPARE(light.style.filledButtonMinimumSize, QSize(48, 48));
        QVERIFY(!(light.colors == dark.colors));
        QCOMPARE(&AppTheme::light(), &light); // built once
    }

    void switchRepaintsWidgets()
    {
        QWidget widget;
        // The detector says dark from the start, but an explicit Light mode must not follow it.
        ThemeController controller(ThemeMode::Light, [] { return true; });
        QSignalSpy changed(&controller, &ThemeController::themeChanged);
        QTRY_COMPARE(windowOf(widget), AppTheme::light().colors.background);

        controller.setMode(ThemeMode::Dark);
        // Addresses are compared: the controller and AppTheme must hand out the same theme object,
        // not an equal copy.
        QCOMPARE(&controller.current(), &AppTheme::dark());
        QCOMPARE(&AppTheme::current(), &AppTheme::dark());
        QTRY_COMPARE(windowOf(widget), AppTheme::dark().colors.background);

        controller.setMode(ThemeMode::System); // the detector says dark: nothing changes
        controller.setMode(ThemeMode::Light);
        QTRY_COMPARE(windowOf(widget), AppTheme::light().colors.background);
        // Three mode changes but two signals: light to dark, then dark to light. System resolves
        // to the dark theme already in use. The spy was attached after construction, so the
        // initial theme is not counted.
        QCOMPARE(changed.count(), 2);
    }

    void systemModeFollowsThePlatform()
    {
        bool systemDark = false;
        QWidget widget;
        // Captured by reference, so the detector reports the value at the time it is asked.
        ThemeController controller(ThemeMode::System, [&systemDark] { return systemDark; });
        QTRY_COMPARE(windowOf(widget), AppTheme::light().colors.background);

        // Changing the variable notifies nobody; the event below makes the controller ask the
        // detector again, though it is sent to an ordinary widget.
        systemDark = true;
        QEvent themeChange(QEvent::ThemeChange);
        QCoreApplication::sendEvent(&widget, &themeChange);
        QTRY_COMPARE(windowOf(widget), AppTheme::dark().colors.background);

        // Somebody else's palette is replaced by the theme of the moment.
        QApplication::setPalette(QPalette(Qt::red));
        QTRY_COMPARE(QGuiApplication::palette(), AppTheme::dark().palette);
        QTRY_COMPARE(windowOf(widget), AppTheme::dark().colors.background);
    }

    // The offscreen platform's palette is light: our dark palette must not fool the reading.
    void platformReadingSeesThroughOurPalette()
    {
        // No detector is passed here; the platform reading is called directly below.
        ThemeController controller(ThemeMode::Dark);
        QCOMPARE(QGuiApplication::palette(), AppTheme::dark().palette);
        QVERIFY(!ThemeController::platformPrefersDark());
        // Taking the reading must leave the dark palette in force.
        QTRY_COMPARE(QGuiApplication::palette(), AppTheme::dark().palette);
    }
};

// Widgets need a full QApplication, so the main without a GUI will not do here.
LAPIDOR_TEST_MAIN(TestAppTheme)
} // namespace tst_app_theme
#include "tst_app_theme.moc"
