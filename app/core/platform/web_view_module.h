#pragma once

namespace lapidor {

class WebViewService;

// The web engine's module in the data folder and its entry point, which makes the service
// (the caller owns it), or null when OpenGL cannot be had. Loaded with the first web view, never
// at start-up.
inline constexpr char webViewModuleFile[] = "liblapidor_webview.so";
inline constexpr char webViewModuleEntry[] = "lapidorCreateWebViewService";
using CreateWebViewServiceFunction = WebViewService *(*)();

} // namespace lapidor
