#include "features/configurator/presentation/monument_drawing_geometry.h"

#include "core/utils/numbers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lapidor::drawing {

FacadeLayout facadeLayout(double widthCm, double heightCm)
{
    FacadeLayout layout;
    // A size that is not positive draws a square rather than nothing.
    const double ratio = widthCm > 0 && heightCm > 0 ? heightCm / widthCm : 1.0;
    const double tall = FacadeLayout::box * ratio;
    if (tall <= FacadeLayout::box) {
        layout.drawW = FacadeLayout::box;
        layout.drawH = tall;
    } else {
        layout.drawH = FacadeLayout::box;
        layout.drawW = FacadeLayout::box / ratio;
    }
    layout.ox = FacadeLayout::inset + (FacadeLayout::box - layout.drawW) / 2;
    return layout;
}

QList<QPointF> stelaSilhouette(const QString &shapeId, const std::optional<QList<QPointF>> &contour)
{
    if (contour && contour->size() >= 3)
        return *contour;
    if (shapeId == QStringLiteral("arch"))
        return { { -0.5, 0 }, { 0.5, 0 }, { 0.5, 0.84 }, { 0.35, 0.968 }, { 0, 1.0 },
            { -0.35, 0.968 }, { -0.5, 0.84 } };
    if (shapeId == QStringLiteral("round")) {
        QList<QPointF> points { { -0.5, 0 }, { 0.5, 0 }, { 0.5, 0.712 } };
        for (int k = 0; k <= 14; ++k) {
            const double a = k * std::numbers::pi / 14;
            points.append({ 0.5 * std::cos(a), 0.712 + 0.288 * std::sin(a) });
        }
        points.append({ -0.5, 0.712 });
        return points;
    }
    if (shapeId == QStringLiteral("wave"))
        return { { -0.5, 0 }, { 0.5, 0 }, { 0.5, 0.84 }, { 0.22, 0.84 }, { 0, 0.928 },
            { -0.22, 0.84 }, { -0.5, 0.84 } };
    if (shapeId == QStringLiteral("slant"))
        return { { -0.5, 0 }, { 0.5, 0 }, { 0.5, 0.776 }, { -0.5, 1.0 } };
    return { { -0.5, 0 }, { 0.5, 0 }, { 0.5, 1.0 }, { -0.5, 1.0 } };
}

QString drawingShapeId(const QString &shapeName)
{
    if (shapeName == QStringLiteral("Арка"))
        return QStringLiteral("arch");
    if (shapeName == QStringLiteral("Полукруг"))
        return QStringLiteral("round");
    if (shapeName == QStringLiteral("Волна"))
        return QStringLiteral("wave");
    if (shapeName == QStringLiteral("Скос"))
        return QStringLiteral("slant");
    if (shapeName == QStringLiteral("По модели"))
        return QStringLiteral("model");
    return QStringLiteral("flat");
}

QStringList wrapDrawingRows(const QString &text, int limit)
{
    if (text.size() <= limit)
        return { text };
    QStringList rows;
    QString row;
    for (const QString &piece : text.split(u' ')) {
        if (row.isEmpty()) {
            row = piece;
        } else if (row.size() + 1 + piece.size() <= limit) {
            row += u' ' + piece;
        } else {
            rows.append(row);
            row = piece;
        }
    }
    if (!row.isEmpty())
        rows.append(row);
    return rows;
}

InscriptionSizing inscriptionSizing(const QString &line, double columnWidth)
{
    InscriptionSizing s;
    s.bold = line.size() >= 3 && line == line.toUpper();
    const double nominal = s.bold ? 8 : 7;
    const double f = s.bold ? 2.6 : 2;
    const double room = 0.95 * columnWidth;
    const double estimate = double(line.size()) * 2 * f;
    s.size = estimate <= room ? nominal : std::max(3.0, nominal * room / estimate);
    s.charWidth = 2 * f * s.size / nominal;
    s.rowChars = std::max(4, int(std::floor(room / s.charWidth)));
    return s;
}

double portraitFrameWidth(double columnWidth, int columns)
{
    const double k = columns == 1 ? 0.4 : 0.62;
    return std::min(0.9 * columnWidth, std::max(k * columnWidth, 24.0));
}

PlanBox planBox(double widthCm, double lengthCm)
{
    PlanBox box;
    const double ratio = widthCm > 0 && lengthCm > 0 ? lengthCm / widthCm : 1.0;
    box.width = 194;
    box.height = 194 * ratio;
    if (box.height > 104) {
        box.height = 104;
        box.width = 104 / ratio;
    }
    box.left = 40 + (194 - box.width) / 2;
    return box;
}

QString drawingMm(double cm)
{
    // + 0.0 turns −0 into 0.
    const double mm = roundHalfAwayFromZero(cm * 10) + 0.0;
    return std::isfinite(mm) ? QString::number(mm, 'f', 0) : QStringLiteral("0");
}

QString monumentKindSuffix(int persons, bool isDouble)
{
    switch (persons) {
    case 0:
        return isDouble ? QStringLiteral(", двойной") : QString();
    case 1:
        return QStringLiteral(", одиночный");
    case 2:
        return QStringLiteral(", двойной");
    case 3:
        return QStringLiteral(", тройной");
    default:
        return QStringLiteral(", семейный");
    }
}

QString workQuantityText(double quantity, const QString &uom)
{
    QString number;
    if (quantity == std::floor(quantity))
        number = QString::number(quantity + 0.0, 'f', 0);
    else
        number = QString::number(roundHalfAwayFromZero(quantity * 10) / 10, 'f', 1);
    QString unit = QStringLiteral("шт");
    if (uom == QStringLiteral("sqm"))
        unit = QStringLiteral("м²");
    else if (uom == QStringLiteral("mtr"))
        unit = QStringLiteral("м.п.");
    else if (uom == QStringLiteral("hour"))
        unit = QStringLiteral("ч");
    return number + u' ' + unit;
}

} // namespace lapidor::drawing
