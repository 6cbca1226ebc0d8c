/*
 * Checks that an icon asked for by name is drawn as one glyph of the icon font. Names are looked
 * up first. Icons are then rendered to images and judged by their pixels: inkBounds gives the size
 * and place of the drawing, inkColor its colour and opacity, so no reference pictures are needed.
 * The application palette is shared state, and the test that changes it puts the saved one back.
 */
#include "core/theme/material_icons.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QtTest>

using namespace lapidor;
using namespace Qt::Literals::StringLiterals;

namespace tst_material_icons {

namespace {

// The bounds of the pixels that carry any ink.
QRect inkBounds(const QImage &image)
{
    // Starts as a null rectangle, which a union ignores, so the first inked pixel sets the bounds.
    // A blank image gives a width and height of 0.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// The colour of the most opaque pixel.
QColor inkColor(const QImage &image)
{
    // Starts fully transparent, and the strict comparison keeps the first of equally opaque
    // pixels. Antialiased edges lose to the solid inside of the glyph.
    QRgb best = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > qAlpha(best))
                best = image.pixel(x, y);
    return QColor::fromRgba(best);
}

QImage render(const QIcon &icon, int side, QIcon::Mode mode = QIcon::Normal)
{
    // The ratio of 1.0 makes side a count of real pixels on any screen. ARGB32 stores colour not
    // multiplied by alpha, so a half-faded pixel still reads as its full colour.
    return icon.pixmap(QSize(side, side), 1.0, mode)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestMaterialIcons : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadsTheShippedFont() { QCOMPARE(materialIconFontFamily(), u"Material Icons"_s); }

    void knowsIconsByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("known");

        for (const char *name : { "home", "menu_book", "architecture", "receipt_long", "settings",
                 "sync", "sync_problem", "error_outline", "info_outline", "circle" })
            QTest::newRow(name) << QString::fromLatin1(name) << true;
        QTest::newRow("nonsense") << u"xqzzy"_s << false;
        QTest::newRow("a name with a suffix the font lacks") << u"home_outlined"_s << false;
        QTest::newRow("one letter") << u"a"_s << false;
        QTest::newRow("empty") << QString() << false;
    }

    void knowsIconsByName()
    {
        QFETCH(QString, name);
        QFETCH(bool, known);
        QCOMPARE(hasMaterialIcon(name), known);
        QCOMPARE(materialIcon(name).isNull(), !known);
    }

    // The name becomes one square glyph filling the icon, not a row of letters.
    void drawsTheGlyphOfTheName()
    {
        const QIcon icon = materialIcon(u"home"_s, 48, Qt::darkBlue);
        QCOMPARE(icon.availableSizes(), QList<QSize> { QSize(48, 48) });

        const QImage image = render(icon, 48);
        const QRect ink = inkBounds(image);
        // The glyph may leave a margin, but an empty or tiny drawing fails; the message prints the
        // measured size, such as 0x0.
        QVERIFY2(ink.width() >= 30 && ink.height() >= 30,
            qPrintable(u"%1x%2"_s.arg(ink.width()).arg(ink.height())));
        QVERIFY(
            double(ink.width()) / ink.height() > 0.8 && double(ink.width()) / ink.height() < 1.25);
        QVERIFY(QRect(0, 0, 48, 48).contains(ink));
        QVERIFY(std::abs(ink.center().x() - 24) <= 3 && std::abs(ink.center().y() - 24) <= 3);
        QCOMPARE(inkColor(image).rgb(), QColor(Qt::darkBlue).rgb());

        // The same text in a text font is a wide row of letters: the check above tells them apart.
        QImage letters(200, 48, QImage::Format_ARGB32);
        letters.fill(Qt::transparent);
        QPainter painter(&letters);
        QFont font = QApplication::font();
        font.setPixelSize(40);
        painter.setFont(font);
        painter.drawText(letters.rect(), Qt::AlignCenter, u"home"_s);
        painter.end();
        const QRect word = inkBounds(letters);
        QVERIFY(double(word.width()) / word.height() > 1.25);

        // Another icon draws another glyph; a bigger request draws bigger.
        QVERIFY(render(materialIcon(u"settings"_s, 48, Qt::darkBlue), 48) != image);
        // The same icon is asked for twice its nominal size. Ink 40 pixels wide at 48 must be over
        // 60 wide at 96, so the old drawing must not be returned unscaled.
        QVERIFY(inkBounds(render(icon, 96)).width() > ink.width() * 3 / 2);
    }

    void colourFollowsThePaletteUnlessGivenAndFadesWhenDisabled()
    {
        const QIcon icon = materialIcon(u"sync"_s);
        const QPalette saved = QGuiApplication::palette();
        QPalette palette = saved;
        palette.setColor(QPalette::WindowText, Qt::red);
        QApplication::setPalette(palette);
        QCOMPARE(inkColor(render(icon, 24)).rgb(), QColor(Qt::red).rgb());
        palette.setColor(QPalette::WindowText, Qt::green);
        QApplication::setPalette(palette);
        // The icon object is the one already drawn in red, so the colour has to be looked up at
        // drawing time and no red pixmap may be reused.
        QCOMPARE(inkColor(render(icon, 24)).rgb(), QColor(Qt::green).rgb());
        QApplication::setPalette(saved);

        const QIcon given = materialIcon(u"sync"_s, 24, Qt::blue);
        const int normal = qAlpha(inkColor(render(given, 24)).rgba());
        const int disabled = qAlpha(inkColor(render(given, 24, QIcon::Disabled)).rgba());
        QCOMPARE(normal, 255);
        // Accepts alpha 81 to 114 out of 255, roughly 32 to 45 percent, which leaves room for
        // rounding.
        QVERIFY2(disabled > 80 && disabled < 115, qPrintable(QString::number(disabled)));
    }
};

LAPIDOR_TEST_MAIN(TestMaterialIcons)
} // namespace tst_material_icons
#include "tst_material_icons.moc"
