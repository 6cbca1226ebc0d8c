#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace lapidor {

// A page shown in an embedded web view, as its owner drives it. Every call is made on the UI
// thread. A callback may never come (a hung page): callers bound their waits themselves.
class WebPageController : public QObject
{
    Q_OBJECT

public:
    using EvalDone = std::function<void(bool ok, const QVariant &result)>;
    using Handler = std::function<void(const QVariantList &args)>;
    using ScreenshotDone = std::function<void(std::optional<QByteArray> png, const QString &error)>;

    using QObject::QObject;

    // Runs a statement in the page; done(true, its value decoded from JSON where possible) or
    // done(false, {}) when it threw or could not run. Called at most once.
    virtual void evaluate(const QString &statement, EvalDone done) = 0;
    // Makes window.<name>(...) in the page call handler with the arguments; a second
    // registration under the same name replaces the first.
    virtual void addHandler(const QString &name, Handler handler) = 0;
    virtual void removeHandler(const QString &name) = 0;
    // The view's content as PNG bytes, or none with the reason.
    virtual void takeScreenshot(ScreenshotDone done) = 0;
    // Drops the page's HTTP cache and its local storage; failures are not reported.
    virtual void clearCacheAndStorage() = 0;

Q_SIGNALS:
    // The page finished loading (also after a failed load: the owner then finds it not ready).
    void loadStopped();
};

// Keeps a loaded page alive while no view shows it, so that the next view attaches to it
// instead of loading it again. Destroying the handle lets the page go.
class WebKeepAlive
{
public:
    virtual ~WebKeepAlive() = default;
    virtual QString id() const = 0;
};

struct WebViewOptions
{
    // The page, relative to the shipped assets' web3d folder ("monument.html").
    QString page;
    // Given for a view whose page should outlive it; none for a one-off view.
    WebKeepAlive *keepAlive = nullptr;
};

// The embedded web view of the platform. The engine is loaded with the first view.
class WebViewService
{
public:
    virtual ~WebViewService() = default;

    // Whether this machine can show web views at all.
    virtual bool available() const = 0;
    virtual std::unique_ptr<WebKeepAlive> createKeepAlive() = 0;
    // A widget showing the page. onCreated runs once its controller exists, also when a
    // kept-alive page was attached (which may already be loaded). The controller lives as long
    // as the widget. Fails with PlatformError when the engine cannot be loaded.
    virtual QWidget *createView(const WebViewOptions &options,
        std::function<void(WebPageController *)> onCreated, QWidget *parent) = 0;
    // Drops all web storage the views have kept (sign-out).
    virtual void clearAllStorage() = 0;
};

} // namespace lapidor
