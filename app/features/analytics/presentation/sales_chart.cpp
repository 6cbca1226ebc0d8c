/*
 * Shows sales per date as a bar chart painted by hand, or a centred notice when there is nothing
 * to draw. SalesChart checks the data and prepares the date labels; SalesBars does the drawing.
 * All geometry starts from plotArea(), which divides its width into one equal slot per point, and
 * painting, date labels and tooltips share that division. Positions are computed on each call, so
 * nothing has to be updated after a resize.
 */
#include "features/analytics/presentation/sales_chart.h"

#include "core/theme/kit_colors.h"
#include "core/utils/money_text.h"
#include "core/widgets/card.h"
#include "core/widgets/widget_helpers.h"

#include <QDate>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace lapidor {

namespace {

constexpr qreal barWidth = 12;
constexpr qreal barRadius = 4;
constexpr int labelPixelSize = 10;
constexpr int leastLeftReserve = 40;
constexpr int bottomReserve = 22;
constexpr int topPadding = 8;
constexpr int rightPadding = 8;
constexpr int labelGap = 6;
constexpr int valueTicks = 4;

QLabel *centredText(const QString &text, QWidget *parent)
{
    QLabel *label = plainLabel(text, parent);
    label->setObjectName(QStringLiteral("sales-empty"));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A value-axis label: the value truncated to an integer, grouped by three.
QString valueText(double value)
{
    // Truncation makes a label read slightly low when a tick falls between integers. With a
    // largest total of 5 the axis ends at 6, and its ticks 0, 1.5, 3, 4.5 and 6 read 0, 1, 3, 4
    // and 6.
    return formatAnalyticsCount(qint64(std::trunc(value)));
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
    // Totals that are all zero or negative leave maxY at 0, and an infinite one cannot be scaled.
    // Stopping here ensures that SalesBars gets a positive axis top, by which barRect divides.
    if (!(maxY > 0) || !std::isfinite(maxY)) {
        layout->addWidget(centredText(QStringLiteral("Нет продаж за период"), this));
        return;
    }
    for (const SalesPoint &point : points)
        m_labels.append(salesBarLabel(point.date));

    auto *card = new Card(this);
    card->setObjectName(QStringLiteral("sales-card"));
    card->setContentsMargins(8, 8, 8, 8);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->addWidget(new SalesBars(points, m_labels, card));
    layout->addWidget(card);
}

SalesBars::SalesBars(const QList<SalesPoint> &points, const QStringList &labels, QWidget *parent)
    : QWidget(parent)
    , m_points(points)
    , m_labels(labels)
{
    setObjectName(QStringLiteral("sales-chart"));
    for (const SalesPoint &point : points)
        m_max = std::max(m_max, point.total);
    setMinimumHeight(120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QFont SalesBars::labelFont() const
{
    QFont f = font();
    f.setPixelSize(labelPixelSize);
    return f;
}

double SalesBars::axisTop() const
{
    // Leaves headroom of a fifth: the tallest bar fills 1 / 1.2, or about 83%, of the plot's
    // height.
    return m_max * 1.2;
}

QRectF SalesBars::plotArea() const
{
    const QFontMetrics metrics(labelFont());
    int widest = 0;
    for (int i = 0; i <= valueTicks; ++i)
        widest = std::max(widest, metrics.horizontalAdvance(valueText(axisTop() * i / valueTicks)));
    // The left margin grows with the widest value label: one of 50 px gives 56, one of 20 px still
    // gets the least 40.
    const int left = std::max(leastLeftReserve, widest + labelGap);
    // Width and height are at least 1, so a very small widget does not lead to a zero or negative
    // slot.
    return QRectF(left, topPadding, std::max(1, width() - left - rightPadding),
        std::max(1, height() - topPadding - bottomReserve));
}

QRectF SalesBars::barRect(int index) const
{
    const QRectF plot = plotArea();
    const qreal slot = plot.width() / std::max<qsizetype>(1, m_points.size());
    // Bars are 12 px wide until the slots drop below 15 px, then take 80% of the slot. On a 300 px
    // plot, 7 points get 12 px bars, and 30 points have 10 px slots and 8 px bars.
    const qreal w = std::min(barWidth, slot * 0.8);
    // A negative total becomes a bar of height 0 instead of reaching below the axis.
    const double value = std::clamp(m_points.at(index).total, 0.0, axisTop());
    const qreal h = plot.height() * value / axisTop();
    const qreal centre = plot.left() + slot * (index + 0.5);
    return QRectF(centre - w / 2, plot.bottom() - h, w, h);
}

QList<QPair<QString, QRect>> SalesBars::valueLabelRects() const
{
    const QRectF plot = plotArea();
    const QFontMetrics metrics(labelFont());
    QList<QPair<QString, QRect>> out;
    for (int i = 0; i <= valueTicks; ++i) {
        const QString text = valueText(axisTop() * i / valueTicks);
        // Tick 0 lies on the bottom edge and the last tick on the top edge, as y grows downwards.
        const int y = int(std::lround(plot.bottom() - plot.height() * i / valueTicks));
        const int w = metrics.horizontalAdvance(text);
        out.append({ text,
            QRect(
                int(plot.left()) - labelGap - w, y - metrics.height() / 2, w, metrics.height()) });
    }
    return out;
}

QList<QPair<int, QRect>> SalesBars::dateLabelRects() const
{
    const QRectF plot = plotArea();
    const QFontMetrics metrics(labelFont());
    int widest = 0;
    for (const QString &label : m_labels)
        widest = std::max(widest, metrics.horizontalAdvance(label));
    // A label wider than the whole plot is cut to it; every other one keeps all its text (a
    // little slack, as a painter may place glyphs a pixel wider than the metrics say).
    const int w = std::min(widest + 4, int(plot.width()));
    // The same slots as in barRect, since SalesChart creates exactly one label per point.
    const qreal slot = plot.width() / std::max<qsizetype>(1, m_labels.size());
    // Labels are thinned out evenly so that neighbours keep their gap. With 10 px slots and labels
    // 34 px wide, 40 / 10 gives a step of 4, so indexes 0, 4, 8 and so on are labelled.
    const int step = std::max(1, int(std::ceil((w + labelGap) / slot)));
    QList<QPair<int, QRect>> out;
    int lastRight = std::numeric_limits<int>::min();
    for (int i = 0; i < m_labels.size(); i += step) {
        const int centre = int(std::lround(plot.left() + slot * (i + 0.5)));
        // Moves labels at the edges inside the widget. The inner max keeps the upper bound from
        // falling below 0, which std::clamp requires.
        const int x = std::clamp(centre - w / 2, 0, std::max(0, width() - w));
        // A label moved inwards can come too close to the one before it, despite the step; it is
        // then left out.
        if (x < lastRight + labelGap)
            continue;
        const QRect rect(x, int(plot.bottom()) + 4, w, metrics.height());
        out.append({ i, rect });
        lastRight = rect.right();
    }
    return out;
}

void SalesBars::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &c = kit::colors();

    painter.setPen(Qt::NoPen);
    painter.setBrush(c.primary);
    for (int i = 0; i < m_points.size(); ++i) {
        const QRectF bar = barRect(i);
        // Days without sales get no bar but keep their slot, so the other bars stay above their
        // dates.
        if (bar.height() <= 0)
            continue;
        // The radius is at most half of either side; a bar 4 px high is rounded by 2 and not by 4.
        const qreal radius = std::min({ barRadius, bar.width() / 2, bar.height() / 2 });
        painter.drawRoundedRect(bar, radius, radius);
    }

    painter.setFont(labelFont());
    painter.setPen(c.onSurfaceVariant);
    for (const auto &[text, rect] : valueLabelRects())
        painter.drawText(rect, Qt::AlignRight | Qt::AlignVCenter, text);
    const QFontMetrics metrics(labelFont());
    for (const auto &[index, rect] : dateLabelRects()) {
        const QString &label = m_labels.at(index);
        // Elision is needed only when dateLabelRects had to limit the width to the plot.
        const bool fits = metrics.horizontalAdvance(label) <= rect.width();
        painter.drawText(rect, Qt::AlignCenter,
            fits ? label : metrics.elidedText(label, Qt::ElideRight, rect.width()));
    }
}

bool SalesBars::event(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    const QRectF plot = plotArea();
    const qreal slot = plot.width() / std::max<qsizetype>(1, m_points.size());
    // The whole slot reacts, including the space above and beside the bar, so low or empty days
    // can be read too. With the plot starting at 40 and slots of 10, x = 65 gives index 2.
    const int index = int(std::floor((help->pos().x() - plot.left()) / slot));
    if (help->pos().x() < plot.left() || index < 0 || index >= m_points.size()) {
        // Outside the slots, a tooltip left from another bar is taken away.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    const SalesPoint &point = m_points.at(index);
    // Only the first 10 characters are parsed, so a timestamp works as well as a plain date; text
    // that does not parse is shown unchanged.
    const QDate date = QDate::fromString(point.date.left(10), Qt::ISODate);
    const QString day = date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : point.date;
    QToolTip::showText(
        help->globalPos(), day + QStringLiteral(": ") + formatMoneyExact(point.total), this);
    return true;
}

} // namespace lapidor
