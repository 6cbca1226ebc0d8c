/*
 * Turns the packaged JSON of supplier drawings into preview structs, or throws a FormatException
 * for the package as a whole. Loading decodes the asset, tests the header fields and the
 * manufacturer, then reads the items in order. A drawing has to pass the consistency check before
 * its fields are copied, so the copying relies on types that were already tested. One set of
 * source ids travels through the drawings of a package to catch repeats. Measurements and the
 * preview picture are treated more gently: unusable ones become a fallback text or an empty
 * optional.
 */
#include "features/catalog/domain/supplier_catalog_preview.h"

#include "core/utils/app_assets.h"
#include "core/utils/numbers.h"
#include "features/catalog/domain/supplier_package_rules.h"

#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace lapidor {

namespace {

const QString unsupportedPackage = QStringLiteral("Unsupported supplier preview package");
const QString invalidDrawing = QStringLiteral("Invalid drawing");
const QString inconsistentDrawing = QStringLiteral("Inconsistent supplier drawing");
const QString invalidComponent = QStringLiteral("Invalid drawing component");
const QString unknownDimensions = QStringLiteral("Размеры уточняются по чертежу");

// The measurement labels, in the words the drawings use.
const QList<QPair<std::string, QString>> dimensionLabels = {
    { "width", QStringLiteral("ширина") },
    { "depth", QStringLiteral("глубина") },
    { "height", QStringLiteral("высота") },
    { "length", QStringLiteral("длина") },
    { "thickness", QStringLiteral("толщина") },
    { "maximumHeight", QStringLiteral("макс. высота") },
    { "maximumLength", QStringLiteral("макс. длина") },
};

// Marked noreturn because callers go on as if the failed check had held: the package reader
// dereferences its manufacturer right after such a check.
[[noreturn]] void rejectPackage(const QString &message)
{
    throw FormatException(message);
}

using supplier_package::member;

// A real such as 3.0 is refused, since the test is on how the number is stored and not on its
// value.
bool isPositiveInteger(const Json &value)
{
    if (!value.is_number_integer())
        return false;
    // The JSON parser stores non-negative literals as unsigned, so a parsed 5 takes this branch
    // and -5 the signed one below. A value built in code from a plain int is signed too.
    if (value.is_number_unsigned())
        return value.get<quint64>() > 0;
    return value.get<qint64>() > 0;
}

bool isPositiveNumber(const Json &value)
{
    if (!value.is_number())
        return false;
    const double number = asNum(value);
    // NaN already fails the comparison with 0; the finite test is what stops infinity.
    return std::isfinite(number) && number > 0;
}

// Integers as integers, reals with their shortest text ("600.5", "600.0").
QString numberText(const Json &value)
{
    // Dumping avoids a trip through double, which cannot hold every integer above 2^53.
    if (value.is_number_integer())
        return QString::fromStdString(value.dump());
    return formatDouble(value.get<double>());
}

// Keys are matched exactly. An unknown key gives nullopt, which makes dimensionsTextOf give up on
// the whole object.
std::optional<QString> labelOf(const std::string &key)
{
    for (const auto &[name, label] : dimensionLabels) {
        if (name == key)
            return label;
    }
    return std::nullopt;
}

// All or nothing: one value that is not a positive number, or one key without a label, replaces
// the entire text by the fallback, so a partial size is never shown. {"width": 600} gives "ширина
// 600 мм", while {"width": 600, "radius": 5} gives the fallback because "radius" has no label.
QString dimensionsTextOf(const Json &measurements)
{
    if (measurements.is_array() && !measurements.empty()) {
        QStringList parts;
        for (const Json &element : measurements) {
            if (!isPositiveNumber(element))
                return unknownDimensions;
            parts.append(numberText(element));
        }
        return parts.join(QStringLiteral(" × ")) + QStringLiteral(" мм");
    }
    // Members come out in the object's own iteration order and each carries its unit, whereas the
    // array form writes the unit once at the end.
    if (measurements.is_object() && !measurements.empty()) {
        QStringList parts;
        for (auto it = measurements.begin(); it != measurements.end(); ++it) {
            const auto label = labelOf(it.key());
            if (!label || !isPositiveNumber(it.value()))
                return unknownDimensions;
            parts.append(
                *label + QLatin1Char(' ') + numberText(it.value()) + QStringLiteral(" мм"));
        }
        return parts.join(QStringLiteral(", "));
    }
    // Null, an empty array, an empty object and a bare number or text end up here.
    return unknownDimensions;
}

bool isTextEqualTo(const Json &value, const QString &expected)
{
    return value.is_string() && asString(value) == expected;
}

// An empty list fails, and so does one empty string in it. Nothing is trimmed, so an entry made of
// spaces counts as text.
bool isNonEmptyTextList(const Json &value)
{
    if (!value.is_array() || value.empty())
        return false;
    return std::all_of(value.begin(), value.end(), [](const Json &element) {
        return element.is_string() && !element.get_ref<const std::string &>().empty();
    });
}

// The list must already be known to hold strings; isConsistent establishes that for the notes and
// the source paths.
QStringList textsOf(const Json &list)
{
    QStringList texts;
    for (const Json &element : list)
        texts.append(asString(element));
    return texts;
}

// Compiled on the first call and shared afterwards. The anchoring makes the whole text count: 65
// digits fail, and so do upper-case ones.
const QRegularExpression &hashPattern()
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-f0-9]{64}")));
    return pattern;
}

const QRegularExpression &previewAssetPattern()
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("assets/vessan-[a-f0-9]{64}\\.webp")));
    return pattern;
}

// Returns true only when the types readDrawing relies on are established. The source id is
// recorded as soon as it proves new, even if a later check fails; that leaves nothing behind,
// because the caller then rejects the package and the set goes with it.
bool isConsistent(const Json &drawing, const QString &manufacturerId, bool confirmed,
    QSet<QString> &seenSourceIds)
{
    const Json &hash = member(drawing, "sourceSha256");
    if (!hash.is_string() || !hashPattern().match(asString(hash)).hasMatch())
        return false;
    // The id is rebuilt from its parts and compared, so it cannot disagree with the hash or the
    // manufacturer. For manufacturer "m1" it must read "m1:document:" plus the 64 digits. As the
    // manufacturer is the same throughout a package, a repeated id means a repeated hash.
    const QString sourceId = manufacturerId + QStringLiteral(":document:") + asString(hash);
    if (!isTextEqualTo(member(drawing, "sourceId"), sourceId))
        return false;
    if (seenSourceIds.contains(sourceId))
        return false;
    seenSourceIds.insert(sourceId);
    const Json &name = member(drawing, "name");
    if (!name.is_string() || asString(name).trimmed().isEmpty())
        return false;
    if (!isTextEqualTo(member(drawing, "supplierId"), manufacturerId))
        return false;
    const Json &maker = member(drawing, "manufacturerId");
    // The two sides must agree: a confirmed drawing has to name the manufacturer, an unconfirmed
    // one has to leave the field null or absent. A name without evidence fails just as evidence
    // without a name does.
    if (confirmed ? !isTextEqualTo(maker, manufacturerId) : !maker.is_null())
        return false;
    if (!isTextEqualTo(member(drawing, "unit"), QStringLiteral("mm")))
        return false;
    if (!member(drawing, "components").is_array())
        return false;
    const Json &notes = member(drawing, "notes");
    // Notes may be absent, null or an empty array; one entry that is not a string fails the
    // drawing.
    if (!notes.is_null()
        && (!notes.is_array() || !std::all_of(notes.begin(), notes.end(), [](const Json &n) {
               return n.is_string();
           })))
        return false;
    if (!member(drawing, "price").is_null())
        return false;
    if (!isTextEqualTo(member(drawing, "priceStatus"), QStringLiteral("unknown")))
        return false;
    if (!isTextEqualTo(member(drawing, "availability"), QStringLiteral("unknown")))
        return false;
    return isNonEmptyTextList(member(drawing, "sourcePaths"));
}

// Borrows the component reader by building an object shaped like a component. As a result, an
// overall block with a missing or invalid page throws "Invalid drawing component"; nullopt is
// returned only when the block is not an object.
std::optional<SupplierComponentPreview> overallOf(const Json &drawing)
{
    const Json &overall = member(drawing, "overall");
    if (!overall.is_object())
        return std::nullopt;
    Json dimensions = Json::object();
    // Only members that are present are copied, because a null value would turn the whole text
    // into the fallback. With a width and a height but no depth, the two known sizes are still
    // shown.
    for (const char *key : { "width", "depth", "height" }) {
        if (const Json &value = member(overall, key); !value.is_null())
            dimensions[key] = value;
    }
    // Every inner pair starts with a string, which is what makes the JSON library build an object
    // here and not an array of arrays.
    return SupplierComponentPreview::fromJson(Json {
        { "name", "Габариты комплекса" },
        { "quantity", nullptr },
        { "sourcePage", member(overall, "sourcePage") },
        { "dimensions", std::move(dimensions) },
    });
}

std::optional<QString> previewAssetOf(const Json &drawing)
{
    const Json &media = member(drawing, "previewMedia");
    if (!media.is_object())
        return std::nullopt;
    const Json &asset = member(media, "previewAsset");
    if (!asset.is_string() || !previewAssetPattern().match(asString(asset)).hasMatch())
        return std::nullopt;
    return asString(asset);
}

SupplierDrawingPreview readDrawing(
    const Json &drawing, const QString &manufacturerId, QSet<QString> &seenSourceIds)
{
    if (!drawing.is_object())
        rejectPackage(invalidDrawing);
    const Json &evidence = member(drawing, "manufacturerEvidence");
    // Incomplete evidence is no error by itself. It leaves the drawing unconfirmed, and
    // isConsistent then insists that no manufacturer is named.
    const bool confirmed = evidence.is_object()
        && isTextEqualTo(member(evidence, "id"), manufacturerId)
        && isPositiveInteger(member(evidence, "evidencePage"));
    if (!isConsistent(drawing, manufacturerId, confirmed, seenSourceIds))
        rejectPackage(inconsistentDrawing);

    // The fields below were tested by isConsistent, except for the overall block and the elements
    // of "components", which SupplierComponentPreview::fromJson checks and may still reject.
    SupplierDrawingPreview preview;
    preview.overall = overallOf(drawing);
    for (const Json &component : member(drawing, "components"))
        preview.components.append(SupplierComponentPreview::fromJson(component));
    if (const Json &notes = member(drawing, "notes"); notes.is_array())
        preview.notes = textsOf(notes);
    preview.previewAsset = previewAssetOf(drawing);
    preview.sourceId = asString(member(drawing, "sourceId"));
    preview.name = asString(member(drawing, "name"));
    preview.sourcePaths = textsOf(member(drawing, "sourcePaths"));
    preview.manufacturerConfirmed = confirmed;
    return preview;
}

} // namespace

SupplierComponentPreview SupplierComponentPreview::fromJson(const Json &json)
{
    if (!json.is_object())
        rejectPackage(invalidComponent);
    const Json &name = member(json, "name");
    const Json &sourcePage = member(json, "sourcePage");
    const Json &quantity = member(json, "quantity");
    // The quantity may be null or absent and then stays unset; 0, -1 and 2.0 are refused.
    if (!name.is_string() || !isPositiveInteger(sourcePage)
        || (!quantity.is_null() && !isPositiveInteger(quantity)))
        rejectPackage(invalidComponent);

    const Json &drawn = member(json, "drawingDimensions");
    SupplierComponentPreview component;
    component.name = asString(name);
    if (!quantity.is_null())
        component.quantity = asInt(quantity);
    // "drawingDimensions" wins whenever it is not null, even if it cannot be shown. With an empty
    // array there and [600, 80] in "dimensions", the result is the fallback text, not "600 × 80
    // мм".
    component.dimensionsText
        = dimensionsTextOf(drawn.is_null() ? member(json, "dimensions") : drawn);
    component.sourcePage = asInt(sourcePage);
    return component;
}

SupplierCatalogPreview SupplierCatalogPreview::fromJson(const Json &json)
{
    if (!json.is_object())
        rejectPackage(unsupportedPackage);
    const auto manufacturer = CatalogManufacturer::fromJson(member(json, "manufacturer"));
    const Json &version = member(json, "schemaVersion");
    const Json &imported = member(json, "imported");
    const Json &items = member(json, "items");
    // The order matters: the type tests stand before get<bool>, which throws the library's own
    // error on another type, and the manufacturer is dereferenced only after this condition. Both
    // 1 and 1.0 are accepted as the version.
    if (!version.is_number() || asNum(version) != 1.0
        || !isTextEqualTo(member(json, "scope"), QStringLiteral("reviewed-pdf-subset"))
        || !imported.is_boolean() || imported.get<bool>() || !manufacturer || !items.is_array())
        rejectPackage(unsupportedPackage);

    SupplierCatalogPreview preview;
    preview.manufacturer = *manufacturer;
    QSet<QString> seenSourceIds;
    for (const Json &drawing : items)
        preview.drawings.append(readDrawing(drawing, manufacturer->id, seenSourceIds));
    return preview;
}

Json loadSupplierPreviewPackageJson()
{
    Json json = jsonParse(readAppAsset(QString::fromLatin1(supplierPreviewPackageAsset)));
    if (!json.is_object())
        rejectPackage(unsupportedPackage);
    return json;
}

SupplierCatalogPreview loadSupplierCatalogPreview()
{
    return SupplierCatalogPreview::fromJson(loadSupplierPreviewPackageJson());
}

} // namespace lapidor
