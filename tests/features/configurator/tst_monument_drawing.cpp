// The production drawing: its measures, the record taken from a design, and the PDF read back
// with poppler and qpdf.
#include "core/utils/app_assets.h"
#include "features/catalog/domain/catalog_item.h"
#include "features/configurator/domain/configurator_state.h"
#include "features/configurator/domain/monument_drawing_data.h"
#include "features/configurator/domain/monument_pricing.h"
#include "features/configurator/domain/persons.h"
#include "features/configurator/domain/stela_contours.h"
#include "features/configurator/presentation/monument_drawing.h"
#include "features/configurator/presentation/monument_drawing_geometry.h"
#include "support/qtest_configurator.h"
#include "support/run_task.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace lapidor;
using namespace lapidor::drawing;
using namespace Qt::Literals::StringLiterals;

namespace tst_monument_drawing {

using DataEdit = std::function<void(MonumentDrawingData &)>;
} // namespace tst_monument_drawing
// The macro specialises a template of Qt's own, so it has to stand at global scope; the namespace
// is closed for it and opened again. Without it DataEdit could not be a column type of the
// data-driven tests.
Q_DECLARE_METATYPE(tst_monument_drawing::DataEdit)
namespace tst_monument_drawing {
using StateEdit = std::function<void(ConfiguratorState &)>;

namespace {

// The buffer writes straight into bytes, so the returned array is a complete PNG file in memory.
QByteArray pngOf(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// One person on a 60 × 100 stela with pedestal and open bed, no works: the smallest drawing.
MonumentDrawingData singleDrawing()
{
    // The tests take this record as their base and change single fields, so the figures here are
    // also the ones the expected page texts are worked out from.
    MonumentDrawingData d;
    d.orgName = u"Гранит-Мастер"_s;
    d.code = u"черновик 4821"_s;
    // Printed as 05.03.2026; the time of day appears in none of the expected texts.
    d.date = DateTime::local(2026, 3, 5, 14, 30);
    d.graniteName = u"Габбро-диабаз"_s;
    d.shapeName = u"Арка"_s;
    d.bevelMm = 8;
    // Measures are held in centimetres and printed in millimetres: 60 becomes 600.
    d.stelaWidthCm = 60;
    d.stelaHeightCm = 100;
    d.stelaThicknessCm = 8;
    d.tumbaOn = true;
    d.tumbaWidthCm = 60;
    d.tumbaHeightCm = 15;
    d.tumbaDepthCm = 20;
    d.cvetnikOn = true;
    d.cvetnikType = u"открытый"_s;
    d.cvetnikWidthCm = 60;
    d.cvetnikLengthCm = 100;
    d.plateWidthCm = 60;
    d.plateLengthCm = 100;
    d.plateThicknessCm = 5;
    // One list of lines for each person; portraits below runs parallel to it, index by index.
    d.personLines = { { u"ИВАНОВ"_s, u"Иван Петрович"_s, u"01.01.1950 — 02.02.2020"_s } };
    d.portraits = { true };
    d.fontName = u"Академическая"_s;
    d.letterStyleName = u"Гравировка"_s;
    d.decorName = u"Нет"_s;
    // The order of the nine lines counts, since other tests reach them by index: 6 is the works, 7
    // the installation, 8 the delivery. A zero amount is expected to leave its line off the page.
    // The half in 320.5 makes rounding visible, as it prints as 321.
    d.prices = { { u"Стела"_s, 1500 }, { u"Тумба"_s, 320.5 }, { u"Цветник / плита"_s, 0 },
        { u"Гравировка"_s, 0 }, { u"Ограда"_s, 0 }, { u"Благоустройство"_s, 0 },
        { u"Монтаж и работы"_s, 0 }, { u"Установка"_s, 0 }, { u"Доставка"_s, 0 } };
    // The sum of the lines, 1500 + 320.5, entered by hand: nothing here recomputes it when a test
    // changes a price, and the page prints this field as it stands, rounded to 1821.
    d.total = 1820.5;
    d.logo = readAppAsset(u"assets/branding/logo_full.png"_s);
    return d;
}

// The bold font goes first and the regular one second; both are plain byte arrays, so the compiler
// would not notice a swap.
QByteArray renderDrawing(const MonumentDrawingData &data)
{
    return test::runTask(buildMonumentDrawingPdf(data,
        readAppAsset(u"assets/web3d/fonts/PTSans-Bold.ttf"_s),
        readAppAsset(u"assets/web3d/fonts/PTSans-Regular.ttf"_s)));
}

// A PDF in a file of its own, read back with the command-line tools.
struct DrawingFile
{
    // Must be declared before path, because members are initialised in order of declaration and
    // path asks dir for its name. The directory is deleted with this object, so the PDF can be
    // read only as long as the object lives.
    QTemporaryDir dir;
    QString path;

    // QFile is local to the constructor: its destructor closes and flushes the file before a tool
    // can open it. A short write ends the whole test run, as no later check would mean anything.
    explicit DrawingFile(const QByteArray &bytes)
        : path(dir.filePath(u"drawing.pdf"_s))
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write the PDF");
    }

    // The tool's output; exitCode receives its exit code.
    QString run(const QString &tool, QStringList args, int *exitCode = nullptr) const
    {
        // Each call starts a new process and blocks for up to 60 seconds. Running out of time only
        // logs a warning; the caller then sees it as text missing from the output.
        QProcess process;
        process.start(tool, args);
        if (!process.waitForFinished(60000))
            qWarning().noquote() << tool << "did not finish";
        // A crashed tool reports -1, which cannot be mistaken for success.
        if (exitCode)
            *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        // Only standard output is returned; what a tool writes to its error stream is not part of
        // the text that tests search.
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // The page's text with blanks collapsed; page 1 is one column, read line by line.
    QString text(int page) const
    {
        // With -layout a label and its value on the same row stay together, so "Стела 1500 BYN"
        // can be sought as one string. The other pages are read in the tool's own reading order.
        QStringList mode;
        if (page == 1)
            mode << u"-layout"_s;
        // Giving the same number to -f and -l limits the output to one page, and the final "-"
        // sends it to standard output. simplified() turns line breaks into blanks too, so expected
        // strings may span printed rows but need single blanks.
        return run(u"pdftotext"_s,
            mode + QStringList { u"-enc"_s, u"UTF-8"_s, u"-f"_s, QString::number(page), u"-l"_s, QString::number(page), path,
                u"-"_s })
            .simplified();
    }

    // Gives -1 when pdfinfo prints no page count, for instance on an unreadable file, so a
    // comparison with a real count fails.
    int pages() const
    {
        const QRegularExpressionMatch m
            = QRegularExpression(u"Pages:\\s+(\\d+)"_s).match(run(u"pdfinfo"_s, { path }));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
};

// The outline of a model as the catalogue's contours give it.
QList<QPointF> modelContour(const QString &code)
{
    // The file is keyed by model code, and the outline is the "pts" entry under that key.
    const Json contours = jsonParse(readAppAsset(u"assets/web3d/contours.json"_s));
    return parseStelaContourPts(contours.at(code.toStdString()).at("pts"));
}

// Whether the box lies inside the outline: its edges walked every half point, a hair inside.
bool boxInsideOutline(const QPolygonF &outline, const QRectF &box)
{
    // Shrinking by 0.01 on each side lets a box that touches the outline exactly count as inside,
    // where a point on the line itself could fall either way.
    const QRectF inner = box.adjusted(0.01, 0.01, -0.01, -0.01);
    const auto inside = [&](QPointF p) { return outline.containsPoint(p, Qt::OddEvenFill); };
    // Walking the edges, not just testing the corners, catches an outline that dips into the box
    // between two corners, such as the notch at the top of a heart.
    for (double x = inner.left(); x <= inner.right(); x += 0.5) {
        if (!inside({ x, inner.top() }) || !inside({ x, inner.bottom() }))
            return false;
    }
    for (double y = inner.top(); y <= inner.bottom(); y += 0.5) {
        if (!inside({ inner.left(), y }) || !inside({ inner.right(), y }))
            return false;
    }
    // The half-point steps can stop short of the far end: on an edge 10.2 long the last one is at
    // 10.0. The corner where both walks end is therefore tested by itself.
    return inside(inner.bottomRight());
}

// The id is the code in lower case, while the state's map of works is keyed by the code as given.
CatalogItem drawingItem(const QString &code, const QString &name, double price, const QString &uom)
{
    CatalogItem item;
    item.id = code.toLower();
    item.code = code;
    item.name = name;
    item.basePrice = price;
    item.uom = uom;
    item.group = u"services"_s;
    return item;
}

} // namespace

// Qt Test runs the private slots one by one. A slot ending in _data fills the table for the slot
// of the same name, which then runs once for each row and picks up its columns with QFETCH by name
// and type. Each test builds its own record or state, so none depends on another having run. The
// early tests check pure measures and texts, the later ones the record and the finished PDF.
class TestMonumentDrawing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void facadeLayoutFitsTheStela_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("drawW");
        QTest::addColumn<double>("drawH");
        QTest::addColumn<double>("ox");
        // The longer side is drawn 158 points long: 100 cm gives a scale of 1.58, so 60 cm become
        // 94.8. The drawing is centred on x = 125, hence ox = 125 - 94.8 / 2 = 77.6.
        QTest::newRow("tall 60×100") << 60.0 << 100.0 << 94.8 << 158.0 << 77.6;
        QTest::newRow("wide 200×100") << 200.0 << 100.0 << 158.0 << 79.0 << 46.0;
        QTest::newRow("square") << 80.0 << 80.0 << 158.0 << 158.0 << 46.0;
        // A width of zero must not yield an empty drawing, so the proportion falls back to one to
        // one.
        QTest::newRow("no width draws a square") << 0.0 << 100.0 << 158.0 << 158.0 << 46.0;
    }
    void facadeLayoutFitsTheStela()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(double, drawW);
        QFETCH(double, drawH);
        QFETCH(double, ox);
        const FacadeLayout l = facadeLayout(width, height);
        QCOMPARE(l.drawW, drawW);
        QCOMPARE(l.drawH, drawH);
        QCOMPARE(l.ox, ox);
        // The mappings: the stela's corners and its middle.
        QCOMPARE(l.xT(-0.5), ox);
        // Across, the stela runs from -0.5 to 0.5 about its middle; upwards it runs from 0 at the
        // foot to 1 at the top.
        QCOMPARE(l.xT(0.5), ox + drawW);
        // Page coordinates grow downwards, so the top of the stela has the smaller y, and that
        // stays at 46 whatever the proportions.
        QCOMPARE(l.yT(1), 46.0);
        QCOMPARE(l.yT(0), 46 + drawH);
        // yU is the same height measured upwards from a line at 250, so yT and yU of one point add
        // up to 250.
        QCOMPARE(l.yU(0), 250 - (46 + drawH));
    }

    void planBoxKeepsTheBedsProportions_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("length");
        QTest::addColumn<double>("p");
        QTest::addColumn<double>("q");
        QTest::addColumn<double>("left");
        // The scale is the smaller of 104 / length and 194 / width. Here 104 / 100 = 1.04 gives
        // 62.4 × 104, centred on x = 137: 137 - 31.2 = 105.8.
        QTest::newRow("60×100") << 60.0 << 100.0 << 62.4 << 104.0 << 105.8;
        QTest::newRow("100×100") << 100.0 << 100.0 << 104.0 << 104.0 << 85.0;
        // By length alone the bed would be 208 wide; the width limit of 194 takes over, and the
        // scale drops to 0.97.
        QTest::newRow("wide 200×100") << 200.0 << 100.0 << 194.0 << 97.0 << 40.0;
    }
    void planBoxKeepsTheBedsProportions()
    {
        QFETCH(double, width);
        QFETCH(double, length);
        QFETCH(double, p);
        QFETCH(double, q);
        QFETCH(double, left);
        const PlanBox box = planBox(width, length);
        QVERIFY(qFuzzyCompare(box.width, p));
        QVERIFY(qFuzzyCompare(box.height, q));
        QVERIFY(qFuzzyCompare(box.left, left));
    }

    void silhouettes()
    {
        // Outlines start at the lower left corner, follow the foot to the right and climb the
        // right side, with y upwards and both axes scaled to the stela.
        const QList<QPointF> rectangle { { -0.5, 0 }, { 0.5, 0 }, { 0.5, 1.0 }, { -0.5, 1.0 } };
        QCOMPARE(stelaSilhouette(u"flat"_s, std::nullopt), rectangle);
        // A model's contour of fewer than 3 points draws the rectangle; 3 are the outline.
        QCOMPARE(stelaSilhouette(u"model"_s, QList<QPointF> { { -0.5, 0 }, { 0.5, 0 } }), rectangle);
        const QList<QPointF> triangle { { -0.5, 0 }, { 0.5, 0 }, { 0, 1 } };
        QCOMPARE(stelaSilhouette(u"model"_s, triangle), triangle);
        // The right edge ends at 0.776 of the height and the left one at full height, so the top
        // slopes down to the right.
        QCOMPARE(stelaSilhouette(u"slant"_s, std::nullopt),
            (QList<QPointF> { { -0.5, 0 }, { 0.5, 0 }, { 0.5, 0.776 }, { -0.5, 1.0 } }));
        QCOMPARE(stelaSilhouette(u"arch"_s, std::nullopt).size(), 7);
        QCOMPARE(stelaSilhouette(u"wave"_s, std::nullopt).at(4), QPointF(0, 0.928));
        // The half circle: 3 points, 15 on the arc from right to left, the closing one.
        const QList<QPointF> round = stelaSilhouette(u"round"_s, std::nullopt);
        // The arc holds indexes 3 to 17, which puts its crown at index 10, and index 18 closes it.
        // In these scaled units it rises from 0.712 to 1.0 while spanning the full width.
        QCOMPARE(round.size(), 19);
        QCOMPARE(round.at(3), QPointF(0.5, 0.712));
        // qFuzzyCompare is relative and useless against zero, so the middle's x is held to an
        // absolute bound instead.
        QVERIFY(qAbs(round.at(10).x()) < 1e-12 && qFuzzyCompare(round.at(10).y(), 1.0));
        QVERIFY(qFuzzyCompare(round.at(17).x(), -0.5));
        QCOMPARE(round.last(), QPointF(-0.5, 0.712));

        // Shape names and ids both ways.
        for (const QString &shape : { u"model"_s, u"flat"_s, u"arch"_s, u"round"_s, u"wave"_s, u"slant"_s })
            QCOMPARE(drawingShapeId(drawingShapeName(shape)), shape);
        // An unknown id and an unknown name both get a fallback, so a shape added elsewhere still
        // yields a name and an outline.
        QCOMPARE(drawingShapeName(u"heart"_s), u"Прямой"_s);
        QCOMPARE(drawingShapeId(u"Ромб"_s), u"flat"_s);
    }

    void wrapCutsAtBlanks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("rows");
        // The text is exactly 13 characters long: a row may be as long as the limit.
        QTest::newRow("fits") << u"Иван Петрович"_s << 13 << QStringList { u"Иван Петрович"_s };
        // "один два" fills the 8 characters; "три четыре" would need 10, so each of the two gets
        // its own row.
        QTest::newRow("greedy") << u"один два три четыре"_s << 8
                                << QStringList { u"один два"_s, u"три"_s, u"четыре"_s };
        // A word longer than the limit is never split, so a row can exceed it. Callers have to
        // allow for that, as the fitting of the engraving does below.
        QTest::newRow("long word alone, uncut")
            << u"а Константинопольский б"_s << 6 << QStringList { u"а"_s, u"Константинопольский"_s, u"б"_s };
        // Splitting at each blank gives "аа", an empty piece and "бб". Joining the empty piece
        // adds one blank, 3 characters in all; adding "бб" would make 6, over the limit of 4.
        QTest::newRow("double blank keeps an empty piece")
            << u"аа  бб"_s << 4 << QStringList { u"аа "_s, u"бб"_s };
    }
    void wrapCutsAtBlanks()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QStringList, rows);
        QCOMPARE(wrapDrawingRows(text, limit), rows);
    }

    void inscriptionLinesSizeThemselves()
    {
        // Capitals of two characters are not bold; "ИВАНОВ" is bold at 8 while it fits.
        QVERIFY(!inscriptionSizing(u"ИВ"_s, 150).bold);
        // Six characters of 5.2 take 31.2 points, far below the 0.95 × 150 = 142.5 available, so
        // the size is not reduced.
        const InscriptionSizing surname = inscriptionSizing(u"ИВАНОВ"_s, 150);
        QVERIFY(surname.bold);
        QCOMPARE(surname.size, 8.0);
        QCOMPARE(surname.charWidth, 5.2);
        const InscriptionSizing name = inscriptionSizing(u"Иван Петрович"_s, 150);
        QVERIFY(!name.bold);
        QCOMPARE(name.size, 7.0);
        // 0.95 × 40 = 38 points for 13 characters of 4: shrunk to 7 × 38 / 52.
        const InscriptionSizing narrow = inscriptionSizing(u"Иван Петрович"_s, 40);
        QVERIFY(qFuzzyCompare(narrow.size, 7 * 38.0 / 52));
        // The shrunk size is just what makes all 13 characters fit, so the name stays in one row.
        QCOMPARE(narrow.rowChars, 13);
        // A very long line stops shrinking at 3 and is cut into rows of at least 4 characters.
        const QString epic = QString(u"Слово "_s).repeated(30).trimmed();
        const InscriptionSizing tiny = inscriptionSizing(epic, 5);
        // At size 3 a column of 5 points has room for about two characters; both lower limits
        // apply here, the one on size and the one on row length.
        QCOMPARE(tiny.size, 3.0);
        QCOMPARE(tiny.rowChars, 4);
        const QStringList rows = wrapDrawingRows(epic, tiny.rowChars);
        // Each word has 5 letters against a limit of 4, so none can share a row and the 30 words
        // give 30 rows.
        QCOMPARE(rows.size(), 30);
        QCOMPARE(rows.first(), u"Слово"_s);
        // The portrait frame: 0.4 of a single column, 0.62 of several, at least 24, at most 0.9.
        QCOMPARE(portraitFrameWidth(158, 1), 0.4 * 158);
        // 0.62 × 39.5 is 24.49, just above the minimum, so the proportional width holds.
        QCOMPARE(portraitFrameWidth(39.5, 4), 0.62 * 39.5 < 24 ? 24.0 : 0.62 * 39.5);
        // 0.62 × 20 = 12.4 is first raised to 24 and then cut to 0.9 × 20 = 18. The upper bound
        // has to come last, or the frame would be wider than its column.
        QCOMPARE(portraitFrameWidth(20, 4), 18.0);
    }

    // The engraving stays inside the stela: every frame and text lies in a box that lies inside
    // the outline. Where the columns' own places stay inside, they are kept.
    void engravingStaysInsideTheOutline_data()
    {
        // An empty contour stands for none, persons and portraits run parallel, and ownPlaces
        // marks the rows where the layout must not move anything.
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QList<QPointF>>("contour");
        QTest::addColumn<double>("width");
        QTest::addColumn<QList<QStringList>>("persons");
        QTest::addColumn<QList<bool>>("portraits");
        QTest::addColumn<QString>("epitaph");
        QTest::addColumn<bool>("ownPlaces");
        // A heart narrows towards the foot and has a notch at the top, so a plain rectangular
        // layout would run over its edge.
        const QList<QPointF> heart = modelContour(u"PM-19"_s);
        const QStringList ivanov { u"ИВАНОВ"_s, u"Иван Петрович"_s, u"01.01.1950 — 02.02.2020"_s };
        const QStringList ivanova { u"ИВАНОВА"_s, u"Мария Сергеевна"_s, u"1952 — 2021"_s };
        QTest::newRow("heart, one person with portrait")
            << u"model"_s << heart << 50.0 << QList<QStringList> { ivanov } << QList<bool> { true }
            << u"Помним, любим, скорбим"_s << false;
        QTest::newRow("heart, two persons")
            << u"model"_s << heart << 50.0 << QList<QStringList> { ivanov, ivanova }
            << QList<bool> { true, true } << u"Помним, любим, скорбим"_s << false;
        // The third person alone has a portrait and the fourth a much longer surname, so the four
        // columns differ in what they need.
        QTest::newRow("arch, family of four")
            << u"arch"_s << QList<QPointF>() << 60.0
            << QList<QStringList> { { u"А"_s }, { u"Б"_s }, { u"В"_s }, { u"ГРИГОРЬЕВ"_s } }
            << QList<bool> { false, false, true, false } << QString() << false;
        QTest::newRow("straight stela keeps the columns' places")
            << u"flat"_s << QList<QPointF>() << 60.0 << QList<QStringList> { ivanov }
            << QList<bool> { false } << u"Помним"_s << true;
    }
    void engravingStaysInsideTheOutline()
    {
        QFETCH(QString, shape);
        QFETCH(QList<QPointF>, contour);
        QFETCH(double, width);
        QFETCH(QList<QStringList>, persons);
        QFETCH(QList<bool>, portraits);
        QFETCH(QString, epitaph);
        QFETCH(bool, ownPlaces);
        // The height is fixed at 100, so the width alone sets the proportions: 50 is drawn 79
        // points wide.
        const FacadeLayout layout = facadeLayout(width, 100);
        const QPolygonF outline = facadeOutline(layout,
            stelaSilhouette(shape, contour.isEmpty() ? std::nullopt : std::optional(contour)));
        const FacadeEngraving e = facadeEngraving(layout, outline, persons, portraits, epitaph);
        // Checked first, since the boxes below say little about a layout that has given up on
        // fitting.
        QVERIFY(e.fits);
        QVERIFY(boxInsideOutline(outline, e.box));
        // Frames and texts may end exactly on the edge of the box; the margin of 1e-6 absorbs
        // rounding in the sums that placed them.
        const QRectF room = e.box.adjusted(-1e-6, -1e-6, 1e-6, 1e-6);
        for (const QRectF &frame : e.frames)
            QVERIFY(room.contains(frame));
        int inscriptions = 0;
        for (const FacadeText &text : e.texts) {
            QVERIFY2(room.contains(text.box), qPrintable(text.text));
            QVERIFY(text.size >= 3);
            // The comparison counts as 0 or 1. The epitaph is kept out of the number, because only
            // the persons' lines are compared with it.
            inscriptions += text.kind == FacadeText::Kind::Inscription;
        }
        // No text runs into another.
        for (qsizetype i = 0; i < e.texts.size(); ++i) {
            // Each pair is looked at once. Boxes that merely share an edge do not count as
            // intersecting, so rows may be set directly under one another.
            for (qsizetype j = i + 1; j < e.texts.size(); ++j)
                QVERIFY2(!e.texts[i].box.intersects(e.texts[j].box),
                    qPrintable(e.texts[i].text + u" / "_s + e.texts[j].text));
        }
        int lines = 0;
        for (const QStringList &person : persons)
            lines += int(person.size());
        // At least, not exactly: a line wrapped into several rows gives several texts.
        QVERIFY(inscriptions >= lines); // nothing left out
        QCOMPARE(int(e.frames.size()), int(portraits.count(true)));
        if (ownPlaces) {
            // The surname where the columns put it: centred at the top, bold at 8.
            const FacadeText &surname = e.texts.first();
            QCOMPARE(surname.text, u"ИВАНОВ"_s);
            QCOMPARE(surname.size, 8.0);
            // The position is the text's left end, so centring takes half the estimated width off
            // the middle: 125 - 31.2 / 2 = 109.4.
            QVERIFY(qFuzzyCompare(surname.at.x(), layout.xT(0) - 6 * 5.2 / 2));
            // Six points below the stela's top at 46.
            QCOMPARE(surname.at.y(), 52.0);
        }
    }

    // A name that is too long for the heart even at the least size is flagged, on the drawing
    // too; the drawings that fit say nothing of it.
    void engravingThatCannotFitIsFlagged()
    {
        const FacadeLayout layout = facadeLayout(50, 100);
        const QList<QPointF> heart = modelContour(u"PM-19"_s);
        const QPolygonF outline = facadeOutline(layout, stelaSilhouette(u"model"_s, heart));
        // There is no blank to wrap at, so only shrinking could help. Even at size 3 and 0.65 of
        // it per character, 60 letters take 117 points, while the whole stela is drawn 79 wide.
        const QString endless = QString(u"Б"_s).repeated(60);
        QVERIFY(!facadeEngraving(layout, outline, { { endless } }, { false }, QString()).fits);
        // Forty lines are too tall for it as well.
        QStringList many;
        // These lines are short enough one by one; here it is their number that exceeds the room.
        for (int i = 0; i < 40; ++i)
            many.append(u"Строка %1"_s.arg(i));
        QVERIFY(!facadeEngraving(layout, outline, { many }, { false }, QString()).fits);

        const QString warning = u"Текст не помещается в контур стелы"_s;
        MonumentDrawingData data = singleDrawing();
        // The base record is an arch, so name, contour and width change together to describe the
        // heart.
        data.shapeName = u"По модели"_s;
        data.contourPts = heart;
        data.stelaWidthCm = 50;
        data.personLines = { { endless } };
        QVERIFY(DrawingFile(renderDrawing(data)).text(2).contains(warning));
        // The same record with only the text replaced, so the length of the name alone decides
        // whether the warning appears.
        data.personLines = { { u"ИВАНОВ"_s, u"Иван Петрович"_s } };
        QVERIFY(!DrawingFile(renderDrawing(data)).text(2).contains(warning));
    }

    void textsOfTheDrawing()
    {
        // Centimetres in, whole millimetres out, with halves rounded away from zero: 62.5 becomes
        // 63 and -62.5 becomes -63.
        QCOMPARE(drawingMm(6.25), u"63"_s);
        QCOMPARE(drawingMm(-6.25), u"-63"_s);
        // -0.1 mm rounds to zero and must print without a minus sign.
        QCOMPARE(drawingMm(-0.01), u"0"_s);
        QCOMPARE(drawingMm(100), u"1000"_s);
        QCOMPARE(monumentKindSuffix(1, false), u", одиночный"_s);
        QCOMPARE(monumentKindSuffix(2, true), u", двойной"_s);
        QCOMPARE(monumentKindSuffix(3, true), u", тройной"_s);
        QCOMPARE(monumentKindSuffix(4, true), u", семейный"_s);
        // With no persons counted, the double flag decides: it gives the double kind, and without
        // it there is no suffix at all.
        QCOMPARE(monumentKindSuffix(0, true), u", двойной"_s);
        QCOMPARE(monumentKindSuffix(0, false), QString());
        QCOMPARE(workQuantityText(2.5, u"sqm"_s), u"2.5 м²"_s);
        QCOMPARE(workQuantityText(3, u"pcs"_s), u"3 шт"_s);
        // At most one decimal is kept, and a whole number shows none.
        QCOMPARE(workQuantityText(1.25, u"mtr"_s), u"1.3 м.п."_s);
        QCOMPARE(workQuantityText(2, u"hour"_s), u"2 ч"_s);
        QCOMPARE(drawingLetterStyleName(u"metal_gold"_s), u"Накладные, бронза"_s);
        // A style without a name of its own is printed as its id, not left blank.
        QCOMPARE(drawingLetterStyleName(u"laser"_s), u"laser"_s);
        QCOMPARE(drawingDraftCode(DateTime::fromMillisecondsSinceEpoch(1'767'000'004'821)), u"черновик 4821"_s);
        // The number comes from the last digits of the millisecond clock, printed without leading
        // zeros, so a round moment gives a plain 0.
        QCOMPARE(drawingDraftCode(DateTime::fromMillisecondsSinceEpoch(1'767'000'000'000)), u"черновик 0"_s);
    }

    // The record of a design: persons, works, prices, names, the number.
    void recordOfTheDesign()
    {
        ConfiguratorState s;
        // The test selects no work itself, yet this item comes back as a row of quantity 1; its
        // price of 200 is the figure checked at the end.
        s.catalog.blgWorks.insert(u"BLG-22"_s, drawingItem(u"BLG-22"_s, u"Установка стелы"_s, 200, u"pcs"_s));
        // Has to come before the writes to extraPersons, which it makes room for. The first two
        // persons have members of their own, so extraPersons[0] is the third.
        applyPersonCount(s, 3);
        s.persons.person1.surname = u"Иванов"_s;
        // These bytes need not be a picture, as the record only notes that a portrait exists. The
        // second person gets none, which shows that the flags keep their places.
        s.persons.person1.portraitBytes = "p1";
        s.persons.extraPersons[0].surname = u"Петров"_s;
        s.persons.extraPersons[0].portraitBytes = "p3";
        // Blanks and line breaks alone count as no epitaph.
        s.engraving.epitaph = u"   \n  "_s;
        // An unknown font id falls back to the default font's name.
        s.engraving.textFont = u"no-such-font"_s;
        s.engraving.letterStyle = u"engrave_gold"_s;
        s.engraving.decorType = u"roses"_s;
        s.monument.stelaShape = u"arch"_s;
        // Set although the shape is an arch: the record has to drop it now and take it up once the
        // shape becomes "model" below.
        s.monument.contourPts = QList<QPointF> { { -0.5, 0 }, { 0.5, 0 }, { 0, 1 } };
        // The closed type of bed is what brings in the plate, seen in plateOn.
        s.monument.cvetnikType = u"закрытый"_s;
        // Slash and line break both separate lines; the pieces are trimmed, and the empty one
        // after the last slash is dropped.
        s.monument.plateText = u"Помним / любим\nскорбим /  "_s;
        // A decimal comma is accepted and has to arrive as 150.5.
        s.rates.installPriceText = u"150,5"_s;
        const DateTime now = DateTime::fromMillisecondsSinceEpoch(1'767'000'012'345);

        MonumentDrawingData d = buildDrawingData(s, std::nullopt, QByteArray("logo"), u"Орг"_s, now);
        QCOMPARE(d.code, u"черновик 12345"_s);
        QCOMPARE(d.date, now);
        QCOMPARE(d.orgName, u"Орг"_s);
        QCOMPARE(d.personLines.size(), 3);
        QCOMPARE(d.personLines[0].first(), u"ИВАНОВ"_s);
        QCOMPARE(d.personLines[2].first(), u"ПЕТРОВ"_s);
        QCOMPARE(d.portraits, (QList<bool> { true, false, true }));
        QVERIFY(d.isDouble);
        QCOMPARE(d.epitaph, QString());
        QCOMPARE(d.fontName, u"Академическая"_s);
        QCOMPARE(d.letterStyleName, u"Гравировка, позолота"_s);
        QCOMPARE(d.decorName, u"Розы"_s);
        QCOMPARE(d.shapeName, u"Арка"_s);
        QVERIFY(!d.contourPts); // only the shape "model" takes the contour
        QVERIFY(d.plateOn);
        QCOMPARE(d.plateLines, (QStringList { u"Помним"_s, u"любим"_s, u"скорбим"_s }));
        QCOMPARE(d.prices.size(), 9);
        QCOMPARE(d.prices[7], (MonumentPriceLine { u"Установка"_s, 150.5 }));
        QCOMPARE(d.prices[8], (MonumentPriceLine { u"Доставка"_s, 0 }));
        // Taken from the pricing itself, so the sheet and the configurator cannot show different
        // sums.
        QCOMPARE(d.total, total(s));
        QVERIFY(!d.screenshot);
        QCOMPARE(d.logo, QByteArray("logo"));
        QCOMPARE(d.works.size(), 1);
        QCOMPARE(d.works[0], (MonumentWorkRow { u"Установка стелы"_s, 1, u"pcs"_s, 200, 200 }));

        // Switched off, the works are left out whatever is selected; an order's number wins.
        s.sections.worksOn = false;
        s.output.lastOrderNumber = u"12/2025"_s;
        s.monument.stelaShape = u"model"_s;
        // Built anew from the changed state; the first record is a separate value and would not
        // follow those changes.
        d = buildDrawingData(s, QByteArray("shot"), std::nullopt, u"Орг"_s, now);
        QVERIFY(d.works.isEmpty());
        // The works have to vanish from the price lines as well as from the table, or the lines
        // would no longer match the total.
        QCOMPARE(d.prices[6].amount, 0.0);
        QCOMPARE(d.code, u"12/2025"_s);
        QCOMPARE(d.contourPts->size(), 3);
        QCOMPARE(d.screenshot, QByteArray("shot"));
    }

    // Both pages read back: the texts the Part prints, for one and for several persons.
    void pdfReadsBack_data()
    {
        // Each row holds an edit to the base record, the strings both pages must show, and the
        // strings that may appear on neither.
        QTest::addColumn<DataEdit>("edit");
        QTest::addColumn<QStringList>("page1");
        QTest::addColumn<QStringList>("page2");
        QTest::addColumn<QStringList>("absent");
        // Leaves the base record as it is, so that the first row has the same type of edit as the
        // others.
        const DataEdit none = [](MonumentDrawingData &) { };

        // The stela lists its height first and the pedestal its width first, hence 1000×600
        // against 600×150. Absent are the zero prices, the decoration named "Нет" and the
        // numbering "1. ", which is used only for several persons.
        QTest::newRow("one person")
            << none
            << QStringList { u"Эскиз памятника"_s, u"№ черновик 4821 · 05.03.2026"_s, u"Гранит-Мастер"_s,
                   u"Гранит Габбро-диабаз"_s, u"Форма стелы Арка, одиночный"_s,
                   u"Стела, В×Ш×Т 1000×600×80 мм"_s, u"Тумба, Ш×В×Г 600×150×200 мм"_s,
                   u"Цветник (открытый) 600×1000 мм"_s, u"Стела 1500 BYN"_s, u"Тумба 321 BYN"_s,
                   u"ИТОГО 1821 BYN"_s, u"Эскиз предварительный, требует согласования. Размеры — в мм."_s }
            << QStringList { u"Производственный чертёж"_s, u"Фасад"_s, u"План участка (вид сверху)"_s,
                   u"Спецификация"_s, u"Фаска 8 мм"_s, u"Гравировка"_s, u"Шрифт Академическая"_s,
                   u"Исполнение букв Гравировка"_s, u"Текст ИВАНОВ · Иван Петрович · 01.01.1950 — 02.02.2020"_s,
                   u"Портрет есть"_s, u"изголовье"_s, u"портрет"_s,
                   u"Все линейные размеры — в миллиметрах. Гравировка — шрифт «Академическая», исполнение: Гравировка."_s }
            << QStringList { u"Монтаж и работы"_s, u"Цветник / плита"_s, u"Ограда"_s, u"Декор"_s, u"Плита,"_s,
                   u"Эпитафия"_s, u"1. "_s };

        QTest::newRow("two persons, closed bed, works")
            << DataEdit([](MonumentDrawingData &d) {
                   d.code = u"12/2025"_s;
                   d.personLines.append({ u"ИВАНОВА"_s, u"Мария"_s });
                   d.portraits = { true, true };
                   d.isDouble = true;
                   d.cvetnikType = u"закрытый"_s;
                   d.plateOn = true;
                   d.epitaph = u"Помним\nлюбим"_s;
                   d.decorName = u"Розы"_s;
                   d.plateLines = { u"Помним"_s, u"скорбим"_s };
                   d.works = { { u"Укладка плитки"_s, 2.5, u"sqm"_s, 40, 100 },
                       { u"Установка вазы"_s, 3, u"pcs"_s, 15.5, 46.5 } };
                   d.prices[6].amount = 146.5;
                   // A total of zero is still printed, unlike a price line of zero.
                   d.total = 0;
               })
            << QStringList { u"№ 12/2025"_s, u"Форма стелы Арка, двойной"_s, u"Плита, Ш×Д×Т 600×1000×50 мм"_s,
                   u"Эпитафия Помним / любим"_s, u"Монтаж и работы 147 BYN"_s, u"ИТОГО 0 BYN"_s }
            << QStringList { u"Текст 1. ИВАНОВ · Иван Петрович"_s, u"Текст 2. ИВАНОВА · Мария"_s,
                   u"Портрет 1, 2"_s, u"Декор Розы"_s, u"Надпись на плите Помним / скорбим"_s,
                   u"плита 600×1000"_s, u"Монтаж и работы"_s, u"Работа Кол-во Цена Сумма"_s,
                   u"Укладка плитки 2.5 м² 40 BYN 100 BYN"_s, u"Установка вазы 3 шт 16 BYN 47 BYN"_s, u"Помним"_s }
            << QStringList { u"Портрет есть"_s, u"одиночный"_s };

        QTest::newRow("family of four, bed off, no logo")
            << DataEdit([](MonumentDrawingData &d) {
                   // The fourth person has no lines at all but keeps a number, "Текст 4.", and
                   // still counts towards the family kind.
                   d.personLines = { { u"А"_s }, { u"Б"_s }, { u"В"_s }, {} };
                   d.portraits = { false, false, true, false };
                   d.isDouble = true;
                   // Without the bed the whole plan goes, together with its heading and the mark
                   // for the head end.
                   d.cvetnikOn = false;
                   d.tumbaOn = false;
                   d.logo.reset();
                   d.orgName.clear();
               })
            << QStringList { u"Форма стелы Арка, семейный"_s }
            << QStringList { u"Текст 1. А"_s, u"Текст 4."_s, u"Портрет 3"_s }
            << QStringList { u"План участка"_s, u"изголовье"_s, u"Тумба,"_s, u"Цветник ("_s, u"Гранит-Мастер"_s };
    }
    void pdfReadsBack()
    {
        QFETCH(DataEdit, edit);
        QFETCH(QStringList, page1);
        QFETCH(QStringList, page2);
        QFETCH(QStringList, absent);
        // A fresh record for each row, so edits do not add up.
        MonumentDrawingData data = singleDrawing();
        edit(data);
        const DrawingFile file(renderDrawing(data));
        QCOMPARE(file.pages(), 2);
        // Each page is extracted once and kept, as every call starts a process.
        const QString first = file.text(1);
        const QString second = file.text(2);
        for (const QString &text : page1)
            QVERIFY2(first.contains(text), qPrintable(text + u"\n— page 1: "_s + first));
        for (const QString &text : page2)
            QVERIFY2(second.contains(text), qPrintable(text + u"\n— page 2: "_s + second));
        for (const QString &text : absent)
            QVERIFY2(!first.contains(text) && !second.contains(text), qPrintable(text));
    }

    // PT Sans embedded (regular and bold), A4 pages, a file qpdf finds sound, with a picture.
    void pdfIsSoundWithEmbeddedFonts()
    {
        MonumentDrawingData data = singleDrawing();
        // 800 pixels is a width that can be recognised later in the list of images.
        data.screenshot = pngOf(QSize(800, 600), QColor(0x88, 0x99, 0xAA));
        const DrawingFile file(renderDrawing(data));
        int code = -1;
        const QString fonts = file.run(u"pdffonts"_s, { file.path }, &code);
        QCOMPARE(code, 0);
        QVERIFY2(fonts.contains(u"PTSans-Regular"_s) && fonts.contains(u"PTSans-Bold"_s), qPrintable(fonts));
        // pdffonts prints a heading and a line of dashes first; mid(2) skips them.
        for (const QString &line : fonts.split(u'\n').mid(2)) {
            if (!line.trimmed().isEmpty())
                QVERIFY2(line.contains(u" yes "_s), qPrintable(u"not embedded: "_s + line));
        }
        // qpdf ends with a code other than 0 for warnings as well as for errors, so 0 demands a
        // file without either.
        const QString check = file.run(u"qpdf"_s, { u"--check"_s, file.path }, &code);
        QVERIFY2(code == 0, qPrintable(check));
        const QString info = file.run(u"pdfinfo"_s, { file.path });
        QVERIFY2(info.contains(u"595 x 842 pts (A4)"_s), qPrintable(info));
        // The title carries the drawing's number, so it changes with data.code.
        QVERIFY2(info.contains(u"Title:"_s) && info.contains(u"Чертёж памятника "_s + data.code),
            qPrintable(info));
        // The logo and the still picture are on page 1.
        const QString images = file.run(u"pdfimages"_s, { u"-list"_s, u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, file.path });
        // The blanks on both sides keep 800 from matching inside a longer number. Finding it also
        // shows that the picture was embedded at its full width.
        QVERIFY2(images.contains(u" 800 "_s), qPrintable(images));
    }

    // Unreadable fonts or pictures fail with the kind the export words.
    void failuresNameTheirKind()
    {
        MonumentDrawingData data = singleDrawing();
        const QByteArray regular = readAppAsset(u"assets/web3d/fonts/PTSans-Regular.ttf"_s);
        try {
            // Only the bold font is bad and no screenshot is set yet, so the error can come from
            // nothing else.
            renderMonumentDrawingPdf(data, QByteArray("not a font"), regular);
            QFAIL("a font that is none was accepted");
        } catch (const MonumentDrawingError &e) {
            QCOMPARE(e.kind(), MonumentDrawingError::Kind::Font);
        }
        // Added after the font case; with two good fonts the picture is now the only thing that
        // can fail.
        data.screenshot = QByteArray("not a picture");
        try {
            renderMonumentDrawingPdf(data, readAppAsset(u"assets/web3d/fonts/PTSans-Bold.ttf"_s), regular);
            QFAIL("a picture that is none was accepted");
        } catch (const MonumentDrawingError &e) {
            QCOMPARE(e.kind(), MonumentDrawingError::Kind::Picture);
        }
    }

    // Many works run on to a further page with the table's head again; nothing is cut off.
    void longWorksTableContinues()
    {
        MonumentDrawingData data = singleDrawing();
        // Forty rows are more than the second page can hold beside its other contents, yet few
        // enough to end on the third.
        for (int i = 1; i <= 40; ++i)
            data.works.append({ u"Работа %1"_s.arg(i), 1, u"pcs"_s, 10, 10 });
        const DrawingFile file(renderDrawing(data));
        QCOMPARE(file.pages(), 3);
        const QString third = file.text(3);
        // The repeated head shows that the table was continued, and the last row that it reached
        // its end. The blank after 40 separates the name from the quantity.
        QVERIFY2(third.contains(u"Работа Кол-во Цена Сумма"_s) && third.contains(u"Работа 40 "_s), qPrintable(third));
        // The closing note moves along to the last page, after the table.
        QVERIFY(third.contains(u"Все линейные размеры — в миллиметрах."_s));
    }
};

// Stands inside the namespace so that the class can be named without a qualifier. The moc output
// is included after it, since the generated code needs the full class, which is defined in this
// source file.
LAPIDOR_TEST_MAIN(TestMonumentDrawing)
} // namespace tst_monument_drawing
#include "tst_monument_drawing.moc"
