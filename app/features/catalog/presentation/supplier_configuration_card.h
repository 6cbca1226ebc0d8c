#pragma once

#include "features/catalog/domain/supplier_visual_configuration.h"

#include <functional>

class QWidget;

namespace lapidor {

class ExpansionCard;

// One sketched configuration as a closed expandable card: model and variant, the material
// label below. Its body (the copy button, the sketches, the observations) is made the first
// time it opens; copy asks for the inquiry to be copied.
ExpansionCard *supplierConfigurationCard(
    const SupplierVisualConfiguration &configuration, std::function<void()> copy);

} // namespace lapidor
