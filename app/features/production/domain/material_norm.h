#pragma once

// How much of which stock material one unit of a catalogue item uses. The norms live in the
// item's attribute map under "materialNorms"; the catalogue form reads, replaces and compares
// them through the functions below.

#include "core/utils/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace lapidor {

struct MaterialNorm
{
    QString materialId;
    double qtyPerUnit = 0.0; // in the material's unit, for one unit of the item
    std::optional<QString> materialName; // for display
    std::optional<QString> uom; // for display
    double wastePercent = 0.0; // allowance on top of the net quantity; 0 means none

    // A material, a positive finite quantity and a finite waste of 0 or more.
    bool isValid() const;
    // "materialId", "qtyPerUnit" (a real), then "materialName" and "uom" when present and
    // "wastePercent" when above 0.
    Json toJson() const;
    // None for anything but an object holding a valid norm. Numbers may be JSON numbers or
    // decimal texts ("1,5" reads as 1.5); unreadable or non-finite values count as 0. Texts are
    // trimmed; a blank name or unit is none.
    static std::optional<MaterialNorm> fromJson(const Json &json);
    // The valid norms of a JSON list, in order; anything but a list gives none.
    static QList<MaterialNorm> listFromJson(const Json &json);

    friend bool operator==(const MaterialNorm &, const MaterialNorm &) = default;
};

// The norms under "materialNorms" of an item's attributes (a JSON object); none gives none.
QList<MaterialNorm> materialNormsFrom(const std::optional<Json> &attributes);

// A copy of the attributes, keys in their order, with "materialNorms" holding the valid norms
// (in its old place, or last when new), or without that key when no norm is valid. Attributes
// that are not an object count as an empty one.
Json withMaterialNorms(const Json &attributes, const QList<MaterialNorm> &norms);

// Whether both maps hold the same norms in the same order, as their JSON forms compare.
bool sameMaterialNorms(const std::optional<Json> &a, const std::optional<Json> &b);

} // namespace lapidor
