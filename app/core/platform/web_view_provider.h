#pragma once

#include "core/platform/web_view.h"
#include "core/state/providers.h"

#include <memory>

namespace lapidor {

// The desktop web view: loads the engine's module from the data folder with the first view.
std::shared_ptr<WebViewService> makeDesktopWebViewService();

// The embedded web view; tests override it with a scripted fake.
extern const Provider<std::shared_ptr<WebViewService>> webViewServiceProvider;

} // namespace lapidor
