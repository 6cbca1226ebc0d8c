#pragma once

#include "features/catalog/domain/catalog_item.h"
#include "features/configurator/domain/landscaping_estimate.h"

#include <QList>

namespace lapidor {

// A catalogue service added by hand to the section "Благоустройство".
struct LandscapeLine
{
    CatalogItem item;
    double qty = 1;

    double total() const;

    friend bool operator==(const LandscapeLine &, const LandscapeLine &) = default;
};

struct LandscapingState
{
    LandscapingChoice landscaping; // the panel's choice, fed to the estimate
    QList<LandscapeLine> landscapeLines; // kept while the section is off

    friend bool operator==(const LandscapingState &, const LandscapingState &) = default;
};

} // namespace lapidor
