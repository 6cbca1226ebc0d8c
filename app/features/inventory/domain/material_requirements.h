#pragma once

// What an order's lines need of each stock material, from the norms of their catalogue items,
// and how that compares with the stock. Pure arithmetic: nothing is rounded, so the totals are
// exactly what the norms give.

#include "features/production/domain/material_norm.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace lapidor {

// One order line as the arithmetic sees it: its catalogue item's norms and its quantity.
struct RequirementLine
{
    QList<MaterialNorm> norms;
    double quantity = 0.0;
};

// The summed need of one material, waste included.
struct MaterialRequirement
{
    QString materialId;
    double qty = 0.0;
    std::optional<QString> materialName; // the first name met among the material's norms
    std::optional<QString> uom; // the first unit met
    std::optional<double> available; // none when the stock is unknown
    // The stock could not be read (offline, server fault): no level says nothing of whether
    // the material is kept at all.
    bool stockUnread = false;

    MaterialRequirement withAvailability(std::optional<double> stock) const;

    friend bool operator==(const MaterialRequirement &, const MaterialRequirement &) = default;
};

struct MaterialAvailabilityReport
{
    QList<MaterialRequirement> requirements;
    // Catalogue items of the order whose norms could not be read; the caller counts them.
    int unreadableCatalogItems = 0;

    // Requirements with unknown stock or less stock than needed, in report order.
    QList<MaterialRequirement> shortages() const;
    bool isSatisfied() const;
    bool hasNoNorms() const;
    // One line for the order screens and the production launch.
    QString summary() const;
};

// One requirement per material, sorted by name (none as empty) and then id, both by UTF-16
// code units. Lines of quantity 0 or less and needs that are not positive add nothing.
QList<MaterialRequirement> calculateRequirements(const QList<RequirementLine> &lines);

// The requirements with their stock from available (material id to quantity); materials
// missing from the map keep an unknown stock, marked unread when they are in unreadStock.
MaterialAvailabilityReport checkOrderMaterials(const QHash<QString, double> &available,
    const QList<RequirementLine> &lines, int unreadableCatalogItems = 0,
    const QSet<QString> &unreadStock = {});

} // namespace lapidor
