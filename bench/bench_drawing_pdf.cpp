// The production drawing of a four-person design with works, built by buildMonumentDrawingPdf
// without a still picture (and once with one), beside a bare QPdfWriter drawing the same texts in
// the same embedded fonts on two A4 pages. The repetitions run interleaved in random order.
// Run: QT_QPA_PLATFORM=offscreen build-rel/bench/lapidor_bench_drawing_pdf
#include "core/utils/app_assets.h"
#include "features/catalog/domain/catalog_item.h"
#include "features/configurator/domain/configurator_state.h"
#include "features/configurator/domain/monument_drawing_data.h"
#include "features/configurator/domain/monument_pricing.h"
#include "features/configurator/domain/persons.h"
#include "features/configurator/presentation/monument_drawing.h"

#include "bench_interleaved.h"
#include "bench_offline_read.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

using namespace lapidor;

namespace {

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
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct DrawingBenchFixture
{
    QByteArray bold = readAppAsset(QStringLiteral("assets/web3d/fonts/PTSans-Bold.ttf"));
    QByteArray regular = readAppAsset(QStringLiteral("assets/web3d/fonts/PTSans-Regular.ttf"));
    MonumentDrawingData data;
    MonumentDrawingData withPicture;
    QList<QStringList> pageTexts; // the lines the two pages print, page by page

    DrawingBenchFixture()
    {
        ConfiguratorState s;
        for (const CatalogItem &work :
            { benchWork(QStringLiteral("BLG-22"), QStringLiteral("Установка двойной стелы"), 200, QStringLiteral("pcs")),
                benchWork(QStringLiteral("BLG-26"), QStringLiteral("Укладка надгробной плиты"), 95, QStringLiteral("pcs")),
                benchWork(QStringLiteral("BLG-01"), QStringLiteral("Демонтаж старого памятника"), 100, QStringLiteral("pcs")) })
            s.catalog.blgWorks.insert(work.code, work);
        s.works.worksAdded.insert(QStringLiteral("BLG-01"));
        applyPersonCount(s, 4);
        const char *const surnames[] = { "Иванов", "Иванова", "Петров", "Петрова" };
        for (int i = 0; i < 4; ++i) {
            MonumentPerson *person = personAt(s, i);
            person->surname = QString::fromUtf8(surnames[i]);
            person->firstName = QStringLiteral("Анна");
            person->patronymic = QStringLiteral("Сергеевна");
            person->born = QStringLiteral("01.02.1940");
            person->died = QStringLiteral("03.04.2020");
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
        const DateTime now = DateTime::local(2026, 3, 5, 12, 0);
        data = buildDrawingData(s, std::nullopt,
            readAppAsset(QStringLiteral("assets/branding/logo_full.png")), QStringLiteral("ООО «Гранит-Мастер»"), now);
        withPicture = data;
        withPicture.screenshot = benchScreenshot();

        // The baseline prints exactly the document's texts, line by line as poppler reads them.
        const QByteArray pdf = renderMonumentDrawingPdf(data, bold, regular);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("drawing.pdf")));
        if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
            qFatal("cannot write the drawing");
        file.close();
        for (int page = 1; page <= 2; ++page) {
            QProcess pdftotext;
            pdftotext.start(QStringLiteral("pdftotext"),
                { QStringLiteral("-enc"), QStringLiteral("UTF-8"), QStringLiteral("-f"), QString::number(page),
                    QStringLiteral("-l"), QString::number(page), file.fileName(), QStringLiteral("-") });
            if (!pdftotext.waitForFinished(60000) || pdftotext.exitCode() != 0)
                qFatal("pdftotext (poppler-utils) is needed to read the drawing's texts");
            QStringList lines;
            for (const QString &line : QString::fromUtf8(pdftotext.readAllStandardOutput()).split(u'\n')) {
                if (!line.trimmed().isEmpty())
                    lines.append(line.trimmed());
            }
            pageTexts.append(lines);
        }
    }
};

std::unique_ptr<DrawingBenchFixture> theDrawingFixture;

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
BENCHMARK(BM_DrawingPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);

void BM_DrawingPdfWithPicture(benchmark::State &state)
{
    runDrawing(state, theDrawingFixture->withPicture);
}
BENCHMARK(BM_DrawingPdfWithPicture)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);

// The baseline: the document's texts at fixed places on two pages, nothing measured, wrapped or
// drawn around them.
void BM_BareQPdfWriter(benchmark::State &state)
{
    const DrawingBenchFixture &f = *theDrawingFixture;
    const QString family = QFontDatabase::applicationFontFamilies(
        QFontDatabase::addApplicationFontFromData(f.regular)).value(0);
    QFontDatabase::addApplicationFontFromData(f.bold);
    QFont regular(family);
    regular.setPointSizeF(9);
    QFont bold = regular;
    bold.setWeight(QFont::Bold);
    qsizetype size = 0;
    for (auto _ : state) {
        QByteArray bytes;
        {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QPdfWriter writer(&buffer);
            writer.setResolution(720);
            writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                QMarginsF(), QPageLayout::Point));
            QPainter painter(&writer);
            const qreal k = 10; // device units per point
            for (qsizetype page = 0; page < f.pageTexts.size(); ++page) {
                if (page > 0)
                    writer.newPage();
                const QStringList &texts = f.pageTexts[page];
                for (qsizetype i = 0; i < texts.size(); ++i) {
                    painter.setFont(i == 0 ? bold : regular);
                    painter.drawText(QPointF((28 + (i % 2) * 280) * k, (40 + (i / 2) * 12) * k), texts[i]);
                }
            }
        }
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.constData());
    }
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_BareQPdfWriter)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    theDrawingFixture = std::make_unique<DrawingBenchFixture>();
    MedianRatioReporter reporter("BM_BareQPdfWriter", "bare QPdfWriter baseline",
        { "BM_DrawingPdf", "BM_DrawingPdfWithPicture" }, "at most 2x without the picture");
    runInterleaved(argc, argv, reporter);
    theDrawingFixture.reset();
    return 0;
}
