#include "core/platform/platform_error.h"
#include "core/platform/web_view_provider.h"

namespace lapidor {

namespace {

// Stands until the engine's module is wired in.
class MissingWebViewService final : public WebViewService
{
public:
    bool available() const override { return false; }
    std::unique_ptr<WebKeepAlive> createKeepAlive() override { return nullptr; }
    QWidget *createView(const WebViewOptions &, std::function<void(WebPageController *)>,
        QWidget *) override
    {
        throw PlatformError(QStringLiteral("3D-просмотр недоступен"));
    }
    void clearAllStorage() override { }
};

} // namespace

std::shared_ptr<WebViewService> makeDesktopWebViewService()
{
    return std::make_shared<MissingWebViewService>();
}

} // namespace lapidor
