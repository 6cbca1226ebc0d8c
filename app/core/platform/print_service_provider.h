#pragma once

#include "core/platform/print_service.h"
#include "core/state/providers.h"

#include <memory>

namespace lapidor {

std::shared_ptr<PrintService> makeDesktopPrintService();

// Prints finished PDF documents (on the desktop: the system's print dialog); tests override
// it with a fake.
extern const Provider<std::shared_ptr<PrintService>> printServiceProvider;

} // namespace lapidor
