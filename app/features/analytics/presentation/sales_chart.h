#pragma once

#include "features/analytics/domain/analytics_records.h"

#include <QWidget>

class QChart;
class QChartView;
class QBarSeries;

namespace lapidor {

// The period's sales as bars, one per point in the server's order; a notice instead when
// there is nothing to draw. Object names: "sales-chart", "sales-empty".
class SalesChart : public QWidget
{
    Q_OBJECT

public:
    explicit SalesChart(const QList<SalesPoint> &points, QWidget *parent = nullptr);

    // The bar labels, in order; empty when no chart is drawn.
    QStringList barLabels() const { return m_labels; }

private:
    void layoutPlot();

    QChartView *m_view = nullptr;
    QChart *m_chart = nullptr;
    QBarSeries *m_series = nullptr;
    QStringList m_labels;
};

} // namespace lapidor
