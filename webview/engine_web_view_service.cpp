#include "engine_web_view_service.h"

#include "engine_page.h"
#include "engine_page_controller.h"
#include "web3d_scheme_handler.h"

#include <QCoreApplication>
#include <QEvent>
#include <QNativeGestureEvent>
#include <QUrl>
#include <QUuid>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWheelEvent>

#include <unistd.h>

namespace lapidor::webview {

// The one profile of the views: off the record, so the pages' storage and cache live in memory
// only and go with it. Shared by the service and every page, and deleted after the last of
// them (the engine warns about a profile deleted under its pages).
class EngineProfile
{
public:
    explicit EngineProfile(const QString &root)
        : m_profile(new QWebEngineProfile)
    {
        m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        m_profile->installUrlSchemeHandler(web3dScheme, new Web3dSchemeHandler(root, m_profile));

        QWebEngineSettings *settings = m_profile->settings();
        settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
        settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, true);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        settings->setAttribute(QWebEngineSettings::ShowScrollBars, false);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    }
    ~EngineProfile() { delete m_profile; }

    EngineProfile(const EngineProfile &) = delete;
    EngineProfile &operator=(const EngineProfile &) = delete;

    QWebEngineProfile *get() const { return m_profile; }

    EnginePage *newPage()
    {
        auto *page = new EnginePage(m_profile, nullptr);
        m_pages.removeAll(nullptr);
        m_pages << page;
        return page;
    }

    void clearPagesStorage()
    {
        for (EnginePage *page : std::as_const(m_pages)) {
            if (page)
                page->runJavaScript(QStringLiteral("try { localStorage.clear(); } catch (e) { }"));
        }
    }

private:
    QWebEngineProfile *m_profile;
    QList<QPointer<EnginePage>> m_pages;
};

namespace {

// The engine sandboxes its render processes, which it cannot do for root; a root session
// (containers, CI) runs them without the sandbox.
void prepareEngineEnvironment()
{
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

QUrl web3dUrl(const QString &page)
{
    QUrl url;
    url.setScheme(QString::fromLatin1(web3dScheme));
    url.setHost(QString::fromLatin1(web3dHost));
    url.setPath(QLatin1Char('/') + page);
    return url;
}

// The web view at a fixed zoom: Ctrl+wheel and pinch gestures stop at the view.
class FixedZoomWebView final : public QWebEngineView
{
public:
    FixedZoomWebView(EnginePage *page, std::shared_ptr<EngineProfile> profile)
        : m_profile(std::move(profile))
    {
        setContextMenuPolicy(Qt::NoContextMenu);
        setPage(page);
        setZoomFactor(1.0);
    }

    ~FixedZoomWebView() override
    {
        // The page before the profile it lives in.
        delete page();
    }

protected:
    void childEvent(QChildEvent *event) override
    {
        QWebEngineView::childEvent(event);
        if (event->added() && event->child()->isWidgetType())
            event->child()->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Wheel
            && static_cast<QWheelEvent *>(event)->modifiers().testFlag(Qt::ControlModifier))
            return true;
        if (event->type() == QEvent::NativeGesture
            && static_cast<QNativeGestureEvent *>(event)->gestureType() == Qt::ZoomNativeGesture)
            return true;
        return QWebEngineView::eventFilter(watched, event);
    }

private:
    std::shared_ptr<EngineProfile> m_profile;
};

class EngineKeepAlive;

// The widget a view is: holds the web view in a layout, and hands it back to its keep-alive
// when it goes, so that the page survives.
class EngineViewFrame final : public QWidget
{
public:
    EngineViewFrame(QWebEngineView *view, EngineKeepAlive *keepAlive, QWidget *parent);
    ~EngineViewFrame() override;

    QWebEngineView *view() const { return m_view; }

private:
    QPointer<QWebEngineView> m_view;
    QPointer<QObject> m_keepAliveGuard;
    EngineKeepAlive *m_keepAlive;
};

// Holds the kept-alive web view (with its page) in a hidden holder while no frame shows it.
class EngineKeepAlive final : public WebKeepAlive
{
public:
    EngineKeepAlive()
        : m_id(QUuid::createUuid().toString(QUuid::WithoutBraces))
        , m_holder(new QObject)
    { }

    ~EngineKeepAlive() override
    {
        // Without an application the widgets can no longer be destroyed: the process ends.
        if (!QCoreApplication::instance()) {
            (void)m_holder.release();
            return;
        }
        // A view on screen stays with its frame; only the kept one goes.
        if (m_view && !m_view->parent())
            delete m_view.data();
    }

    QString id() const override { return m_id; }
    QObject *guard() const { return m_holder.get(); }

    QWebEngineView *view() const { return m_view; }
    void adopt(QWebEngineView *view) { m_view = view; }

    // Takes the web view out for a frame to show: the one kept, or none when there is none.
    QWebEngineView *takeKept()
    {
        if (!m_view || m_view->parent())
            return nullptr;
        return m_view;
    }

    void keep(QWebEngineView *view)
    {
        view->hide();
        view->setParent(nullptr);
        m_view = view;
    }

private:
    QString m_id;
    std::unique_ptr<QObject> m_holder;
    QPointer<QWebEngineView> m_view;
};

EngineViewFrame::EngineViewFrame(QWebEngineView *view, EngineKeepAlive *keepAlive, QWidget *parent)
    : QWidget(parent)
    , m_view(view)
    , m_keepAliveGuard(keepAlive ? keepAlive->guard() : nullptr)
    , m_keepAlive(keepAlive)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    view->show();
    setFocusProxy(view);
}

EngineViewFrame::~EngineViewFrame()
{
    if (m_view && m_keepAliveGuard && m_keepAlive->view() == m_view)
        m_keepAlive->keep(m_view);
}

} // namespace

EngineWebViewService::EngineWebViewService(QString web3dRoot)
    : m_root(std::move(web3dRoot))
{ }

EngineWebViewService::~EngineWebViewService() = default;

std::shared_ptr<EngineProfile> EngineWebViewService::profile()
{
    if (!m_profile) {
        prepareEngineEnvironment();
        m_profile = std::make_shared<EngineProfile>(m_root);
    }
    return m_profile;
}

std::unique_ptr<WebKeepAlive> EngineWebViewService::createKeepAlive()
{
    return std::make_unique<EngineKeepAlive>();
}

QWidget *EngineWebViewService::createView(const WebViewOptions &options,
    std::function<void(WebPageController *)> onCreated, QWidget *parent)
{
    auto *keepAlive = dynamic_cast<EngineKeepAlive *>(options.keepAlive);
    QWebEngineView *view = keepAlive ? keepAlive->takeKept() : nullptr;
    if (!view) {
        const std::shared_ptr<EngineProfile> shared = profile();
        EnginePage *page = shared->newPage();
        page->setBackgroundColor(Qt::white);
        view = new FixedZoomWebView(page, shared);
        page->load(web3dUrl(options.page));
        if (keepAlive)
            keepAlive->adopt(view);
    }
    auto *frame = new EngineViewFrame(view, keepAlive, parent);
    auto *controller =
        new EnginePageController(view, static_cast<EnginePage *>(view->page()), frame);
    // Reported on the next turn, when the caller holds the widget; a kept page is ready then.
    QMetaObject::invokeMethod(controller,
        [controller, onCreated = std::move(onCreated)] { onCreated(controller); },
        Qt::QueuedConnection);
    return frame;
}

void EngineWebViewService::clearAllStorage()
{
    if (!m_profile)
        return;
    QWebEngineProfile *engineProfile = m_profile->get();
    engineProfile->clearHttpCache();
    engineProfile->clearAllVisitedLinks();
    // The pages still alive forget their storage now; the off-the-record profile goes with
    // everything it kept once they are gone, and the next view starts with a fresh one.
    m_profile->clearPagesStorage();
    m_profile.reset();
}

} // namespace lapidor::webview
