/*
 * Reads stela outlines from JSON entries, applies them to the monument and draws their previews.
 * An entry is found by the item's code or its family's, its "pts" are filtered into points, and
 * showContourOutline writes the outline, shape and height to the state. applyContourFor also sets
 * pedestal and flower-bed sizes from the entry's ratios, which applyStelaForm does not. Points and
 * numbers of the wrong kind are skipped instead of failing the whole entry. The preview path reads
 * the same entry but touches no state.
 */
#include "features/configurator/domain/stela_contours.h"

#include "features/catalog/domain/catalog_family.h"
#include "features/catalog/domain/catalog_item.h"
#include "features/catalog/domain/catalog_record_fields.h"
#include "features/configurator/domain/configurator_state.h"
#include "features/configurator/domain/monument_pricing.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace lapidor {

namespace {

constexpr double contourDefaultSafeTop = 0.78;
// Below this the outline is too flat to say anything about the stela's height.
constexpr double contourMinHeightAspect = 0.4;
constexpr double contourPreviewAspect = 1.4;
constexpr double contourPreviewMargin = 3.0;

// A finite number under the key; anything else counts as absent.
std::optional<double> contourNumber(const Json &entry, const char *key)
{
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_number())
        return std::nullopt;
    const double value = it->get<double>();
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// One [x, y] pair of an outline, clamped to the outline's frame: x −0.5..0.5, y 0..1.
std::optional<QPointF> contourPair(const Json &element)
{
    // Elements after the second are ignored. A readable point outside the frame is moved to its
    // edge, not dropped: (0.7, 1.2) becomes (0.5, 1).
    if (!element.is_array() || element.size() < 2 || !element[0].is_number()
        || !element[1].is_number())
        return std::nullopt;
    const double x = element[0].get<double>();
    const double y = element[1].get<double>();
    if (!std::isfinite(x) || !std::isfinite(y))
        return std::nullopt;
    // A point outside the outline's frame would draw the stone outside its box.
    return QPointF(std::clamp(x, -0.5, 0.5), std::clamp(y, 0.0, 1.0));
}

std::optional<QList<QPointF>> contourOutlineOf(const Json *entry)
{
    if (!entry)
        return std::nullopt;
    const auto pts = entry->find("pts");
    QList<QPointF> points;
    if (pts != entry->end() && pts->is_array())
        points = parseStelaContourPts(*pts);
    // Counted after unusable pairs are dropped, so a list of four with two bad pairs is no
    // outline. Fewer than three points enclose no area.
    if (points.size() < 3)
        return std::nullopt;
    return points;
}

// Points, safe top, shape and the height the outline's proportions give.
void showContourOutline(MonumentState &m, const QList<QPointF> &points, const Json &entry)
{
    m.contourPts = points;
    m.safeTop = contourNumber(entry, "safeTop").value_or(contourDefaultSafeTop);
    m.stelaShape = QStringLiteral("model");
    // The height comes from the current stela width, which stays as it is: 60 cm with an aspect of
    // 1.5 gives 90 cm, and 200 cm with 1.2 gives 240, cut to 160. Without a usable aspect the
    // height is left alone.
    if (const std::optional<double> aspect = contourNumber(entry, "aspect");
        aspect && *aspect > contourMinHeightAspect)
        m.stelaHeightCm = std::clamp(m.stelaWidthCm * *aspect, 60.0, 160.0);
}

} // namespace

// The item's own entry comes first; the family's is used when the own one is absent or null. An
// own entry of another wrong kind, such as a number, gives null without trying the family. The
// result points into the map, so it must not be used after the map changes.
const Json *stelaContourEntry(const QMap<QString, Json> &contours, const CatalogItem &item)
{
    auto found = contours.constFind(item.code);
    if (found == contours.cend() || found->is_null())
        found = contours.constFind(catalogFamilyCode(item));
    if (found == contours.cend() || !found->is_object())
        return nullptr;
    return &*found;
}

QList<QPointF> parseStelaContourPts(const Json &list)
{
    QList<QPointF> points;
    if (!list.is_array())
        return points;
    for (const Json &element : list) {
        if (const std::optional<QPointF> pair = contourPair(element))
            points.append(*pair);
    }
    return points;
}

std::optional<QList<QPointF>> stelaContourPts(
    const QMap<QString, Json> &contours, const CatalogItem &item)
{
    return contourOutlineOf(stelaContourEntry(contours, item));
}

std::optional<QList<QPointF>> contourPtsOf(const ConfiguratorState &state, const CatalogItem &item)
{
    return stelaContourPts(state.catalog.contours, item);
}

void applyContourFor(ConfiguratorState &state, const CatalogItem &item, bool resetIfMissing)
{
    MonumentState &m = state.monument;
    const Json *entry = stelaContourEntry(state.catalog.contours, item);
    const std::optional<QList<QPointF>> points = contourOutlineOf(entry);
    if (!points) {
        // Without the flag a missing outline changes nothing. With it the outline is dropped, and
        // only the shape "model" turns to "flat", since that shape stands for an outline; any
        // other shape is kept.
        if (resetIfMissing) {
            m.contourPts.reset();
            if (m.stelaShape == QStringLiteral("model"))
                m.stelaShape = QStringLiteral("flat");
        }
        return;
    }
    showContourOutline(m, *points, *entry);
    // Every ratio is to the stela width, the pedestal height included.
    const double width = m.stelaWidthCm;
    struct RatioTarget
    {
        const char *key;
        double MonumentState::*field;
        double min;
        double max;
    };
    // Each row ties a key to the field it sets and the limits in centimetres. With a stela 100 cm
    // wide, "tumbaHR" 0.2 gives 20 cm, while 0.5 gives 50, cut to 30. A key that is absent or not
    // a number leaves its field unchanged.
    static constexpr RatioTarget ratios[] = {
        {"tumbaWR", &MonumentState::tumbaWidthCm, 40, 220},
        {"tumbaHR", &MonumentState::tumbaHeightCm, 10, 30},
        {"cvetnikWR", &MonumentState::cvetnikWidthCm, 30, 220},
        {"cvetnikLR", &MonumentState::cvetnikLengthCm, 50, 200},
    };
    for (const RatioTarget &ratio : ratios) {
        if (const std::optional<double> value = contourNumber(*entry, ratio.key))
            m.*ratio.field = std::clamp(width * *value, ratio.min, ratio.max);
    }
    resetWorksOverrides(state);
}

bool applyEditedContours(
    ConfiguratorState &state, const QMap<QString, Json> &contours, const CatalogItem &edited)
{
    // An edit of an item other than the chosen model is refused before anything is written, the
    // stored contours included.
    if (!state.model || state.model->id != edited.id)
        return false;
    state.catalog.contours = contours;
    // The new map must already be in the state, because the entry is looked up there. The reset is
    // on so that an outline removed by the edit also leaves the monument.
    applyContourFor(state, edited, true);
    return true;
}

bool offersFormCatalog(const ConfiguratorState &state)
{
    return !state.catalog.stelaForms.isEmpty();
}

QList<StelaFormChoice> stelaFormCatalog(const ConfiguratorState &state)
{
    // QMap iterates its keys in ascending order.
    QList<StelaFormChoice> forms;
    for (auto it = state.catalog.stelaForms.cbegin(); it != state.catalog.stelaForms.cend(); ++it) {
        if (it->is_object())
            forms.append({it.key(), *it});
    }
    return forms;
}

bool applyStelaForm(ConfiguratorState &state, const Json &entry)
{
    // An entry that is not an object is passed on as null, which contourOutlineOf answers with no
    // outline; the state is then untouched.
    const std::optional<QList<QPointF>> points = contourOutlineOf(entry.is_object() ? &entry : nullptr);
    if (!points)
        return false;
    showContourOutline(state.monument, *points, entry);
    resetWorksOverrides(state);
    return true;
}

QPainterPath stelaContourPath(const Json &entry, const QRectF &box)
{
    QPainterPath path;
    if (!entry.is_object())
        return path;
    const auto pts = entry.find("pts");
    if (pts == entry.end() || !pts->is_array())
        return path;
    // A zero or negative aspect would divide by zero or flip the outline.
    std::optional<double> aspect = contourNumber(entry, "aspect");
    if (!aspect || *aspect <= 0)
        aspect = contourPreviewAspect;
    // The outline takes the full height inside the margins, and is scaled down by width if it
    // would be too wide. In a box of 40×76 the height 70 at aspect 1.4 asks for a width of 50;
    // only 34 is free, so the size becomes 34×47.6.
    double h = box.height() - 2 * contourPreviewMargin;
    double w = h / *aspect;
    if (w > box.width() - 2 * contourPreviewMargin) {
        w = box.width() - 2 * contourPreviewMargin;
        h = *aspect * w;
    }
    const double centreX = box.left() + box.width() / 2;
    // The foot of the outline, placed so that the space above and below is equal.
    const double baseY = box.top() + (box.height() + h) / 2;
    bool started = false;
    for (const Json &element : *pts) {
        const std::optional<QPointF> pair = contourPair(element);
        if (!pair)
            continue;
        // Outline y grows upwards from the foot, while painter y grows downwards, hence the
        // subtraction.
        const QPointF point(pair->x() * w + centreX, baseY - pair->y() * h);
        // The first usable point opens the path, whichever place it has in the list, as bad pairs
        // before it are skipped.
        if (started) {
            path.lineTo(point);
        } else {
            path.moveTo(point);
            started = true;
        }
    }
    if (started)
        path.closeSubpath();
    return path;
}

void paintStelaContour(QPainter &painter, const Json &entry, const QRectF &box)
{
    const QPainterPath path = stelaContourPath(entry, box);
    // An entry without usable points gives an empty path and paints nothing.
    if (!path.isEmpty())
        painter.fillPath(path, QColor(0x4A, 0x4F, 0x55));
}

bool stelaContourNeedsRepaint(const Json &oldEntry, const Json &newEntry)
{
    return !catalog::detail::sameJson(oldEntry, newEntry);
}

} // namespace lapidor
