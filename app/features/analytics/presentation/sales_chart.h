#pragma once

#include "features/analytics/domain/analytics_records.h"

#include <QList>
#include <QRect>
#include <QWidget>

namespace lapidor {

class SalesBars;

// The period's sales as bars, one per point in the server's order; a notice instead when
// there is nothing to draw. Object names: "sales-chart" (the bars), "sales-empty".
class SalesChart : public QWidget
{
    Q_OBJECT

public:
    explicit SalesChart(const QList<SalesPoint> &points, QWidget *parent = nullptr);

    // The bar labels, in order; empty when no chart is drawn.
    QStringList barLabels() const { return m_labels; }

private:
    QStringList m_labels;
};

// The bars themselves, painted in the theme's colours. Axis labels get the room they need:
// the value axis is as wide as its widest label, and on a narrow chart only every n-th date
// is written, so that no label overlaps another or is cut.
class SalesBars : public QWidget
{
    Q_OBJECT

public:
    SalesBars(
        const QList<SalesPoint> &points, const QStringList &labels, QWidget *parent = nullptr);

    // Where the date labels are drawn at the present size, by bar index.
    QList<QPair<int, QRect>> dateLabelRects() const;
    // The value axis' labels and their places at the present size.
    QList<QPair<QString, QRect>> valueLabelRects() const;
    // The bar of a point at the present size.
    QRectF barRect(int index) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QFont labelFont() const;
    QRectF plotArea() const;
    double axisTop() const;

    QList<SalesPoint> m_points;
    QStringList m_labels;
    double m_max = 0;
};

} // namespace lapidor
