// The invoice of an order with 300 lines (several A4 pages) built by buildOrderDocumentPdf,
// beside a bare QPdfWriter drawing the same invoice by hand: the logo, the head, the 1,800
// cell texts in a bordered, wrapped table with its head on every page, in the same embedded
// fonts. The repetitions run interleaved in random order.
// Run: QT_QPA_PLATFORM=offscreen build-rel/bench/lapidor_bench_order_pdf
#include "core/utils/app_assets.h"
#include "features/orders/documents/order_doc_data.h"
#include "features/orders/documents/order_document_pdf.h"

#include "bench_interleaved.h"
#include "bench_offline_read.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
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

// The baseline: the same invoice drawn by hand with QPainter on a QPdfWriter, in the same
// embedded fonts: the logo decoded from its PNG and drawn beside the title, the number and the
// organisation; then the 300 lines in a bordered table of the document's columns whose filled
// head row repeats at the top of every page; each cell measured at its column's inner width
// and wrapped at words when it does not fit, each row as tall as its tallest cell, its border
// and column lines drawn; the total and the payment lines after the table. No block layout,
// justification or fallback faces.
void BM_BareQPdfWriter(benchmark::State &state)
{
    const PdfBenchFixture &f = *thePdfFixture;
    const QString family = QFontDatabase::applicationFontFamilies(
        QFontDatabase::addApplicationFontFromData(f.regular)).value(0);
    QFontDatabase::addApplicationFontFromData(f.bold);
    const QStringList head { QStringLiteral("#"), QStringLiteral("Наименование"),
        QStringLiteral("Ед."), QStringLiteral("Кол-во"), QStringLiteral("Цена"),
        QStringLiteral("Сумма") };
    const qreal flex[] = { 0, 5, 1.2, 1.2, 1.6, 1.8 };
    const int aligns[] = { Qt::AlignLeft, Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight,
        Qt::AlignRight, Qt::AlignRight };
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
            QFont regular(family);
            regular.setPointSizeF(9);
            QFont bold = regular;
            bold.setWeight(QFont::Bold);
            QFont title = bold;
            title.setPointSizeF(15);
            const QFontMetricsF regularMetrics(regular, &writer);
            const QFontMetricsF boldMetrics(bold, &writer);
            const qreal margin = 32 * k;
            const qreal width = writer.width() - 2 * margin;
            const qreal bottom = writer.height() - margin;

            // The head: the logo in a 140 × 34 box, the title and the lines under it.
            const QImage logo = QImage::fromData(f.data.logo, "PNG");
            const QSizeF fitted
                = QSizeF(logo.size()).scaled(QSizeF(140 * k, 34 * k), Qt::KeepAspectRatio);
            painter.drawImage(QRectF(QPointF(margin, margin), fitted), logo);
            const QRectF right(margin + 152 * k, margin, width - 152 * k, 60 * k);
            painter.setFont(title);
            painter.drawText(
                right, Qt::AlignRight | Qt::AlignTop, QStringLiteral("Счёт на оплату"));
            painter.setFont(regular);
            painter.drawText(right.translated(0, 20 * k), Qt::AlignRight | Qt::AlignTop,
                QStringLiteral("№ ") + f.data.number + QStringLiteral(" · 05.03.2025"));
            painter.drawText(
                right.translated(0, 32 * k), Qt::AlignRight | Qt::AlignTop, f.data.orgName);
            qreal y = margin + 80 * k;
            painter.drawText(
                QPointF(margin, y), QStringLiteral("Покупатель: ") + f.data.customerName);
            y += 20 * k;

            // The table's columns: a fixed number column, the rest by their shares.
            qreal xs[7] = { 0 };
            const qreal unit = (width - 20 * k) / (5 + 1.2 + 1.2 + 1.6 + 1.8);
            for (int c = 0; c < 6; ++c)
                xs[c + 1] = xs[c] + (c == 0 ? 20 * k : flex[c] * unit);
            const qreal padX = 5 * k;
            const qreal padY = 3 * k;
            const auto rowHeight = [&](const QStringList &cells, const QFontMetricsF &metrics) {
                qreal tallest = 0;
                for (int c = 0; c < 6; ++c) {
                    const QRectF box(0, 0, xs[c + 1] - xs[c] - 2 * padX, 1e6);
                    tallest = std::max(tallest,
                        metrics.boundingRect(box, Qt::TextWordWrap | aligns[c], cells[c]).height());
                }
                return tallest + 2 * padY;
            };
            const auto drawRow = [&](const QStringList &cells, qreal height, bool isHead) {
                const QRectF box(margin, y, width, height);
                if (isHead)
                    painter.fillRect(box, QColor(0xEC, 0xEC, 0xEC));
                painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 0.5 * k));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(box);
                for (int c = 1; c < 6; ++c)
                    painter.drawLine(
                        QPointF(margin + xs[c], y), QPointF(margin + xs[c], y + height));
                painter.setPen(Qt::black);
                painter.setFont(isHead ? bold : regular);
                for (int c = 0; c < 6; ++c)
                    painter.drawText(QRectF(margin + xs[c] + padX, y + padY,
                                         xs[c + 1] - xs[c] - 2 * padX, height - 2 * padY),
                        Qt::TextWordWrap | aligns[c], cells[c]);
                y += height;
            };
            const qreal headHeight = rowHeight(head, boldMetrics);
            drawRow(head, headHeight, true);
            for (const QStringList &cells : f.cells) {
                const qreal height = rowHeight(cells, regularMetrics);
                if (y + height > bottom) {
                    writer.newPage();
                    y = margin;
                    drawRow(head, headHeight, true);
                }
                drawRow(cells, height, false);
            }

            // The total and the payment lines.
            const QString lines[]
                = { QStringLiteral("К ОПЛАТЕ: ") + QString::number(f.data.total, 'f', 2),
                      QStringLiteral("Реквизиты для оплаты"),
                      QStringLiteral("Получатель: ") + f.data.orgName,
                      QStringLiteral("Банк: ") + *f.data.bankName,
                      QStringLiteral("Счёт: ") + *f.data.account,
                      QStringLiteral("Назначение платежа: Оплата по договору № ") + f.data.number };
            painter.setFont(bold);
            for (const QString &line : lines) {
                if (y + 16 * k > bottom) {
                    writer.newPage();
                    y = margin;
                }
                painter.drawText(
                    QRectF(margin, y, width, 16 * k), Qt::AlignLeft | Qt::AlignTop, line);
                y += 16 * k;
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
