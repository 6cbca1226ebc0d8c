#include "features/analytics/presentation/sales_chart.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QEasingCurve>
#include <QFrame>
#include <QLabel>
#include <QToolTip>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>

namespace lapidor {

namespace {

constexpr qreal barWidth = 12;
constexpr qreal leftReserve = 40;
constexpr qreal bottomReserve = 22;
constexpr qreal topPadding = 8;
constexpr qreal rightPadding = 8;
const QColor barColor(0x03, 0xA9, 0xF4);

QLabel *centredText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("sales-empty"));
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

SalesChart::SalesChart(const QList<SalesPoint> &points, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (points.isEmpty()) {
        layout->addWidget(centredText(QStringLiteral("Нет данных"), this));
        return;
    }
    double maxY = 0;
    for (const SalesPoint &point : points)
        maxY = std::max(maxY, point.total);
    if (maxY == 0) {
        layout->addWidget(centredText(QStringLiteral("Нет продаж за период"), this));
        return;
    }

    auto *set = new QBarSet(QString());
    set->setColor(barColor);
    set->setBorderColor(barColor);
    for (const SalesPoint &point : points) {
        set->append(point.total);
        // A category axis needs distinct names; equal labels are told apart by invisible
        // zero-width spaces.
        QString label = salesBarLabel(point.date);
        while (m_labels.contains(label))
            label += QChar(0x200B);
        m_labels.append(label);
    }
    m_series = new QBarSeries;
    m_series->append(set);
    QObject::connect(m_series, &QBarSeries::hovered, this, [](bool status, int index, QBarSet *bars) {
        if (status)
            QToolTip::showText(QCursor::pos(), QString::number(bars->at(index), 'f', 2));
        else
            QToolTip::hideText();
    });

    m_chart = new QChart;
    m_chart->addSeries(m_series);
    m_chart->legend()->hide();
    m_chart->setBackgroundVisible(false);
    m_chart->setMargins(QMargins(0, 0, 0, 0));
    m_chart->setBackgroundRoundness(0);
    m_chart->setAnimationOptions(QChart::SeriesAnimations);
    m_chart->setAnimationDuration(250);
    m_chart->setAnimationEasingCurve(QEasingCurve(QEasingCurve::Linear));

    QFont labelFont = font();
    labelFont.setPixelSize(10);
    auto *xAxis = new QBarCategoryAxis;
    xAxis->append(m_labels);
    xAxis->setLabelsFont(labelFont);
    xAxis->setGridLineVisible(false);
    xAxis->setLineVisible(false);
    auto *yAxis = new QValueAxis;
    yAxis->setRange(0, maxY * 1.2);
    // Integer formats make the axis truncate its values.
    yAxis->setLabelFormat(QStringLiteral("%d"));
    yAxis->setLabelsFont(labelFont);
    yAxis->setGridLineVisible(false);
    yAxis->setLineVisible(false);
    m_chart->addAxis(xAxis, Qt::AlignBottom);
    m_chart->addAxis(yAxis, Qt::AlignLeft);
    m_series->attachAxis(xAxis);
    m_series->attachAxis(yAxis);

    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("sales-card"));
    card->setFrameShape(QFrame::StyledPanel);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(8, 8, 8, 8);
    m_view = new QChartView(m_chart, card);
    m_view->setObjectName(QStringLiteral("sales-chart"));
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setStyleSheet(QStringLiteral("background: transparent"));
    cardLayout->addWidget(m_view);
    layout->addWidget(card);
    QObject::connect(m_chart, &QGraphicsWidget::geometryChanged, this, [this] { layoutPlot(); });
}

// The plot keeps fixed room for the axis labels, and bars keep their width in pixels
// whatever the number of points.
void SalesChart::layoutPlot()
{
    if (!m_chart || !m_view)
        return;
    const QSizeF size = m_chart->size();
    const QRectF plot(leftReserve, topPadding,
        std::max<qreal>(1, size.width() - leftReserve - rightPadding),
        std::max<qreal>(1, size.height() - bottomReserve - topPadding));
    m_chart->setPlotArea(plot);
    const qreal slot = plot.width() / std::max<qsizetype>(1, m_labels.size());
    m_series->setBarWidth(std::clamp<qreal>(barWidth / slot, 0.0, 1.0));
}

} // namespace lapidor
