/*
 * Turns order lines into one summed need per material, then sets those needs against the stock.
 * checkOrderMaterials runs calculateRequirements and attaches a level to each result; the report
 * derives shortages, the satisfied flag and the summary text from that list on every call. An
 * unknown level stays distinct from a level of 0 throughout, yet both count as short.
 */
#include "features/inventory/domain/material_requirements.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace lapidor {

namespace {

// Base plus the waste allowance, in exactly this order of operations.
double needOf(const MaterialNorm &norm, double quantity)
{
    // A NaN quantity passes this test, since comparisons with NaN are false; calculateRequirements
    // drops the resulting need.
    if (quantity <= 0 || norm.qtyPerUnit <= 0)
        return 0.0;
    const double base = norm.qtyPerUnit * quantity;
    // For 2 per unit, 10 units and 5 % waste the base is 20, the waste 5 * 20 / 100 = 1 and the
    // need 21. A negative percentage counts as no waste and does not lower the need.
    const double waste = norm.wastePercent > 0 ? (norm.wastePercent * base) / 100 : 0.0;
    return base + waste;
}

} // namespace

MaterialRequirement MaterialRequirement::withAvailability(std::optional<double> stock) const
{
    MaterialRequirement copy = *this;
    copy.available = stock;
    return copy;
}

QList<MaterialRequirement> MaterialAvailabilityReport::shortages() const
{
    QList<MaterialRequirement> result;
    for (const MaterialRequirement &requirement : requirements) {
        // Stock equal to the need is enough. The test for a value has to come first, as an unknown
        // level must not be dereferenced.
        if (!requirement.available || *requirement.available < requirement.qty)
            result.append(requirement);
    }
    return result;
}

bool MaterialAvailabilityReport::isSatisfied() const
{
    // Also true for a report without requirements, so a caller who must tell "enough" from "need
    // unknown" has to ask hasNoNorms as well.
    return shortages().isEmpty();
}

bool MaterialAvailabilityReport::hasNoNorms() const
{
    return requirements.isEmpty();
}

QString MaterialAvailabilityReport::summary() const
{
    // Has to come before the shortage check: an empty report has no shortages and would otherwise
    // be announced as sufficient.
    if (requirements.isEmpty()) {
        return unreadableCatalogItems > 0
            ? QStringLiteral("Каталог недоступен — нормы позиций не прочитались")
            : QStringLiteral("Нормы расхода не заданы — потребность неизвестна");
    }
    const QList<MaterialRequirement> missing = shortages();
    if (missing.isEmpty())
        return QStringLiteral("Материалов достаточно");
    QStringList names;
    // At most three names are listed and the rest counted: five short materials give three names
    // and "и ещё 2". A material without a name is shown by its id.
    for (qsizetype i = 0; i < std::min<qsizetype>(missing.size(), 3); ++i)
        names.append(missing[i].materialName.value_or(missing[i].materialId));
    QString text = QStringLiteral("Не хватает: ") + names.join(QStringLiteral(", "));
    if (missing.size() > 3)
        text += QStringLiteral(" и ещё ") + QString::number(missing.size() - 3);
    return text;
}

QList<MaterialRequirement> calculateRequirements(const QList<RequirementLine> &lines)
{
    QList<MaterialRequirement> result;
    QHash<QString, qsizetype> indexById;
    for (const RequirementLine &line : lines) {
        for (const MaterialNorm &norm : line.norms) {
            const double need = needOf(norm, line.quantity);
            // A NaN or infinite need (a broken quantity) would poison the total.
            if (!(need > 0) || !std::isfinite(need))
                continue;
            // indexById holds positions in result, which are right only until the sort below;
            // nothing looks them up after it.
            auto it = indexById.constFind(norm.materialId);
            if (it == indexById.cend()) {
                it = indexById.insert(norm.materialId, result.size());
                result.append(MaterialRequirement { norm.materialId, 0.0, {}, {}, {} });
            }
            // Taken after the append, which may move the list's storage and would leave an earlier
            // reference dangling.
            MaterialRequirement &requirement = result[*it];
            requirement.qty += need;
            // A later norm fills in a name or unit the earlier ones lacked, but never replaces one
            // already set.
            if (!requirement.materialName)
                requirement.materialName = norm.materialName;
            if (!requirement.uom)
                requirement.uom = norm.uom;
        }
    }
    // QString compares by UTF-16 code units, case-sensitive, without a locale.
    std::sort(result.begin(), result.end(),
        [](const MaterialRequirement &a, const MaterialRequirement &b) {
            const QString nameA = a.materialName.value_or(QString());
            const QString nameB = b.materialName.value_or(QString());
            if (nameA != nameB)
                return nameA < nameB;
            // Ids are unique in result, so this tie-break gives materials of the same name a fixed
            // order, which std::sort alone does not promise.
            return a.materialId < b.materialId;
        });
    return result;
}

MaterialAvailabilityReport checkOrderMaterials(const QHash<QString, double> &available,
    const QList<RequirementLine> &lines, int unreadableCatalogItems,
    const QSet<QString> &unreadStock)
{
    MaterialAvailabilityReport report;
    report.unreadableCatalogItems = unreadableCatalogItems;
    for (const MaterialRequirement &requirement : calculateRequirements(lines)) {
        const auto it = available.constFind(requirement.materialId);
        // A material listed with 0 gets a known level of 0; only one missing from the map gets
        // none.
        MaterialRequirement checked = requirement.withAvailability(
            it == available.cend() ? std::nullopt : std::optional<double>(*it));
        // A level that is present wins: a material in both available and unreadStock is not marked
        // unread.
        checked.stockUnread
            = it == available.cend() && unreadStock.contains(requirement.materialId);
        report.requirements.append(std::move(checked));
    }
    return report;
}

} // namespace lapidor
