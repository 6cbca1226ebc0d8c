/*
 * Defines the provider that makes the desktop web view service, without using any other provider.
 */
#include "core/platform/web_view_provider.h"

namespace lapidor {

const Provider<std::shared_ptr<WebViewService>> webViewServiceProvider {
    [](Ref &) { return makeDesktopWebViewService(); }, "webViewServiceProvider"
};

} // namespace lapidor
