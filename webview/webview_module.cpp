// The entry point of the web view module, looked up by name by the application library.

#include "engine_web_view_service.h"
#include "core/platform/web_view_module.h"
#include "web3d_scheme_handler.h"

#include "core/utils/app_assets.h"

#include <QDir>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <type_traits>

// Qt's global share context (exported by Qt GUI, declared in no public header). Qt makes it
// with the application under Qt::AA_ShareOpenGLContexts; made here, OpenGL waits for the first
// web view instead of every start.
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace {

Q_LOGGING_CATEGORY(lcWebViewModule, "lapidor.platform.webview")

// The context the engine's contexts and the views' scene graph share textures through; kept to
// the end of the process, as Qt keeps its own.
bool ensureSharedOpenGLContext()
{
    if (qt_gl_global_share_context())
        return true;
    auto *context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    if (!context->create()) {
        delete context;
        qCWarning(lcWebViewModule, "No web views: no OpenGL context could be made");
        return false;
    }
    qt_gl_set_global_share_context(context);
    return true;
}

} // namespace

extern "C" Q_DECL_EXPORT lapidor::WebViewService *lapidorCreateWebViewService()
{
    static_assert(std::is_same_v<decltype(&lapidorCreateWebViewService),
        lapidor::CreateWebViewServiceFunction>);
    using namespace lapidor;
    // What the engine needs before its first profile when it comes after the application:
    // the scheme of the pages, OpenGL for the scene graph its views render through, and the
    // context they share. None of it is made at start-up.
    static const bool prepared = [] {
        webview::registerWeb3dScheme();
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        return true;
    }();
    (void)prepared;
    if (!ensureSharedOpenGLContext())
        return nullptr;
    return new webview::EngineWebViewService(
        QDir(appDataDir()).filePath(QStringLiteral("assets/web3d")));
}
