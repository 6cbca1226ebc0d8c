/*
 * Reads the shipped list of supplier sketches and writes the text of an inquiry about one of them.
 * After the package header is tested, each variant becomes a struct, and a set of ids shared by
 * the variants refuses repeats; the first failed check throws and nothing is returned. The inquiry
 * works on a finished struct and joins fixed sentences with its labels and source paths, one per
 * line.
 */
#include "features/catalog/domain/supplier_visual_configuration.h"

#include "core/utils/shown_text.h"

#include "core/config/build_config.h"
#include "features/catalog/domain/supplier_package_rules.h"

#include <QRegularExpression>
#include <QSet>

namespace lapidor {

namespace {

using namespace supplier_package;

const QString missingText = QStringLiteral("Missing configuration text");
const QString badId = QStringLiteral("Invalid or duplicate configuration ID");
const QString incomplete = QStringLiteral("Incomplete configuration");
const QString badMedia = QStringLiteral("Invalid media reference");

// Throws on false, so the lines after a call may rely on what it tested.
void requireVisual(bool condition, const QString &message)
{
    if (!condition)
        throw FormatException(message);
}

bool isConfigurationId(const QString &text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("vessanstone:visual-configuration:[a-f0-9]{64}")));
    return pattern.match(text).hasMatch();
}

// Both flags must be present and false: an absent one reads as null, which is not false, and
// fails. The product fields work the other way round and must be null or absent, so even a price
// of 0 or an empty article disqualifies the entry.
bool isNotAProduct(const Json &entry)
{
    if (!entry.is_object() || !isText(member(entry, "status"), "reviewed-visual-configuration")
        || !isFalse(member(entry, "saleable")) || !isFalse(member(entry, "productIdentityConfirmed")))
        return false;
    for (const char *key : { "article", "manufacturerId", "dimensions", "price", "availability", "kitComponents" }) {
        if (!member(entry, key).is_null())
            return false;
    }
    return true;
}

// An absolute path that cannot climb out of its folder.
bool isSafePath(const QString &path)
{
    // Whole segments are compared: "/a/../b" is refused, while "/a..b/c" passes because ".." is
    // only part of a name there. A relative path fails at the first test.
    return path.startsWith(QLatin1Char('/')) && !path.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

// The raw text is what gets tested, but the stored label is whatever shownMember returns for this
// key and text.
QString visualLabelOf(const Json &labels, std::string_view key)
{
    const Json &label = member(labels, key);
    requireVisual(isNonBlankText(label), missingText);
    return shownMember(key, asString(label));
}

SupplierVisualConfiguration configurationOf(const Json &entry, QSet<QString> &seenIds)
{
    // Comes first because it also proves that the entry is an object.
    requireVisual(isNotAProduct(entry), QStringLiteral("Visual configuration cannot be a product"));
    const Json &sourceId = member(entry, "sourceId");
    requireVisual(isNonBlankText(sourceId), missingText);
    const QString id = asString(sourceId);
    // The pattern covers the untrimmed text, so an id with a space at either end is refused and
    // cannot pass as a different id in the duplicate test.
    requireVisual(isConfigurationId(id), badId);
    requireVisual(!seenIds.contains(id), badId);
    seenIds.insert(id);

    const Json &labels = member(entry, "labels");
    const Json &media = member(entry, "media");
    const Json &observations = member(entry, "observations");
    requireVisual(labels.is_object(), incomplete);
    requireVisual(media.is_array(), incomplete);
    // At least one sketch is needed, whereas the observations may be an empty array.
    requireVisual(!media.empty(), incomplete);
    requireVisual(observations.is_array(), incomplete);

    SupplierVisualConfiguration configuration;
    // Each sketch adds one entry to both lists, so the same index in sourcePaths and previewAssets
    // means the same sketch. Keep the two appends together.
    for (const Json &sketch : media) {
        requireVisual(sketch.is_object(), badMedia);
        const Json &digest = member(sketch, "sha256");
        requireVisual(isNonBlankText(digest), missingText);
        const QString digestText = asString(digest);
        requireVisual(isSha256Hex(digestText), badMedia);
        const Json &path = member(sketch, "sourcePath");
        requireVisual(isNonBlankText(path), missingText);
        const QString pathText = asString(path);
        requireVisual(isSafePath(pathText), QStringLiteral("Unsafe media path"));
        configuration.sourcePaths.append(pathText);
        // Only a checked digest names a picture: nothing from the package becomes a file path.
        configuration.previewAssets.append(QStringLiteral("assets/vessan-") + digestText + QStringLiteral(".webp"));
    }
    configuration.model = visualLabelOf(labels, "model");
    configuration.material = visualLabelOf(labels, "material");
    configuration.configuration = visualLabelOf(labels, "configuration");
    // Observations are stored as they are in the JSON; unlike the labels, they do not pass through
    // shownMember.
    for (const Json &observation : observations) {
        requireVisual(isNonBlankText(observation), missingText);
        configuration.observations.append(asString(observation));
    }
    return configuration;
}

} // namespace

QList<SupplierVisualConfiguration> SupplierVisualConfiguration::parsePackage(const Json &json)
{
    // The version may be 1 or 1.0, and "imported" must be present and false. A package without a
    // list of variants gets a message of its own below.
    requireVisual(isVersionOne(member(json, "schemaVersion")) && isFalse(member(json, "imported")),
        QStringLiteral("Unsupported visual configuration package"));
    const Json &variants = member(json, "variants");
    requireVisual(variants.is_array(), QStringLiteral("Missing visual configurations"));
    QSet<QString> seenIds;
    QList<SupplierVisualConfiguration> result;
    result.reserve(qsizetype(variants.size()));
    for (const Json &entry : variants)
        result.append(configurationOf(entry, seenIds));
    return result;
}

// Five opening lines, one line per sketch and two closing ones: a configuration with two sketches
// gives 9 lines, without a line break at the end. Observations and preview pictures are not part
// of the text.
QString inquiryText(const SupplierVisualConfiguration &configuration, const QString &sharedFolderUrl)
{
    QStringList lines {
        QStringLiteral("Прошу уточнить комплектацию памятника по эскизам:"),
        QStringLiteral("Модель: ") + configuration.model,
        QStringLiteral("Вариант: ") + configuration.configuration,
        QStringLiteral("Метка материала в каталоге: ") + configuration.material,
        QStringLiteral("Источник: ") + sharedFolderUrl,
    };
    // The paths are written as plain text below the folder link; they are not joined to it.
    for (const QString &path : configuration.sourcePaths)
        lines.append(QStringLiteral("Файл: ") + path);
    lines.append(QStringLiteral("Подтвердите производителя, артикул, состав комплекта, размеры и материал каждой "
                                "детали, цену, наличие и условия доставки."));
    lines.append(QStringLiteral("Это запрос информации, не заказ."));
    return lines.join(QLatin1Char('\n'));
}

QString inquiryText(const SupplierVisualConfiguration &configuration)
{
    return inquiryText(configuration, QString::fromUtf8(buildconfig::supplierSharedFolderUrl));
}

} // namespace lapidor
