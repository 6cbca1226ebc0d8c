#pragma once

#include "core/utils/json.h"

#include <QList>
#include <QMap>
#include <QPointF>
#include <QString>

#include <optional>

class QPainter;
class QPainterPath;
class QRectF;

namespace lapidor {

struct CatalogItem;
struct ConfiguratorState;

// The contour entry of an item: the value under its code or, only when nothing is stored under
// the code, under its family code (ПМ-12-3 → ПМ-12); nullptr unless that value is an object.
// The pointer lives as long as the map is not changed.
const Json *stelaContourEntry(const QMap<QString, Json> &contours, const CatalogItem &item);
// The [x, y] pairs of a JSON list, each clamped to the outline's frame (x −0.5..0.5, y 0..1);
// an element that is not a list starting with two finite numbers is skipped.
QList<QPointF> parseStelaContourPts(const Json &list);
// The item's outline, or none when its entry has fewer than 3 usable points.
std::optional<QList<QPointF>> stelaContourPts(
    const QMap<QString, Json> &contours, const CatalogItem &item);
// The outline of an item from the design's contours.
std::optional<QList<QPointF>> contourPtsOf(const ConfiguratorState &state, const CatalogItem &item);

// Shows the item's outline: the points, the safe top, the shape "model", the stela height from
// "aspect" and the pedestal and flower-bed sizes from the ratios to the stela width, each
// clamped to its slider. Without an outline the contour is dropped (and the shape "model"
// becomes "flat") when resetIfMissing, else nothing changes.
void applyContourFor(ConfiguratorState &state, const CatalogItem &item, bool resetIfMissing = true);

// After the form editor closed for `edited`: takes the refreshed contours and applies the edited
// model's outline, but only while that model is still the chosen one. False, changing nothing,
// when another model was chosen meanwhile.
bool applyEditedContours(
    ConfiguratorState &state, const QMap<QString, Json> &contours, const CatalogItem &edited);

// ---- The form catalogue ----
struct StelaFormChoice
{
    QString name;
    Json entry;
};
// Whether the monument section offers "Каталог форм…": while the form catalogue is not empty.
bool offersFormCatalog(const ConfiguratorState &state);
// The forms whose value is an object, by name in ascending order.
QList<StelaFormChoice> stelaFormCatalog(const ConfiguratorState &state);
// Lays a form of the catalogue over the stela shown, whatever the model: points, safe top,
// shape and height, not the ratios. False, changing nothing, when it has fewer than 3 points.
bool applyStelaForm(ConfiguratorState &state, const Json &entry);

// ---- The contour preview ----
// The outline of an entry fitted into a box with 3 px to spare on each side, its proportions
// kept ("aspect", 1.4 when absent), centred, its base at the bottom of the fitted height. Empty
// when "pts" holds no usable point.
QPainterPath stelaContourPath(const Json &entry, const QRectF &box);
// Fills that outline in the preview's stone grey.
void paintStelaContour(QPainter &painter, const Json &entry, const QRectF &box);
// Whether a preview must repaint for a new entry: only when the content differs (objects
// whatever their key order, numbers by value).
bool stelaContourNeedsRepaint(const Json &oldEntry, const Json &newEntry);

} // namespace lapidor
