// The production drawing of a four-person design with works, built by buildMonumentDrawingPdf
// without a still picture (and once with one), beside a bare QPdfWriter drawing the same two A4
// pages by hand: the logo, the texts, the works table bordered and wrapped, and the drawing's
// outline, frames, boxes and dimension lines, in the same embedded fonts. The repetitions run
// interleaved in random order. Run: QT_QPA_PLATFORM=offscreen
// build-rel/bench/lapidor_bench_drawing_pdf
#include "core/utils/app_assets.h"
#include "features/catalog/domain/catalog_item.h"
#include "features/configurator/domain/configurator_state.h"
#include "features/configurator/domain/monument_drawing_data.h"
#include "features/configurator/domain/monument_pricing.h"
#include "features/configurator/domain/persons.h"
#include "features/configurator/presentation/monument_drawing.h"
#include "features/configurator/presentation/monument_drawing_geometry.h"

#include "bench_interleaved.h"
#include "bench_offline_read.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

using namespace lapidor;

namespace {

// Makes works and, in the fixture, the monument's model too; id and code are the same, and the
// fixture keys its work catalogue by that code.
CatalogItem benchWork(const QString &code, const QString &name, double price, const QString &uom)
{
    CatalogItem item;
    item.id = code;
    item.code = code;
    item.name = name;
    item.basePrice = price;
    item.uom = uom;
    item.group = QStringLiteral("services");
    return item;
}

// A picture like the preview's: a shaded background with a stone in the middle.
QByteArray benchScreenshot()
{
    QImage image(1280, 720, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 720);
    sky.setColorAt(0, QColor(0xEC, 0xEF, 0xF1));
    sky.setColorAt(1, QColor(0x90, 0xA4, 0xAE));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(0x26, 0x32, 0x38));
    painter.drawRoundedRect(QRect(440, 120, 400, 520), 40, 40);
    // The painter has to let go of the image before it is saved. The PNG is encoded here once, so
    // a run with the picture pays for embedding it but not for making it.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Everything the benchmarks share, made once and only read afterwards: the fonts, the drawing data
// with and without a picture, and what the baseline needs to print the same content. The
// constructor renders the document once and takes the baseline's texts from the result, so a
// change to the document's wording reaches both sides.
struct DrawingBenchFixture
{
    QByteArray bold = readAppAsset(QStringLiteral("assets/web3d/fonts/PTSans-Bold.ttf"));
    QByteArray regular = readAppAsset(QStringLiteral("assets/web3d/fonts/PTSans-Regular.ttf"));
    MonumentDrawingData data;
    MonumentDrawingData withPicture;
    QList<QStringList> pageTexts; // the lines the two pages print, page by page, but the works'
    QList<QStringList> workCells; // the works table's head and rows
    QPainterPath outline; // the stela's outline on the facade, in device units

    DrawingBenchFixture()
    {
        ConfiguratorState s;
        for (const CatalogItem &work :
            { benchWork(QStringLiteral("BLG-22"), QStringLiteral("Установка двойной стелы"), 200, QStringLiteral("pcs")),
                benchWork(QStringLiteral("BLG-26"), QStringLiteral("Укладка надгробной плиты"), 95, QStringLiteral("pcs")),
                benchWork(QStringLiteral("BLG-01"), QStringLiteral("Демонтаж старого памятника"), 100, QStringLiteral("pcs")) })
            s.catalog.blgWorks.insert(work.code, work);
        // The only work marked as added; the other two are merely present in the catalogue.
        s.works.worksAdded.insert(QStringLiteral("BLG-01"));
        // Has to come before the loop, which uses the pointer from personAt for indexes 0 to 3
        // without checking it.
        applyPersonCount(s, 4);
        const char *const surnames[] = { "Иванов", "Иванова", "Петров", "Петрова" };
        for (int i = 0; i < 4; ++i) {
            MonumentPerson *person = personAt(s, i);
            person->surname = QString::fromUtf8(surnames[i]);
            person->firstName = QStringLiteral("Анна");
            person->patronymic = QStringLiteral("Сергеевна");
            person->born = QStringLiteral("01.02.1940");
            person->died = QStringLiteral("03.04.2020");
            // Persons 0 and 2 have portrait bytes, 1 and 3 have none.
            if (i % 2 == 0)
                person->portraitBytes = "portrait";
        }
        s.model = benchWork(QStringLiteral("ПВ-4"), QStringLiteral("Семейный"), 2600, QStringLiteral("pcs"));
        s.monument.cvetnikType = QStringLiteral("закрытый");
        s.engraving.epitaph = QStringLiteral("Помним, любим, скорбим");
        s.engraving.engravingPrice = QStringLiteral("450");
        s.monument.plateText = QStringLiteral("Семья Ивановых / Петровых");
        s.rates.installPriceText = QStringLiteral("300");
        s.rates.deliveryPriceText = QStringLiteral("80");
        // A fixed moment instead of the current time, so the data does not change from run to run.
        const DateTime now = DateTime::local(2026, 3, 5, 12, 0);
        data = buildDrawingData(s, std::nullopt,
            readAppAsset(QStringLiteral("assets/branding/logo_full.png")), QStringLiteral("ООО «Гранит-Мастер»"), now);
        // A copy that differs only in its screenshot, so the gap between the two program
        // benchmarks is the cost of the picture.
        withPicture = data;
        withPicture.screenshot = benchScreenshot();

        // The baseline's outline: the document's, placed in its 250-point facade.
        const drawing::FacadeLayout layout
            = drawing::facadeLayout(data.stelaWidthCm, data.stelaHeightCm);
        const QList<QPointF> points
            = drawing::stelaSilhouette(drawing::drawingShapeId(data.shapeName), data.contourPts);
        for (qsizetype i = 0; i < points.size(); ++i) {
            // 28 and 90 are the top left corner of the baseline's facade frame in points, and 10
            // is its device units per point. A layout x of 46 becomes (28 + 46) * 10 = 740. These
            // numbers must change together with the frame in BM_BareQPdfWriter.
            const QPointF p(
                (28 + layout.xT(points[i].x())) * 10, (90 + layout.yT(points[i].y())) * 10);
            if (i == 0)
                outline.moveTo(p);
            else
                outline.lineTo(p);
        }
        outline.closeSubpath();
        // The head is row 0, which the baseline fills and sets in bold. Every row needs exactly
        // four cells, in the order of the baseline's column widths.
        workCells.append({ QStringLiteral("Работа"), QStringLiteral("Кол-во"),
            QStringLiteral("Цена"), QStringLiteral("Сумма") });
        for (const MonumentWorkRow &work : data.works)
            workCells.append({ work.name, drawing::workQuantityText(work.quantity, work.uom),
                QString::number(work.unitPrice, 'f', 2), QString::number(work.total, 'f', 2) });

        // The baseline prints exactly the document's texts, line by line as poppler reads them;
        // the works table's rows it draws as a table.
        const QByteArray pdf = renderMonumentDrawingPdf(data, bold, regular);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("drawing.pdf")));
        // A short write counts as a failure too, since a truncated PDF would yield incomplete
        // texts for the baseline.
        if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
            qFatal("cannot write the drawing");
        // Closing flushes the file, so the separate pdftotext process sees all of it.
        file.close();
        // One process per page, with first and last page set to the same number, keeps the pages'
        // texts apart: page 1 goes to pageTexts[0]. The final "-" sends the text to standard
        // output.
        for (int page = 1; page <= 2; ++page) {
            QProcess pdftotext;
            pdftotext.start(QStringLiteral("pdftotext"),
                { QStringLiteral("-enc"), QStringLiteral("UTF-8"), QStringLiteral("-f"), QString::number(page),
                    QStringLiteral("-l"), QString::number(page), file.fileName(), QStringLiteral("-") });
            // A program that cannot be started also ends up here, because waitForFinished then
            // returns false. The run stops, as the baseline would have no texts to draw.
            if (!pdftotext.waitForFinished(60000) || pdftotext.exitCode() != 0)
                qFatal("pdftotext (poppler-utils) is needed to read the drawing's texts");
            QStringList lines;
            for (const QString &line : QString::fromUtf8(pdftotext.readAllStandardOutput()).split(u'\n')) {
                const QString text = line.trimmed();
                // A line that begins with the first cell of a table row is left out, the head's
                // included. The baseline draws those rows from workCells, and keeping the lines
                // would print them twice.
                const bool ofWorks = std::any_of(workCells.cbegin(), workCells.cend(),
                    [&text](const QStringList &cells) { return text.startsWith(cells.first()); });
                if (!text.isEmpty() && !ofWorks)
                    lines.append(text);
            }
            pageTexts.append(lines);
        }
    }
};

// The benchmarks use this without a check, so main fills it before running them and clears it
// while the application object still exists.
std::unique_ptr<DrawingBenchFixture> theDrawingFixture;

// Each iteration renders the complete document into memory; no file is written. The size of the
// last result is reported as a counter, which lets the outputs be compared beside the times.
void runDrawing(benchmark::State &state, const MonumentDrawingData &data)
{
    const DrawingBenchFixture &f = *theDrawingFixture;
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray pdf = renderMonumentDrawingPdf(data, f.bold, f.regular);
        size = pdf.size();
        benchmark::DoNotOptimize(pdf.constData());
    }
    state.counters["bytes"] = double(size);
}

void BM_DrawingPdf(benchmark::State &state)
{
    runDrawing(state, theDrawingFixture->data);
}
// Judged by wall-clock time. With nine repetitions the median is a single measured value rather
// than a mean of two.
BENCHMARK(BM_DrawingPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);

void BM_DrawingPdfWithPicture(benchmark::State &state)
{
    runDrawing(state, theDrawingFixture->withPicture);
}
BENCHMARK(BM_DrawingPdfWithPicture)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);

// The baseline: the drawing's two pages by hand with QPainter on a QPdfWriter, in the same
// embedded fonts: on each page the logo decoded from its PNG beside the title, a rule and
// the footnote; the document's texts (as poppler reads them) at fixed places, except the
// works table's, which are drawn in a bordered table of four columns with a filled head, each
// cell wrapped at words; the price and engraving blocks' rounded fills; the facade's frame,
// the stela's outline as a filled and stroked path, the portrait frames and the dimension
// lines; the plan's frame, bed, plate and base boxes and its dimension lines.
void BM_BareQPdfWriter(benchmark::State &state)
{
    const DrawingBenchFixture &f = *theDrawingFixture;
    // Fonts are registered before the timed loop, so that cost is not in the baseline's figure.
    // The family name comes from the font data itself.
    const QString family = QFontDatabase::applicationFontFamilies(
        QFontDatabase::addApplicationFontFromData(f.regular)).value(0);
    // The bold face is not asked for by name: the fonts below use the regular face's family with
    // the weight QFont::Bold.
    QFontDatabase::addApplicationFontFromData(f.bold);
    const QColor frameColour(0xE0, 0xE0, 0xE0);
    const QColor lineColour(0x78, 0x90, 0x9C);
    const QColor fillColour(0xF5, 0xF5, 0xF5);
    qsizetype size = 0;
    for (auto _ : state) {
        QByteArray bytes;
        {
            // Everything that writes lives in this inner scope. At its end the painter goes first,
            // then the writer, then the buffer, so the PDF is finished before its size is read.
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QPdfWriter writer(&buffer);
            // 720 units per inch over 72 points per inch gives the 10 units per point of k below.
            // The fixture's outline is scaled by the same 10, so none of the three can change
            // alone.
            writer.setResolution(720);
            // Without margins, coordinates count from the sheet's corner. A4 is about 595 points
            // wide, which the layout splits into 28 + 539 + 28.
            writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                QMarginsF(), QPageLayout::Point));
            QPainter painter(&writer);
            painter.setRenderHint(QPainter::Antialiasing);
            const qreal k = 10; // device units per point
            // Takes points and returns device units, so the layout below can be written in points.
            const auto box = [k](qreal x, qreal y, qreal w, qreal h) {
                return QRectF(x * k, y * k, w * k, h * k);
            };
            QFont regular(family);
            // Font sizes stay in points and are not multiplied by k; the painter scales them by
            // the writer's resolution.
            regular.setPointSizeF(9);
            QFont bold = regular;
            bold.setWeight(QFont::Bold);
            QFont title = bold;
            title.setPointSizeF(14);
            // Decoded anew in each iteration, so the time for reading the PNG counts towards the
            // baseline. The data must hold a logo.
            const QImage logo = QImage::fromData(*f.data.logo, "PNG");
            // The logo is 34 points high and as wide as its proportions ask, up to 200: an image
            // of 300x100 gets 102, one of 800x100 would need 272 and gets 200. The lower bound of
            // 1 avoids a division by zero when decoding yields an empty image.
            const qreal logoW = std::min(200.0, 34.0 * logo.width() / std::max(1, logo.height()));
            for (qsizetype page = 0; page < f.pageTexts.size(); ++page) {
                // The writer already stands on its first page, so a new one is started only from
                // the second on.
                if (page > 0)
                    writer.newPage();
                painter.drawImage(box(28, 28, logoW, 34), logo);
                painter.setFont(title);
                painter.setPen(Qt::black);
                // The box begins 12 points after the logo and ends at 567 whatever the logo's
                // width, so the right-aligned title stays flush with the rule below.
                painter.drawText(box(28 + logoW + 12, 28, 539 - logoW - 12, 20),
                    Qt::AlignRight | Qt::AlignTop,
                    page == 0 ? QStringLiteral("Эскиз памятника")
                              : QStringLiteral("Производственный чертёж"));
                painter.fillRect(box(28, 70, 539, 1), QColor(0xBD, 0xBD, 0xBD));
                painter.setFont(regular);
                painter.drawText(box(28, 800, 539, 12), Qt::AlignLeft | Qt::TextWordWrap,
                    QStringLiteral("Все линейные размеры — в миллиметрах."));
                const QStringList &texts = f.pageTexts[page];
                for (qsizetype i = 0; i < texts.size(); ++i) {
                    painter.setFont(i % 7 == 0 ? bold : regular);
                    // Two columns 280 points apart, 12 points from line to line, filled left to
                    // right: text 5 goes to x = 308, y = 114. The point is the text's baseline,
                    // not its top. Texts 0, 7, 14 and so on are bold.
                    painter.drawText(
                        QPointF((28 + (i % 2) * 280) * k, (90 + (i / 2) * 12) * k), texts[i]);
                }
                if (page == 0) {
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(fillColour);
                    painter.drawRoundedRect(box(28, 560, 539, 150), 4 * k, 4 * k);
                    painter.setBrush(Qt::NoBrush);
                    // The first page ends here; the facade, the plan and the works table belong to
                    // the second. The pen is still switched off at this point, and the title code
                    // sets it again on the next page.
                    continue;
                }
                // The facade.
                painter.setPen(QPen(frameColour, 1 * k));
                painter.drawRect(box(28, 90, 250, 250));
                painter.save();
                // Limits the stela and its dimension lines to the facade frame. The restore()
                // after them lifts the clip again; without it the plan and the table below would
                // be cut away.
                painter.setClipRect(box(28, 90, 250, 250));
                // The path is already in device units, so unlike the boxes it is not multiplied by
                // k.
                painter.fillPath(f.outline, QColor(0xEE, 0xEE, 0xEE));
                painter.strokePath(f.outline,
                    QPen(QColor(0x37, 0x47, 0x4F), 1.2 * k, Qt::SolidLine, Qt::FlatCap,
                        Qt::MiterJoin));
                painter.setPen(QPen(lineColour, 0.6 * k));
                // Four frames 26 points wide at steps of 32, which leaves gaps of 6: they start at
                // 90, 122, 154 and 186.
                for (int p = 0; p < 4; ++p)
                    painter.drawRect(box(90 + p * 32, 170, 26, 34));
                painter.setPen(QPen(lineColour, 0.5 * k, Qt::SolidLine, Qt::FlatCap));
                // A box of no width serves only to scale the two end points: the line runs from y
                // = 136 to 294 at x = 58. The ticks that follow reach 3 points to either side of
                // it.
                painter.drawLine(box(58, 136, 0, 158).topLeft(), box(58, 136, 0, 158).bottomLeft());
                for (const qreal y : { 136.0, 294.0 })
                    painter.drawLine(QPointF(55 * k, y * k), QPointF(61 * k, y * k));
                painter.drawLine(QPointF(74 * k, 120 * k), QPointF(232 * k, 120 * k));
                for (const qreal x : { 74.0, 232.0 })
                    painter.drawLine(QPointF(x * k, 117 * k), QPointF(x * k, 123 * k));
                painter.restore();
                // The plan.
                painter.setPen(QPen(frameColour, 1 * k));
                painter.drawRect(box(28, 360, 250, 150));
                painter.setPen(QPen(QColor(0x45, 0x5A, 0x64), 1 * k));
                // The three boxes of the plan share the top edge at 390 and the centre line at x =
                // 153, which is also the middle of the frame. Each is drawn over the wider one
                // before it.
                painter.drawRect(box(78, 390, 150, 100));
                painter.fillRect(box(103, 390, 100, 60), frameColour);
                painter.setPen(QPen(QColor(0x60, 0x7D, 0x8B), 0.6 * k));
                painter.drawRect(box(103, 390, 100, 60));
                painter.fillRect(box(118, 390, 70, 20), QColor(0x37, 0x47, 0x4F));
                painter.setPen(QPen(lineColour, 0.5 * k, Qt::SolidLine, Qt::FlatCap));
                // The dimension lines match the outer box: 78 to 228 across and 390 to 490 down.
                painter.drawLine(QPointF(78 * k, 376 * k), QPointF(228 * k, 376 * k));
                painter.drawLine(QPointF(70 * k, 390 * k), QPointF(70 * k, 490 * k));
                // The engraving block and the works table.
                painter.setPen(Qt::NoPen);
                painter.setBrush(fillColour);
                painter.drawRoundedRect(box(28, 520, 539, 120), 4 * k, 4 * k);
                // With the brush off, the cell borders drawn later with drawRect stay hollow; a
                // filled one would cover the text printed just before it.
                painter.setBrush(Qt::NoBrush);
                // Splits 539 points in the proportion 5 : 1.4 : 1.6 : 1.6. One unit is about
                // 56.15, so the columns are about 280.7, 78.6, 89.8 and 89.8 wide and fill the
                // line exactly.
                const qreal unit = 539 / (5 + 1.4 + 1.6 + 1.6);
                const qreal widths[] = { 5 * unit, 1.4 * unit, 1.6 * unit, 1.6 * unit };
                const int aligns[]
                    = { Qt::AlignLeft, Qt::AlignRight, Qt::AlignRight, Qt::AlignRight };
                // Measuring against the writer gives sizes in its device units, so widths go in
                // multiplied by k and the height comes out divided by it.
                const QFontMetricsF metrics(regular, &writer);
                qreal y = 660;
                for (qsizetype r = 0; r < f.workCells.size(); ++r) {
                    const QStringList &cells = f.workCells[r];
                    qreal textH = 0;
                    // The tallest wrapped cell sets the height of the row. The measuring box is
                    // practically unlimited downwards, so only the column's width, less 5 points
                    // at each side, makes the text wrap.
                    for (int c = 0; c < 4; ++c)
                        textH = std::max(textH,
                            metrics.boundingRect(QRectF(0, 0, (widths[c] - 10) * k, 1e6),
                                       Qt::TextWordWrap | aligns[c], cells[c])
                                    .height()
                                / k);
                    // Three points of space above and below. Cells whose tallest text is 24 points
                    // high give a row of 30, and the h - 6 used for drawing is that 24 again.
                    const qreal h = textH + 6;
                    // Filled before the cells are drawn, so the head's texts and borders lie on
                    // top of the grey.
                    if (r == 0)
                        painter.fillRect(box(28, y, 539, h), QColor(0xEE, 0xEE, 0xEE));
                    painter.setFont(r == 0 ? bold : regular);
                    qreal x = 28;
                    for (int c = 0; c < 4; ++c) {
                        // The pen changes twice per cell, black for the text and grey for the
                        // border, so it has to be set again for each one.
                        painter.setPen(Qt::black);
                        painter.drawText(box(x + 5, y + 3, widths[c] - 10, h - 6),
                            Qt::TextWordWrap | aligns[c], cells[c]);
                        painter.setPen(QPen(frameColour, 0.5 * k));
                        painter.drawRect(box(x, y, widths[c], h));
                        x += widths[c];
                    }
                    y += h;
                }
            }
        }
        // Read only after the scope above has closed, when the writer has put the end of the
        // document into bytes.
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.constData());
    }
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_BareQPdfWriter)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);

} // namespace

int main(int argc, char **argv)
{
    // Fonts and text drawing need the application object, so it comes before the fixture, which
    // already renders a document.
    QGuiApplication app(argc, argv);
    theDrawingFixture = std::make_unique<DrawingBenchFixture>();
    // Both program benchmarks are compared with the one baseline, which draws no picture; the
    // stated goal therefore applies to the run without it.
    MedianRatioReporter reporter("BM_BareQPdfWriter", "bare QPdfWriter baseline",
        { "BM_DrawingPdf", "BM_DrawingPdfWithPicture" }, "at most 2x without the picture");
    runInterleaved(argc, argv, reporter);
    // Releases the fixture explicitly, as a global would otherwise outlive app and be destroyed
    // after main returns.
    theDrawingFixture.reset();
    return 0;
}
