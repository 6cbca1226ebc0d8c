#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QWebEnginePage>

#include <functional>
#include <memory>

class QWebChannel;
class QWebEngineProfile;

namespace lapidor::webview {

// The object the page reaches as `host` over the web channel: window.<name>(...) of a
// registered handler ends up in call().
class WebChannelHost final : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(const QVariantList &args)>;

    using QObject::QObject;

    // Handlers belong to the controller that registered them, so that a controller can only
    // remove its own.
    void setHandler(const QString &name, Handler handler, const QObject *owner);
    bool removeHandler(const QString &name, const QObject *owner);
    QStringList removeHandlersOf(const QObject *owner);
    QStringList names() const;

public Q_SLOTS:
    void call(const QString &name, const QVariantList &args);

private:
    struct Entry
    {
        Handler handler;
        const QObject *owner = nullptr;
    };
    QHash<QString, Entry> m_handlers;
};

// The 3D page: navigates only within its own scheme, opens no windows, and carries the web
// channel and the handler functions into every document it loads.
class EnginePage final : public QWebEnginePage
{
    Q_OBJECT

public:
    EnginePage(QWebEngineProfile *profile, QObject *parent);
    ~EnginePage() override;

    WebChannelHost *host() const { return m_host; }
    // Turns true when the page is being destroyed: the engine then answers pending scripts
    // empty, from within its destructor. Shared, as the page can no longer be asked then.
    std::shared_ptr<const bool> closing() const { return m_closing; }
    // Brings window.<name> into this document and every later one, or takes it out.
    void publishHandlers();

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
        int lineNumber, const QString &sourceId) override;

private:
    QWebChannel *m_channel;
    WebChannelHost *m_host;
    std::shared_ptr<bool> m_closing = std::make_shared<bool>(false);
};

} // namespace lapidor::webview
