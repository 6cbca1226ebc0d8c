// The entry point of the web view module, looked up by name by the application library.

#include "engine_web_view_service.h"
#include "core/platform/web_view_module.h"
#include "web3d_scheme_handler.h"

#include "core/utils/app_assets.h"

#include <QDir>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <type_traits>

extern "C" Q_DECL_EXPORT lapidor::WebViewService *lapidorCreateWebViewService()
{
    static_assert(std::is_same_v<decltype(&lapidorCreateWebViewService),
        lapidor::CreateWebViewServiceFunction>);
    using namespace lapidor;
    // What the engine needs before its first profile when it comes after the application:
    // the scheme of the pages and OpenGL for the scene graph its views render through (the
    // shared contexts were asked for before the application was made).
    static const bool prepared = [] {
        webview::registerWeb3dScheme();
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        return true;
    }();
    (void)prepared;
    return new webview::EngineWebViewService(
        QDir(appDataDir()).filePath(QStringLiteral("assets/web3d")));
}
