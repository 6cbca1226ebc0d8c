#pragma once

#include "engine_embedding.h"

#include <QStringList>

namespace lapidor {

// The registration names of the platform services registered with an engine, in their order.
QStringList registeredPlatformServices(LapidorEngine *engine);

} // namespace lapidor
