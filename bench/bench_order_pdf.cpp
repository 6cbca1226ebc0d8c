// The invoice of an order with 300 lines (several A4 pages) built by buildOrderDocumentPdf,
// beside a bare QPdfWriter drawing the same 1,800 cell texts in the same embedded fonts on as
// many pages. The repetitions run interleaved in random order.
// Run: QT_QPA_PLATFORM=offscreen build-rel/bench/lapidor_bench_order_pdf
#include "core/utils/app_assets.h"
#include "features/orders/documents/order_doc_data.h"
#include "features/orders/documents/order_document_pdf.h"

#include "bench_interleaved.h"
#include "bench_offline_read.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

#include <memory>

using namespace lapidor;

namespace {

constexpr int lineCount = 300;
const char *const benchProducts[] = { "Стела гранитная, габбро-диабаз 100×50×8",
    "Цветник гранитный", "Подставка", "Надгробная плита", "Гравировка портрета 30×40",
    "Установка на подготовленное основание", "Буквы бронзовые" };

struct PdfBenchFixture
{
    QByteArray bold = readAppAsset(QStringLiteral("assets/web3d/fonts/PTSans-Bold.ttf"));
    QByteArray regular = readAppAsset(QStringLiteral("assets/web3d/fonts/PTSans-Regular.ttf"));
    OrderDocData data;
    QList<QStringList> cells; // the table's texts, as the document prints them
    int pages = 0;

    PdfBenchFixture()
    {
        data.orgName = QStringLiteral("Гранит-Мастер");
        data.number = QStringLiteral("12/2025");
        data.date = DateTime::local(2025, 3, 5);
        data.currency = QStringLiteral("BYN");
        data.customerName = QStringLiteral("Иванова Мария Сергеевна");
        data.customerPhone = QStringLiteral("+375 29 111-22-33");
        data.bankName = QStringLiteral("ОАО «Банк»");
        data.account = QStringLiteral("BY00BANK30120000000000000000");
        data.logo = readAppAsset(QStringLiteral("assets/branding/logo_full.png"));
        for (int i = 0; i < lineCount; ++i) {
            const double qty = 1 + i % 4;
            const double price = 25.5 + (i * 37) % 900;
            data.items.append({ QString::fromUtf8(benchProducts[i % 7]), QStringLiteral("шт"),
                qty, price, qty * price });
            data.total += qty * price;
            cells.append({ QString::number(i + 1), data.items.last().name, QStringLiteral("шт"),
                QString::number(qty), QString::number(price, 'f', 2),
                QString::number(qty * price, 'f', 2) });
        }
        const QByteArray pdf = renderOrderDocumentPdf(DocumentType::invoice, data, bold, regular);
        pages = int(QString::fromLatin1(pdf).count(QRegularExpression(QStringLiteral("/Type\\s*/Page\\b"))));
    }
};

std::unique_ptr<PdfBenchFixture> thePdfFixture;

void BM_OrderInvoicePdf(benchmark::State &state)
{
    const PdfBenchFixture &f = *thePdfFixture;
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray pdf
            = renderOrderDocumentPdf(DocumentType::invoice, f.data, f.bold, f.regular);
        size = pdf.size();
        benchmark::DoNotOptimize(pdf.constData());
    }
    state.counters["pages"] = f.pages;
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_OrderInvoicePdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);

// The baseline: the cell texts drawn at fixed places, as many rows a page as the document
// has, nothing measured, wrapped or bordered.
void BM_BareQPdfWriter(benchmark::State &state)
{
    const PdfBenchFixture &f = *thePdfFixture;
    const QString family = QFontDatabase::applicationFontFamilies(
        QFontDatabase::addApplicationFontFromData(f.regular)).value(0);
    QFontDatabase::addApplicationFontFromData(f.bold);
    QFont regular(family);
    regular.setPointSizeF(9);
    QFont bold = regular;
    bold.setWeight(QFont::Bold);
    const int perPage = (lineCount + f.pages - 1) / f.pages;
    const qreal columnX[] = { 0, 20, 260, 320, 380, 460 };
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
            for (int row = 0; row < lineCount; ++row) {
                if (row > 0 && row % perPage == 0)
                    writer.newPage();
                if (row % perPage == 0) {
                    painter.setFont(bold);
                    painter.drawText(QPointF(32 * k, 32 * k), f.data.orgName);
                    painter.setFont(regular);
                }
                const qreal y = (60 + (row % perPage) * 15) * k;
                const QStringList &texts = f.cells[row];
                for (int c = 0; c < 6; ++c)
                    painter.drawText(QPointF((32 + columnX[c]) * k, y), texts[c]);
            }
        }
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.constData());
    }
    state.counters["pages"] = f.pages;
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_BareQPdfWriter)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    thePdfFixture = std::make_unique<PdfBenchFixture>();
    MedianRatioReporter reporter("BM_BareQPdfWriter", "bare QPdfWriter baseline",
        { "BM_OrderInvoicePdf" }, "at most 3x");
    runInterleaved(argc, argv, reporter);
    thePdfFixture.reset();
    return 0;
}
