#pragma once

// The measures of the production drawing, in points of its canvases: pure functions, so the
// numbers can be checked without a PDF.

#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace lapidor::drawing {

// The facade's scale: the stela fitted into a 158-point square whose top-left corner lies 46
// points into a 250-point canvas, proportions kept. x runs −0.5…0.5 of the width, y 0 (foot)
// to 1 (top) of the height.
struct FacadeLayout
{
    static constexpr double canvas = 250;
    static constexpr double box = 158;
    static constexpr double inset = 46;

    double drawW = box;
    double drawH = box;
    double ox = inset; // the stela's left edge

    double xT(double x) const { return ox + (x + 0.5) * drawW; }
    // From the canvas top, downwards.
    double yT(double y) const { return inset + (1 - y) * drawH; }
    // From the canvas bottom, upwards.
    double yU(double y) const { return canvas - yT(y); }
};
FacadeLayout facadeLayout(double widthCm, double heightCm);

// The stela's outline in normalised points, to be closed: the contour when it has 3 points or
// more, else the built-in outline of the shape id.
QList<QPointF> stelaSilhouette(const QString &shapeId, const std::optional<QList<QPointF>> &contour);
// "Арка" → "arch", "Полукруг" → "round", "Волна" → "wave", "Скос" → "slant", "По модели" →
// "model", anything else "flat".
QString drawingShapeId(const QString &shapeName);

// The text cut into rows of at most limit characters at single blanks, filled greedily; a
// word longer than the limit stands alone, uncut.
QStringList wrapDrawingRows(const QString &text, int limit);

// How one inscription line is set in a column of width B: bold for a capitals line of 3
// characters or more, shrunk (never below 3) to fit 0.95 × B by its estimated width, and cut
// into rows of rowChars characters.
struct InscriptionSizing
{
    bool bold = false;
    double size = 7;
    double charWidth = 4; // estimated, at size
    int rowChars = 4;
};
InscriptionSizing inscriptionSizing(const QString &line, double columnWidth);

// The portrait frame of one facade column: width F and height 1.25 × F.
double portraitFrameWidth(double columnWidth, int columns);

// The widest stretch across, [left, right], that lies inside the outline (canvas points) at
// every height from top to bottom (downwards); none when there is no such stretch.
std::optional<std::pair<double, double>> outlineInnerSpan(
    const QPolygonF &outline, double top, double bottom);

// One text of the facade's engraving, placed by its top-left corner in canvas points.
struct FacadeText
{
    enum class Kind { Inscription, PortraitLabel, Epitaph };
    QString text;
    QPointF at;
    double size = 7;
    bool bold = false;
    Kind kind = Kind::Inscription;
    QRectF box; // its extent by the drawing's width estimates, 1.2 × size high
};

// The persons' inscriptions and portrait frames, a column each, and the epitaph's first line
// below them.
struct FacadeEngraving
{
    QList<QRectF> frames;
    QList<FacadeText> texts;
    QRectF box; // the box inside the outline that holds them; empty when they do not fit
    bool fits = true;
};
// Placed as the drawing's columns place them when that stays inside the outline (canvas
// points); otherwise fitted into the widest box inside the outline at their height, at the
// largest size that fits, as small as 3 if need be. When even that fails, fits is false and
// they are placed as the columns place them.
FacadeEngraving facadeEngraving(const FacadeLayout &layout, const QPolygonF &outline,
    const QList<QStringList> &personLines, const QList<bool> &portraits, const QString &epitaph);
// The outline of the facade in canvas points.
QPolygonF facadeOutline(const FacadeLayout &layout, const QList<QPointF> &silhouette);

// The flower bed seen from above on its 250 × 150 canvas: box P × Q, left edge e, top 24.
struct PlanBox
{
    double width = 194; // P
    double height = 0; // Q
    double left = 0; // e
    static constexpr double top = 24;
};
PlanBox planBox(double widthCm, double lengthCm);

// Centimetres as whole millimetres, halves away from zero: 12.35 → "124".
QString drawingMm(double cm);
// The kind of monument after the shape name: ", одиночный", ", двойной", ", тройной",
// ", семейный"; no persons: ", двойной" when double, else nothing.
QString monumentKindSuffix(int persons, bool isDouble);
// "2.5 м²", "3 шт": whole quantities without decimals, others with one.
QString workQuantityText(double quantity, const QString &uom);

} // namespace lapidor::drawing
