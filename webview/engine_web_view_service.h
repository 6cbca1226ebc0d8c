#pragma once

#include "core/platform/web_view.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QWebEngineProfile;

namespace lapidor::webview {

class EngineProfile;

// The web view service on QtWebEngine. The engine itself, its profile and its scheme come with
// the first view.
class EngineWebViewService final : public WebViewService
{
public:
    explicit EngineWebViewService(QString web3dRoot);
    ~EngineWebViewService() override;

    bool available() const override { return true; }
    std::unique_ptr<WebKeepAlive> createKeepAlive() override;
    QWidget *createView(const WebViewOptions &options,
        std::function<void(WebPageController *)> onCreated, QWidget *parent) override;
    void clearAllStorage() override;

private:
    std::shared_ptr<EngineProfile> profile();

    QString m_root;
    std::shared_ptr<EngineProfile> m_profile;
};

} // namespace lapidor::webview
