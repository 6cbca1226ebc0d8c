#include "core/platform/data_module.h"
#include "core/platform/platform_error.h"
#include "core/platform/web_view_module.h"
#include "core/platform/web_view_provider.h"
#include "core/utils/app_assets.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcDesktopWebView, "lapidor.platform.webview")

// Loads the engine's module from the data folder with the first view or keep-alive, so that
// the program starts without the web engine; every call then goes to the module's service.
class DesktopWebViewService final : public WebViewService
{
public:
    bool available() const override
    {
        return m_engine || (platformCanShowWebViews() && QFileInfo::exists(modulePath()));
    }

    std::unique_ptr<WebKeepAlive> createKeepAlive() override
    {
        return engine().createKeepAlive();
    }

    QWidget *createView(const WebViewOptions &options,
        std::function<void(WebPageController *)> onCreated, QWidget *parent) override
    {
        return engine().createView(options, std::move(onCreated), parent);
    }

    void clearAllStorage() override
    {
        // Without the engine no page has stored anything.
        if (m_engine)
            m_engine->clearAllStorage();
    }

private:
    // The engine renders through a windowing system with OpenGL: the headless platforms
    // (offscreen, minimal) have none, and the engine is not loaded there at all. The module
    // makes the OpenGL context the engine shares when it is loaded.
    static bool headlessPlatform()
    {
        const QString platform = QGuiApplication::platformName();
        return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
    }
    static bool platformCanShowWebViews() { return !headlessPlatform(); }

    static QString modulePath()
    {
        return QDir(appDataDir()).filePath(QString::fromLatin1(webViewModuleFile));
    }

    WebViewService &engine()
    {
        if (m_engine)
            return *m_engine;
        if (!platformCanShowWebViews()) {
            qCWarning(lcDesktopWebView, "No web views on the %s platform",
                qUtf8Printable(QGuiApplication::platformName()));
            throw PlatformError(QStringLiteral("3D-просмотр недоступен"));
        }
        const auto create = reinterpret_cast<CreateWebViewServiceFunction>(
            resolveDataModuleEntry(webViewModuleFile, webViewModuleEntry));
        if (!create)
            throw PlatformError(QStringLiteral("3D-просмотр недоступен"));
        m_engine.reset(create());
        if (!m_engine)
            throw PlatformError(QStringLiteral("3D-просмотр недоступен"));
        return *m_engine;
    }

    std::unique_ptr<WebViewService> m_engine;
};

} // namespace

std::shared_ptr<WebViewService> makeDesktopWebViewService()
{
    return std::make_shared<DesktopWebViewService>();
}

} // namespace lapidor
