#pragma once

// A change to the configurator's state as a column of data-driven tests, declared once: the
// folder's test files compile together, where a second declaration is a redefinition.

#include "features/configurator/domain/configurator_state.h"

#include <QMetaType>

#include <functional>

Q_DECLARE_METATYPE(std::function<void(lapidor::ConfiguratorState &)>)
