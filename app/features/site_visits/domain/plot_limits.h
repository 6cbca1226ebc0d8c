#pragma once

#include <QString>

#include <optional>

namespace lapidor::site_visits {

struct VisitChecklist;

// What a design must respect of a visited plot: the usable size (inside the fence when that
// fence stays), the cemetery's height limit and whether it is a lawn cemetery.
struct PlotLimits
{
    int widthCm = 0; // above 0
    int lengthCm = 0; // above 0
    bool insideFence = false;
    std::optional<int> maxHeightCm;
    bool lawn = false;

    // "180×250 см", with ", внутри ограды" when the fence bounds the size.
    QString label() const;

    friend bool operator==(const PlotLimits &, const PlotLimits &) = default;
};

// None when the checklist has no usable plot size (either side below 1 cm).
std::optional<PlotLimits> plotLimitsFromChecklist(const VisitChecklist &checklist);

// The warning for a monument higher than the cemetery allows (equal is allowed), or none.
std::optional<QString> heightWarning(const PlotLimits &limits, double heightCm);

// The fence warning: a lawn cemetery takes no fence at all; otherwise a fence above 40 cm
// breaks the rules, with or without a visit.
std::optional<QString> fenceWarning(const std::optional<PlotLimits> &limits, double fenceHeightCm);

} // namespace lapidor::site_visits
