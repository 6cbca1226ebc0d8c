#pragma once

#include "core/platform/desktop_clipboard_service.h"
#include "core/state/providers.h"

#include <memory>

namespace lapidor {

// The system clipboard; tests override it with a clipboard of their own.
extern const Provider<std::shared_ptr<ClipboardService>> clipboardServiceProvider;

} // namespace lapidor
