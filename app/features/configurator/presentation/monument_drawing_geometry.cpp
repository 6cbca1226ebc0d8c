/*
 * Turns a monument's sizes, shape, names and epitaph into canvas coordinates and label strings for
 * the production drawing. For the facade, the layout and a silhouette in unit coordinates give an
 * outline on the canvas, and the engraving is then placed inside that outline. Text widths are
 * estimated from character counts, not measured, so sizing, wrapping and fit tests must keep using
 * the same per-character figures. The remaining functions size the plan view and format
 * dimensions, quantities and the kind of monument. No state is kept between calls.
 */
#include "features/configurator/presentation/monument_drawing_geometry.h"

#include "core/utils/numbers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lapidor::drawing {

// Fits the stela into a square box by its height to width ratio. A 60 by 120 cm stela has ratio 2,
// so it takes the full box height and half the box width.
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
    // Only the horizontal slack is shared between the two sides; a low, wide stela keeps its top
    // at the inset.
    layout.ox = FacadeLayout::inset + (FacadeLayout::box - layout.drawW) / 2;
    return layout;
}

// Points are in unit coordinates: x from -0.5 to 0.5 across the width, y from 0 at the foot to 1
// at the crown. A contour of three or more points wins over the shape id. Without one, an id that
// has no branch here, "model" included, gives the plain rectangle.
QList<QPointF> stelaSilhouette(const QString &shapeId, const std::optional<QList<QPointF>> &contour)
{
    if (contour && contour->size() >= 3)
        return *contour;
    if (shapeId == QStringLiteral("arch"))
        return { { -0.5, 0 }, { 0.5, 0 }, { 0.5, 0.84 }, { 0.35, 0.968 }, { 0, 1.0 },
            { -0.35, 0.968 }, { -0.5, 0.84 } };
    if (shapeId == QStringLiteral("round")) {
        QList<QPointF> points { { -0.5, 0 }, { 0.5, 0 }, { 0.5, 0.712 } };
        // Half an ellipse in 14 steps from the right shoulder to the left; at k = 7 it reaches
        // 0.712 + 0.288 = 1, the crown. Its ends repeat the shoulder points, which is harmless: an
        // edge without height yields no crossing.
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

// Matches the Russian shape name exactly, case included. An unknown or empty name becomes "flat".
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

// Breaks greedily at spaces and never inside a word: with limit 5, "ab cd ef" gives "ab cd" and
// "ef". A word longer than the limit gets a row of its own, so callers must still check row width.
// Text within the limit comes back untouched, even when empty.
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
    // Letters without case pass this test too, so a line of digits and dashes, such as a pair of
    // years, is set bold.
    s.bold = line.size() >= 3 && line == line.toUpper();
    const double nominal = s.bold ? 8 : 7;
    const double f = s.bold ? 2.6 : 2;
    const double room = 0.95 * columnWidth;
    const double estimate = double(line.size()) * 2 * f;
    // Shrinks the line to 95% of the column but not below size 3. A bold line of 40 characters in
    // a column of 60 has room 57 and estimate 208; the result 2.19 is raised to 3, and a row then
    // holds 29 characters.
    s.size = estimate <= room ? nominal : std::max(3.0, nominal * room / estimate);
    s.charWidth = 2 * f * s.size / nominal;
    // At least four characters a row, even when the column is too narrow for them; placeEngraving
    // catches the excess width.
    s.rowChars = std::max(4, int(std::floor(room / s.charWidth)));
    return s;
}

// The minimum of 24 yields to the 90% cap: with several columns, one 20 wide asks for 12.4, is
// raised to 24 and ends at 18.
double portraitFrameWidth(double columnWidth, int columns)
{
    const double k = columns == 1 ? 0.4 : 0.62;
    return std::min(0.9 * columnWidth, std::max(k * columnWidth, 24.0));
}

namespace {

// Where the outline crosses the level y, left to right: inside between the 1st and 2nd, the 3rd
// and 4th... Each edge holds its lower end and not its upper one, so a corner counts once.
QList<double> outlineCrossings(const QPolygonF &outline, double y)
{
    QList<double> xs;
    for (qsizetype i = 0; i < outline.size(); ++i) {
        const QPointF a = outline[i];
        const QPointF b = outline[(i + 1) % outline.size()];
        // A horizontal edge fails both halves of the test, so the division below never meets a
        // zero height.
        if ((a.y() <= y && y < b.y()) || (b.y() <= y && y < a.y()))
            xs.append(a.x() + (y - a.y()) * (b.x() - a.x()) / (b.y() - a.y()));
    }
    std::sort(xs.begin(), xs.end());
    return xs;
}

using Spans = QList<std::pair<double, double>>;

Spans spansAt(const QPolygonF &outline, double y)
{
    const QList<double> xs = outlineCrossings(outline, y);
    Spans spans;
    for (qsizetype i = 0; i + 1 < xs.size(); i += 2)
        spans.append({ xs[i], xs[i + 1] });
    return spans;
}

// Keeps the input order and drops overlaps of zero width: (0, 10) and (20, 30) against (5, 25)
// give (5, 10) and (20, 25).
Spans intersected(const Spans &a, const Spans &b)
{
    Spans out;
    for (const auto &[l1, r1] : a) {
        for (const auto &[l2, r2] : b) {
            const double l = std::max(l1, l2);
            const double r = std::min(r1, r2);
            if (r > l)
                out.append({ l, r });
        }
    }
    return out;
}

// Slack in canvas points for comparing computed positions, and the step taken to either side of a
// corner level in outlineInnerSpan.
constexpr double facadeEpsilon = 1e-6;
// The columns start this far below the canvas top.
constexpr double facadeTextTop = 52;

// The engraving in columns across [left, right] from top, every size and gap scaled by k; not
// fitting when a row is wider than its column.
// clampEpitaph: the epitaph never lower than 14 points above the stela's foot (the columns'
// own placement).
FacadeEngraving placeEngraving(const FacadeLayout &layout, double left, double right, double top,
    double k, bool clampEpitaph, const QList<QStringList> &personLines,
    const QList<bool> &portraits, const QString &epitaph)
{
    FacadeEngraving e;
    const int persons = int(personLines.size());
    // At most four columns: persons after the fourth are not placed. With no persons one column
    // remains, so a portrait or an epitaph can still be set.
    const int columns = persons == 0 ? 1 : std::min(persons, 4);
    const double columnW = (right - left) / columns;
    double lowest = top;
    for (int i = 0; i < columns; ++i) {
        const double cx = left + (i + 0.5) * columnW;
        double cursor = top;
        if (i < portraits.size() && portraits[i]) {
            const double frameW = portraitFrameWidth(columnW, columns) * k;
            e.frames.append(QRectF(cx - frameW / 2, top, frameW, 1.25 * frameW));
            // 20 points wide at size 6: kept inside the frame.
            const double size = std::max(3.0, std::min(6 * k, 0.27 * frameW));
            // Centres the label in the frame, taking half its width as 10 and half its height as 4
            // at size 6.
            const QPointF at(cx - 10 * size / 6, top + 1.25 * frameW / 2 - 4 * size / 6);
            e.texts.append(FacadeText { QStringLiteral("портрет"), at, size, false,
                FacadeText::Kind::PortraitLabel, QRectF(at, QSizeF(20 * size / 6, 1.2 * size)) });
            cursor = top + 1.25 * frameW + 6 * k;
        }
        const QStringList lines = i < persons ? personLines[i] : QStringList();
        for (const QString &line : lines) {
            if (line.isEmpty())
                continue;
            const InscriptionSizing fitted = inscriptionSizing(line, columnW);
            const double nominal = fitted.bold ? 8 : 7;
            // Takes the smaller of the size that fits the column and the scaled nominal size, with
            // 3 as the floor. The character width must follow the final size, because it decides
            // how many characters a row holds: a short plain line at k = 0.5 goes from size 7 to
            // 3.5 and from 4 to 2 points a character, so a column of 60 holds 28.
            const double size = std::max(3.0, std::min(fitted.size, nominal * k));
            const double charWidth = fitted.charWidth * size / fitted.size;
            const int rowChars = std::max(4, int(std::floor(0.95 * columnW / charWidth)));
            for (const QString &row : wrapDrawingRows(line, rowChars)) {
                const double width = double(row.size()) * charWidth;
                // A word longer than the column runs into the next one.
                if (width > columnW + facadeEpsilon)
                    e.fits = false;
                const QPointF at(cx - width / 2, cursor);
                e.texts.append(FacadeText { row, at, size, fitted.bold,
                    FacadeText::Kind::Inscription, QRectF(at, QSizeF(width, 1.2 * size)) });
                cursor += size + 4 * k;
            }
        }
        // The epitaph starts below the longest column, not below the last one.
        lowest = std::max(lowest, cursor);
    }
    if (!epitaph.isEmpty()) {
        // 3 points a character at size 6, shrunk to the width when longer.
        const double chars = double(epitaph.size());
        // The epitaph stays on one row. With 60 characters across 120 points the size is 6 * 114 /
        // 180 = 3.8 and the width 114. Only at the floor of 3 can it outgrow the width, which the
        // test below reports.
        const double size = std::max(3.0, std::min(6 * k, 6 * 0.95 * (right - left) / (chars * 3)));
        const double width = chars * size / 2;
        if (width > right - left + facadeEpsilon)
            e.fits = false;
        double epitaphTop = lowest + 6 * k;
        if (clampEpitaph)
            epitaphTop = std::min(epitaphTop, FacadeLayout::inset + layout.drawH - 14);
        const QPointF at((left + right) / 2 - width / 2, epitaphTop);
        e.texts.append(FacadeText { epitaph, at, size, false, FacadeText::Kind::Epitaph,
            QRectF(at, QSizeF(width, 1.2 * size)) });
    }
    return e;
}

// Joins the frames and the estimated text boxes. An engraving with neither gives a null rectangle,
// so facadeEngraving returns before asking for one.
QRectF engravingExtent(const FacadeEngraving &e)
{
    QRectF extent;
    for (const QRectF &frame : e.frames)
        extent = extent.isNull() ? frame : extent.united(frame);
    for (const FacadeText &text : e.texts)
        extent = extent.isNull() ? text.box : extent.united(text.box);
    return extent;
}

// The inner box of the outline at the engraving's height, when it holds the engraving.
std::optional<QRectF> holdingBox(const FacadeEngraving &e, const QPolygonF &outline)
{
    const QRectF extent = engravingExtent(e);
    const auto span = outlineInnerSpan(outline, extent.top(), extent.bottom());
    if (!span || extent.left() < span->first - facadeEpsilon
        || extent.right() > span->second + facadeEpsilon)
        return std::nullopt;
    // As wide as the outline allows but only as tall as the engraving, so it can be wider than the
    // text itself.
    return QRectF(QPointF(span->first, extent.top()), QPointF(span->second, extent.bottom()));
}

// The smallest share of its nominal size that a text was set in.
double engravingScore(const FacadeEngraving &e)
{
    // The portrait label does not count. A bold name at size 4 scores 0.5 and an epitaph at 4.5
    // scores 0.75, so the engraving scores 0.5.
    double score = 1;
    for (const FacadeText &text : e.texts) {
        if (text.kind == FacadeText::Kind::Inscription)
            score = std::min(score, text.size / (text.bold ? 8 : 7));
        else if (text.kind == FacadeText::Kind::Epitaph)
            score = std::min(score, text.size / 6);
    }
    return score;
}

} // namespace

// Finds the widest horizontal span that stays inside the outline over the whole band from top to
// bottom. Nothing is returned for an inverted band, fewer than three points, or a band with no
// common span.
std::optional<std::pair<double, double>> outlineInnerSpan(
    const QPolygonF &outline, double top, double bottom)
{
    if (outline.size() < 3 || bottom < top)
        return std::nullopt;
    // Between two corner levels every edge crossing moves linearly, so the narrowest place is
    // at a level of a corner or at the band's ends; just inside each such level too, where a
    // corner's own crossing is counted differently.
    QList<double> levels { top, bottom };
    for (const QPointF &p : outline) {
        for (const double y : { p.y() - facadeEpsilon, p.y(), p.y() + facadeEpsilon }) {
            if (y > top && y < bottom)
                levels.append(y);
        }
    }
    std::optional<Spans> common;
    for (const double y : levels) {
        const Spans here = spansAt(outline, y);
        // Intersecting level by level keeps only what is inside at every height: (20, 80) at the
        // top and (0, 100) at the bottom leave (20, 80). In an outline with separate peaks the
        // spans stay apart, and one of them is chosen at the end.
        common = common ? intersected(*common, here) : here;
        if (common->isEmpty())
            return std::nullopt;
    }
    const auto widest = std::max_element(common->cbegin(), common->cend(),
        [](const auto &a, const auto &b) { return a.second - a.first < b.second - b.first; });
    return *widest;
}

QPolygonF facadeOutline(const FacadeLayout &layout, const QList<QPointF> &silhouette)
{
    QPolygonF outline;
    for (const QPointF &p : silhouette)
        outline.append(QPointF(layout.xT(p.x()), layout.yT(p.y())));
    return outline;
}

// First tries the plain columns over the full stela width at nominal size. If a row is too wide or
// the block leaves the outline, it searches smaller scales and lower positions for a place inside.
// The caller must read the fits flag: when the search fails too, the plain columns come back with
// it cleared.
FacadeEngraving facadeEngraving(const FacadeLayout &layout, const QPolygonF &outline,
    const QList<QStringList> &personLines, const QList<bool> &portraits, const QString &epitaph)
{
    const double stelaLeft = layout.xT(-0.5);
    const double stelaRight = layout.xT(0.5);
    FacadeEngraving columns = placeEngraving(
        layout, stelaLeft, stelaRight, facadeTextTop, 1, true, personLines, portraits, epitaph);
    if (columns.frames.isEmpty() && columns.texts.isEmpty())
        return columns;
    if (const std::optional<QRectF> box
        = columns.fits ? holdingBox(columns, outline) : std::nullopt) {
        columns.box = *box;
        return columns;
    }
    // The largest size first; at one size the place where the smallest text is largest, the
    // highest of equals.
    const double stelaBottom = FacadeLayout::inset + layout.drawH;
    for (double cap = 8; cap >= 3 - facadeEpsilon; cap -= 0.5) {
        // The cap is the bold size and scales everything else: cap 6 gives k = 0.75, so plain
        // lines are at most 5.25 and the epitaph 4.5.
        const double k = cap / 8;
        std::optional<FacadeEngraving> best;
        double bestScore = 0;
        for (double top = facadeTextTop; top < stelaBottom; top += 2) {
            // Starts from a band one point high, which gives the widest span this top can offer;
            // the rounds below only make it taller.
            double bottom = top + 1;
            // The box's width depends on the block's height and that on the width: widen the
            // band until the block stays inside it.
            for (int round = 0; round < 12 && bottom <= stelaBottom + facadeEpsilon; ++round) {
                const auto span = outlineInnerSpan(outline, top, bottom);
                if (!span)
                    break;
                FacadeEngraving placed = placeEngraving(layout, span->first, span->second, top, k,
                    false, personLines, portraits, epitaph);
                const double reach = engravingExtent(placed).bottom();
                if (reach > bottom + facadeEpsilon) {
                    // The block hangs below the band, where the outline may be narrower. It is
                    // placed again from scratch in the taller band, since a narrower span can
                    // shrink or wrap the text anew. A top that does not settle within the rounds
                    // is passed over.
                    bottom = reach;
                    continue;
                }
                if (const std::optional<QRectF> box
                    = placed.fits ? holdingBox(placed, outline) : std::nullopt) {
                    const double score = engravingScore(placed);
                    if (!best || score > bestScore + facadeEpsilon) {
                        placed.box = *box;
                        best = std::move(placed);
                        bestScore = score;
                    }
                }
                break;
            }
        }
        // Stops at the first scale that has any valid place, so a smaller scale is not tried even
        // if its score would be higher.
        if (best)
            return *best;
    }
    columns.fits = false;
    return columns;
}

// Fits the bed seen from above into 194 by 104, centred across a field that starts at 40. A 200 by
// 100 cm bed becomes 194 by 97; a size that is not positive becomes a square of 104 with its left
// edge at 85.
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

// Centimetres in, whole millimetres out without a unit: 62.54 gives "625". Infinity and NaN print
// as "0".
QString drawingMm(double cm)
{
    // + 0.0 turns −0 into 0.
    const double mm = roundHalfAwayFromZero(cm * 10) + 0.0;
    return std::isfinite(mm) ? QString::number(mm, 'f', 0) : QStringLiteral("0");
}

// The suffix brings its own comma and space, so it can follow a name directly. The double flag
// matters only when no persons are given; otherwise the count decides.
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

// Whole quantities print without decimals and others with one, so 3 gives "3" and 2.04 gives
// "2.0". An unknown unit code is shown as pieces.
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
