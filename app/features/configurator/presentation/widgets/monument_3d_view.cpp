/*
 * Shows a web page's 3D scene in a widget and keeps it in step with a config by evaluating
 * JavaScript calls on it. Once the web view hands over its controller, a probe or the load signal
 * marks the page ready and the config's three texts are sent; later config changes take the same
 * path and send only what differs. Steps that wait share one data block that can outlive the view,
 * so they check for disposal when they resume. Persistent views also share one kept-alive page,
 * released only when none of them is left or at exit.
 */
#include "features/configurator/presentation/widgets/monument_3d_view.h"

#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/async/shared_future.h"
#include "core/auth/auth_providers.h"
#include "core/platform/platform_error.h"
#include "core/platform/web_view_provider.h"
#include "core/state/providers.h"
#include "core/utils/errors.h"
#include "core/utils/json.h"
#include "core/widgets/themed_label.h"
#include "features/configurator/domain/monument_3d_config.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <deque>
#include <set>

namespace lapidor {

namespace {

// Limit for one statement; running out counts as a failed statement, not as an exception.
constexpr Milliseconds statementTimeout { 5000 };
constexpr Milliseconds readinessTimeout { 2000 };
constexpr Milliseconds glbTimeout { 20000 };
// Pause between switching to the snapshot view and taking the picture. With the limits around it a
// capture waits at most 5000 + 450 + 5000 + 5000 = 15450 ms.
constexpr Milliseconds snapshotSettle { 450 };
// Not bounded by the page's rules; a screenshot that never answers must not hold the drawing.
constexpr Milliseconds screenshotTimeout { 5000 };
constexpr int cornerRadius = 12;
// A page loaded ahead that never reports its load is let go from its window after this.
constexpr Milliseconds warmUpLimit { 10000 };

const QString notLoadedText = QStringLiteral("3D ещё не загружено");
const QString disposedText = QStringLiteral("3D view disposed");
const QString glbTimeoutText = QStringLiteral("Экспорт 3D-модели не завершился");

QString jsBool(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

// Goes through JSON so that quotes and backslashes arrive escaped and the result can stand as an
// argument: front becomes "front", quotes included.
QString jsText(const QString &text)
{
    return jsonDumpString(Json(text.toStdString()));
}

// The snapshot call is guarded, so a page without that function still changes its view. Both
// values go into a single arg() call, which never rescans inserted text for place markers.
QString snapshotJs(bool enter, const QString &view)
{
    return QStringLiteral(
        "window.setSnapshotMode && window.setSnapshotMode(%1); window.setView(%2);")
        .arg(jsBool(enter), jsText(view));
}

// The request id the page sent back: a number is cut to an integer, a text read as decimal.
std::optional<qint64> glbIdOf(const QVariantList &args)
{
    if (args.size() < 2)
        return std::nullopt;
    const QVariant &raw = args.at(1);
    switch (raw.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        // A double such as 7.0 gives 7. NaN and infinity are turned away first, because casting
        // them to an integer is undefined.
        const double value = raw.toDouble();
        if (!std::isfinite(value))
            return std::nullopt;
        return static_cast<qint64>(std::trunc(value));
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return raw.toLongLong();
    case QMetaType::QString: {
        bool ok = false;
        // "7" gives 7, while "7.5" or an empty text gives no id, and onGlb then ignores the
        // answer.
        const qint64 value = raw.toString().toLongLong(&ok, 10);
        return ok ? std::optional<qint64>(value) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

// Held through a shared pointer by each running coroutine, so it stays valid after the QObject is
// gone. Timers, handlers and signal connections hold it weakly and do nothing once it has expired.
struct Monument3DViewState::Data
{
    struct GlbRequest
    {
        // Identifies the request within its view from the moment it is queued. The id sent to the
        // page is a different number, given only when the export starts.
        quint64 token = 0;
        Completer<QByteArray> result;
        TimerHandle timeout;
    };
    // The values index last, inFlight and the function names in callOf, and their order is the
    // order of sending; all of these must change together.
    enum Kind { MonumentText, EngravingText, PlotText };

    QPointer<Monument3DView> view;
    std::shared_ptr<Clock> clock;
    bool persistent = false;
    bool disposed = false;

    QPointer<WebPageController> controller;
    QMetaObject::Connection loadConnection;
    bool ready = false;
    QString currentView = QStringLiteral("three");
    bool studio = false;
    // last is what the page has confirmed, inFlight what was sent and is still unanswered. An
    // empty entry equals no text, so that kind is sent on the next push.
    std::optional<QString> last[3];
    std::optional<QString> inFlight[3];
    // Raised by each push that starts, so that an older push still waiting can tell it has been
    // overtaken.
    quint64 pushGeneration = 0;
    bool handlerAdded = false;
    bool initialised = false;
    // The front request is the one the page is working on and glbRequestId is its page id; the
    // others wait their turn.
    std::deque<std::shared_ptr<GlbRequest>> glbQueue;
    std::optional<qint64> glbRequestId;
    quint64 nextToken = 0;

    bool mounted() const { return !disposed && view; }
    // Makes the next push send all three texts, as needed for a page whose content is unknown.
    void clearTexts()
    {
        for (int i = 0; i < 3; ++i) {
            last[i].reset();
            inFlight[i].reset();
        }
    }
};

namespace {

using ViewData = Monument3DViewState::Data;

// ---- Shared by all views of the process ----

std::set<ViewData *> &persistentAlive()
{
    // Holds raw pointers: the state's constructor inserts and dispose() erases, so an entry never
    // outlives its data. Non-persistent views are not in it.
    static std::set<ViewData *> alive;
    return alive;
}

// Counted for the whole process rather than per view: the kept-alive page passes from view to
// view, and a late answer meant for an earlier one must not match a new request.
qint64 g_glbSeq = 0;

// Lets the kept-alive page go when the application is hidden or suspended, at exit and at
// sign-out (the page holds the last design's names and portraits).
class Monument3DKeepAliveReaper : public QObject
{
public:
    Monument3DKeepAliveReaper(
        ProviderContainer &container, std::shared_ptr<WebViewService> service);

    std::shared_ptr<WebViewService> service;

private:
    ProviderSubscription m_signOut;
};

// Set together with g_reaper in ensureKeepAlive and cleared together with it in releaseKeepAlive.
std::unique_ptr<WebKeepAlive> g_keepAlive;
Monument3DKeepAliveReaper *g_reaper = nullptr;
// Sign-out came while a persistent view was still alive: the last one to go lets the page go.
bool g_releaseWhenIdle = false;
// The frame that shows the page loaded ahead until it has loaded.
QPointer<QWidget> g_aheadFrame;

// Without force this does nothing while a persistent view is alive, since that view is still using
// the page.
void releaseKeepAlive(bool force = false)
{
    if (!force && !persistentAlive().empty())
        return;
    g_releaseWhenIdle = false;
    // Both globals are emptied before their objects are destroyed, so a call that comes in during
    // the destruction finds nothing left to release.
    std::unique_ptr<WebKeepAlive> handle = std::move(g_keepAlive);
    delete std::exchange(g_reaper, nullptr);
    try {
        handle.reset();
    } catch (...) { }
}

Monument3DKeepAliveReaper::Monument3DKeepAliveReaper(
    ProviderContainer &container, std::shared_ptr<WebViewService> webService)
    : service(std::move(webService))
{
    if (qGuiApp) {
        // Not forced: a preview that is still open keeps its page when the application goes to the
        // background.
        connect(
            qGuiApp, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState s) {
                if (s == Qt::ApplicationHidden || s == Qt::ApplicationSuspended)
                    releaseKeepAlive();
            });
    }
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            [] { releaseKeepAlive(true); });
    // Reacts only to a change from signed in to signed out; the first report, which has no
    // previous value, is ignored.
    m_signOut = container.listen(isAuthenticatedProvider, [this](const bool *previous, bool now) {
        if (!previous || !*previous || now)
            return;
        try {
            service->clearAllStorage();
        } catch (...) { }
        // Releasing deletes this object and the subscription whose callback is running, so it is
        // queued until the callback has returned. The queued call is dropped if the object goes
        // earlier.
        if (persistentAlive().empty())
            QMetaObject::invokeMethod(
                this, [] { releaseKeepAlive(); }, Qt::QueuedConnection);
        else
            g_releaseWhenIdle = true;
    });
}

// Also when the application object goes without an event loop's quit: the page must not
// outlive it.
void releaseKeepAliveAtExit()
{
    releaseKeepAlive(true);
}

WebKeepAlive *ensureKeepAlive(
    ProviderContainer &container, const std::shared_ptr<WebViewService> &service)
{
    // A static initialiser runs once, so the exit routine is registered a single time even when
    // the keep-alive is released and created again.
    static const bool atExit = [] {
        qAddPostRoutine(releaseKeepAliveAtExit);
        return true;
    }();
    Q_UNUSED(atExit);
    if (!g_keepAlive) {
        // When the service gives none, nothing is stored and the next call tries again.
        g_keepAlive = service->createKeepAlive();
        if (!g_keepAlive)
            return nullptr;
        g_reaper = new Monument3DKeepAliveReaper(container, service);
    }
    return g_keepAlive.get();
}

// ---- Page statements ----

// Evaluates a statement: its value, or none when it failed, threw or took longer than the limit.
QCoro::Task<std::optional<QVariant>> runJs(std::shared_ptr<Clock> clock,
    QPointer<WebPageController> controller, QString statement, Milliseconds limit)
{
    if (!controller)
        co_return std::nullopt;
    // Shared with the timer and the callback, so an answer that comes after the limit still has a
    // valid object to write to.
    auto done = std::make_shared<Completer<std::optional<QVariant>>>();
    TimerHandle timer = clock->singleShot(limit, [done] { done->complete(std::nullopt); });
    try {
        controller->evaluate(statement, [done](bool ok, const QVariant &result) {
            done->complete(ok ? std::optional<QVariant>(result) : std::nullopt);
        });
    } catch (...) {
        done->complete(std::nullopt);
    }
    const SharedFuture<std::optional<QVariant>> future = done->future();
    std::optional<QVariant> result = co_await future;
    timer.cancel();
    co_return result;
}

QCoro::Task<bool> runJsOk(
    std::shared_ptr<Clock> clock, QPointer<WebPageController> controller, QString statement)
{
    // Success means that the statement was evaluated, whatever its value: one that yields false
    // still counts as delivered.
    const std::optional<QVariant> result = co_await runJs(
        std::move(clock), std::move(controller), std::move(statement), statementTimeout);
    co_return result.has_value();
}

// Sent without waiting for the answer.
void sendJs(ViewData &d, const QString &statement)
{
    // Commands without a page are dropped, not queued. Exceptions stop here too, which dispose()
    // relies on because it runs from destructors.
    if (!d.controller)
        return;
    try {
        d.controller->evaluate(statement, [](bool, const QVariant &) {});
    } catch (...) { }
}

// ---- Delivery of the three texts ----

QString textOf(const Monument3DConfig &config, int kind)
{
    switch (kind) {
    case ViewData::MonumentText:
        return config.toJsonString();
    case ViewData::EngravingText:
        return config.engravingJsonString();
    default:
        return config.plotJsonString();
    }
}

QString callOf(int kind, const QString &text)
{
    // Listed in the order of Kind. The text is inserted without quotes, so it must already be a
    // valid JavaScript expression, as JSON is.
    static const char *const names[] = { "setMonument", "setEngraving", "setPlot" };
    return QStringLiteral("window.%1(%2);").arg(QLatin1String(names[kind]), text);
}

// Sends the texts one after another, skipping those the page already has. If the config changes
// from A to B while A is being sent, a second push sends B; the first then wakes, sees a newer
// generation and stops, so only B is recorded. The data is taken by value to keep it alive across
// the waits.
QCoro::Task<void> pushTexts(std::shared_ptr<ViewData> d)
{
    if (!d->controller || !d->ready || !d->view)
        co_return;
    const quint64 generation = ++d->pushGeneration;
    const QPointer<WebPageController> controller = d->controller;
    for (int kind = 0; kind < 3; ++kind) {
        // Checked after each wait and before the config is read, because the view may be gone by
        // then. The first round needs no check, as nothing has been awaited yet.
        if (kind > 0
            && (!d->mounted() || d->controller != controller || d->pushGeneration != generation))
            co_return;
        const QString text = textOf(d->view->config(), kind);
        if (text == d->last[kind] || text == d->inFlight[kind])
            continue;
        d->inFlight[kind] = text;
        const bool ok = co_await runJsOk(d->clock, controller, callOf(kind, text));
        // Cleared only if it is still this push's text; a newer push may have put its own there
        // during the wait.
        if (d->inFlight[kind] == text)
            d->inFlight[kind].reset();
        // A newer push delivers; this text stays unrecorded and goes again next time.
        if (d->pushGeneration != generation)
            co_return;
        // A failed text stays unrecorded, so the next push sends it again, while this one goes on
        // to the next kind.
        if (ok)
            d->last[kind] = text;
    }
}

// Covers a page that finished loading before this view attached, such as one taken from the
// keep-alive, for which no load signal needs to come.
QCoro::Task<void> becomeReady(std::shared_ptr<ViewData> d, QPointer<WebPageController> controller)
{
    const std::optional<QVariant> answer = co_await runJs(d->clock, controller,
        QStringLiteral("typeof window.setMonument === \"function\""), readinessTimeout);
    // A page still loading answers false or not at all; the load signal then takes over through
    // afterLoadStopped.
    if (!answer || answer->metaType().id() != QMetaType::Bool || !answer->toBool())
        co_return;
    if (!d->mounted() || d->controller != controller)
        co_return;
    d->ready = true;
    // A reused page may still show the design of an earlier view, so nothing counts as delivered.
    d->clearTexts();
    // dispose() stops rendering on the page it leaves behind, so a reused page has to be started
    // again.
    co_await runJs(
        d->clock, controller, QStringLiteral("window.setActive(true);"), statementTimeout);
    co_await runJs(d->clock, controller,
        QStringLiteral("window.setStudio(%1);").arg(jsBool(d->studio)), statementTimeout);
    co_await pushTexts(d);
    d->initialised = true;
}

// Covers a page that was still loading when the view attached. If becomeReady has already
// finished, the signal only marks the page ready.
QCoro::Task<void> afterLoadStopped(std::shared_ptr<ViewData> d)
{
    if (!d->mounted())
        co_return;
    if (d->initialised) {
        d->ready = true;
        co_return;
    }
    d->ready = true;
    d->clearTexts();
    co_await pushTexts(d);
    if (d->mounted())
        d->initialised = true;
}

// ---- GLB requests ----

void triggerNextGlb(ViewData &d)
{
    // Lets one export run at a time and can be called at any moment. With three requests queued,
    // the first gets an id and the others wait until onGlb or abandonGlb clears that id and calls
    // this again.
    if (d.glbRequestId || d.glbQueue.empty() || !d.controller)
        return;
    const qint64 id = ++g_glbSeq;
    // Stored before the statement is sent, so that the answer finds its id in place however soon
    // it comes.
    d.glbRequestId = id;
    sendJs(d, QStringLiteral("window.exportGLB(%1);").arg(id));
}

// Removes a timed-out request, which may be anywhere in the queue. With tokens 4, 5 and 6 waiting,
// dropping 5 leaves the running export alone, while dropping 4 clears the page id and starts the
// export for 5.
void abandonGlb(ViewData &d, quint64 token)
{
    if (d.glbQueue.empty())
        return;
    const auto it = std::find_if(d.glbQueue.begin(), d.glbQueue.end(),
        [token](const auto &request) { return request->token == token; });
    if (it == d.glbQueue.end())
        return;
    const bool first = it == d.glbQueue.begin();
    d.glbQueue.erase(it);
    if (first)
        d.glbRequestId.reset();
    triggerNextGlb(d);
}

void onGlb(ViewData &d, const QVariantList &args)
{
    const QString base64 = args.isEmpty() ? QString() : args.at(0).toString();
    const std::optional<qint64> id = glbIdOf(args);
    // Answers to abandoned exports end here: if id 7 timed out and 8 is running, a late 7 is
    // ignored and cannot be taken for the result of 8.
    if (!d.glbRequestId || !id || *d.glbRequestId != *id)
        return;
    d.glbRequestId.reset();
    if (!d.glbQueue.empty()) {
        const std::shared_ptr<ViewData::GlbRequest> request = d.glbQueue.front();
        // Taken off the queue before it is completed, so whatever the result sets off no longer
        // finds it there.
        d.glbQueue.pop_front();
        request->timeout.cancel();
        if (!request->result.isCompleted()) {
            // Strict decoding: by default Qt skips invalid characters, which would pass a damaged
            // model on as a good one.
            const auto decoded = QByteArray::fromBase64Encoding(
                base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (decoded.decodingStatus == QByteArray::Base64DecodingStatus::Ok)
                request->result.complete(decoded.decoded);
            else
                request->result.completeError(std::make_exception_ptr(FormatException(
                    QStringLiteral("The 3D page answered with data that is not base64"))));
        }
    }
    triggerNextGlb(d);
}

} // namespace

// ---- Monument3DViewState ----

Monument3DViewState::Monument3DViewState(
    Monument3DView *view, std::shared_ptr<Clock> clock, bool persistent)
    : QObject(view)
    , d(std::make_shared<Data>())
{
    d->view = view;
    d->clock = std::move(clock);
    d->persistent = persistent;
    if (persistent)
        persistentAlive().insert(d.get());
}

Monument3DViewState::~Monument3DViewState()
{
    dispose();
}

void Monument3DViewState::attach(WebPageController *controller)
{
    if (d->disposed || !controller)
        return;
    if (d->controller != controller) {
        QObject::disconnect(d->loadConnection);
        d->controller = controller;
        // Weak, so that the connection does not keep the data alive after the view has gone.
        const std::weak_ptr<Data> weak = d;
        d->loadConnection = connect(controller, &WebPageController::loadStopped, this, [weak] {
            if (const auto data = weak.lock())
                launchDetached(afterLoadStopped(data), QStringLiteral("3D page load"));
        });
    }
    if (!d->handlerAdded) {
        const std::weak_ptr<Data> weak = d;
        try {
            controller->addHandler(QStringLiteral("onGlb"), [weak](const QVariantList &args) {
                if (const auto data = weak.lock())
                    onGlb(*data, args);
            });
            d->handlerAdded = true;
        } catch (...) { }
    }
    // Started after the load signal is connected, so a load that ends during the probe is not
    // missed.
    launchDetached(becomeReady(d, controller), QStringLiteral("3D page readiness"));
}

void Monument3DViewState::updateConfig()
{
    // Before the page is ready this sends nothing, and nothing is lost: the push that follows
    // readiness reads the config current at that time.
    launchDetached(pushTexts(d), QStringLiteral("3D page update"));
}

void Monument3DViewState::dispose()
{
    // Runs twice in the normal course, from the view's destructor and then from this object's own.
    if (d->disposed)
        return;
    // Comes first so that the checks for an empty set further down no longer count this view.
    persistentAlive().erase(d.get());
    const QPointer<WebPageController> controller = d->controller;
    // A kept-alive page goes on existing without the view and would otherwise keep rendering.
    if (controller)
        sendJs(*d, QStringLiteral("window.setActive(false);"));
    if (d->handlerAdded) {
        try {
            if (controller)
                controller->removeHandler(QStringLiteral("onGlb"));
        } catch (...) { }
        d->handlerAdded = false;
    }
    d->glbRequestId.reset();
    // The queue is emptied before the requests fail, so code woken by an error finds no stale
    // entries. Every waiting export ends with an error rather than hanging.
    const auto pending = std::exchange(d->glbQueue, {});
    for (const auto &request : pending) {
        request->timeout.cancel();
        if (!request->result.isCompleted())
            request->result.completeError(
                std::make_exception_ptr(Monument3DStateError(disposedText.toStdString())));
    }
    if (controller && persistentAlive().empty()) {
        try {
            controller->clearCacheAndStorage();
        } catch (...) { }
    }
    QObject::disconnect(d->loadConnection);
    d->controller = nullptr;
    d->ready = false;
    d->disposed = true;
    // Carries out the release that a sign-out had to put off while persistent views were open.
    if (g_releaseWhenIdle && persistentAlive().empty())
        releaseKeepAlive();
}

void Monument3DViewState::setView(const QString &name)
{
    if (!d->controller)
        return;
    // Remembered so that captureScreenshot can return to this preset. Without a page neither the
    // command nor the name is kept.
    d->currentView = name;
    sendJs(*d, QStringLiteral("window.setView(%1);").arg(jsText(name)));
}

void Monument3DViewState::setStudio(bool on)
{
    if (!d->controller)
        return;
    // becomeReady sends this value again when it sets up a page.
    d->studio = on;
    sendJs(*d, QStringLiteral("window.setStudio(%1);").arg(jsBool(on)));
}

void Monument3DViewState::setAutoRotate(bool on)
{
    if (!d->controller)
        return;
    sendJs(*d, QStringLiteral("window.setAutoRotate(%1);").arg(jsBool(on)));
}

bool Monument3DViewState::ready() const
{
    return d->ready;
}

QString Monument3DViewState::currentView() const
{
    return d->currentView;
}

bool Monument3DViewState::studio() const
{
    return d->studio;
}

QCoro::Task<QByteArray> Monument3DViewState::exportGlb()
{
    // From here on only this copy is used, because the object itself may be destroyed while the
    // export is awaited.
    const std::shared_ptr<Data> data = d;
    if (!data->controller || !data->ready)
        throw Monument3DStateError(notLoadedText.toStdString());
    auto request = std::make_shared<Data::GlbRequest>();
    request->token = ++data->nextToken;
    data->glbQueue.push_back(request);
    const std::weak_ptr<Data> weakData = data;
    const std::weak_ptr<Data::GlbRequest> weakRequest = request;
    // The limit runs from the call, waiting in the queue included. If one export is requested at 0
    // s and another at 5 s, and the first never answers, it is dropped at 20 s and the second has
    // only until 25 s.
    request->timeout = data->clock->singleShot(glbTimeout, [weakData, weakRequest] {
        // The locked pointer keeps the request alive after abandonGlb has taken it off the queue,
        // so it can still be completed with the error.
        const auto req = weakRequest.lock();
        if (!req)
            return;
        if (const auto dd = weakData.lock())
            abandonGlb(*dd, req->token);
        req->result.completeError(
            std::make_exception_ptr(Monument3DTimeoutError(glbTimeoutText.toStdString())));
    });
    triggerNextGlb(*data);
    const SharedFuture<QByteArray> future = request->result.future();
    // Leaves the queue as the owner, so the timer's weak pointer expires once the request has been
    // answered. The future remains usable without it.
    request.reset();
    co_return co_await future;
}

QCoro::Task<std::optional<QByteArray>> Monument3DViewState::captureScreenshot()
{
    const std::shared_ptr<Data> data = d;
    if (!data->controller || !data->ready)
        co_return std::nullopt;
    // The snapshot statements go straight to the page and do not touch currentView, so this
    // remains the preset to restore.
    const QString previous = data->currentView;
    const std::shared_ptr<Clock> clock = data->clock;
    const QPointer<WebPageController> controller = data->controller;
    co_await runJs(clock, controller, snapshotJs(true, QStringLiteral("three")), statementTimeout);
    co_await clock->delay(snapshotSettle);

    std::optional<QByteArray> png;
    QString failure;
    // The view may have been closed during the two waits above. The flow still goes on to the
    // restoring statement, since the page may live on without the view.
    if (!controller || data->disposed) {
        failure = disposedText;
    } else {
        auto done = std::make_shared<Completer<std::pair<std::optional<QByteArray>, QString>>>();
        TimerHandle timer = clock->singleShot(screenshotTimeout, [done] {
            done->complete({ std::nullopt, QStringLiteral("The screenshot did not finish") });
        });
        try {
            controller->takeScreenshot(
                [done](std::optional<QByteArray> bytes, const QString &error) {
                    done->complete({ std::move(bytes), error });
                });
        } catch (const std::exception &e) {
            done->complete({ std::nullopt, QString::fromUtf8(e.what()) });
        }
        const SharedFuture<std::pair<std::optional<QByteArray>, QString>> future = done->future();
        auto [bytes, error] = co_await future;
        timer.cancel();
        png = std::move(bytes);
        // Bytes win over an error text, and a failure without a text gets a general one so that
        // the exception is never blank.
        failure = png ? QString() : (error.isEmpty() ? QStringLiteral("No screenshot") : error);
    }
    // The view before the picture comes back whether or not the picture was taken.
    co_await runJs(clock, controller, snapshotJs(false, previous), statementTimeout);
    if (!png) {
        // The text decides the exception type: a closed view gives the state error, any other
        // failure a platform error.
        if (failure == disposedText)
            throw Monument3DStateError(disposedText.toStdString());
        throw PlatformError(failure);
    }
    co_return png;
}

void Monument3DViewState::pauseAllPersistent()
{
    // Touches only rendering; each view keeps its texts, preset and pending exports, so resuming
    // needs no new delivery.
    for (ViewData *data : persistentAlive())
        sendJs(*data, QStringLiteral("window.setActive(false);"));
}

void Monument3DViewState::resumeAllPersistent()
{
    for (ViewData *data : persistentAlive())
        sendJs(*data, QStringLiteral("window.setActive(true);"));
}

// ---- Monument3DView ----

Monument3DView::Monument3DView(
    ProviderContainer &container, Monument3DConfig config, bool persistent, QWidget *parent)
    : QWidget(parent)
    , m_config(std::make_unique<Monument3DConfig>(std::move(config)))
{
    setObjectName(QStringLiteral("monument-3d-view"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Must exist before createWebView, which reads its persistent flag and hands it the
    // controller.
    m_state = new Monument3DViewState(this, container.read(clockProvider), persistent);
    createWebView(container);
}

Monument3DView::~Monument3DView()
{
    // Before the web view's widget (and with it a one-off page) goes.
    if (m_state)
        m_state->dispose();
}

void Monument3DView::createWebView(ProviderContainer &container)
{
    try {
        const std::shared_ptr<WebViewService> service = container.read(webViewServiceProvider);
        // Thrown into the handler below, so a missing engine and a failed creation both end in the
        // same notice.
        if (!service || !service->available())
            throw PlatformError(QStringLiteral("The web view is not available"));
        WebViewOptions options;
        options.page = QStringLiteral("monument.html");
        if (m_state->d->persistent) {
            options.keepAlive = ensureKeepAlive(container, service);
            // A page loaded ahead, loading still, is taken as it is rather than loaded twice.
            delete g_aheadFrame.data();
        }
        // Guarded, because the controller may be handed over when the state is already gone.
        const QPointer<Monument3DViewState> state = m_state;
        m_web = service->createView(
            options,
            [state](WebPageController *controller) {
                if (state)
                    state->attach(controller);
            },
            this);
        m_web->setObjectName(QStringLiteral("monument-3d-web"));
        layout()->addWidget(m_web);
    } catch (const std::exception &e) {
        qWarning("3D view unavailable: %s", e.what());
        showNotice(QStringLiteral("3D-просмотр недоступен"));
    }
}

void Monument3DView::warmUp(ProviderContainer &container, QWidget *window)
{
    // A page that is kept, or a persistent view that is open, leaves nothing to load ahead.
    if (g_keepAlive || !persistentAlive().empty())
        return;
    try {
        const std::shared_ptr<WebViewService> service = container.read(webViewServiceProvider);
        if (!service || !service->available())
            return;
        WebViewOptions options;
        options.page = QStringLiteral("monument.html");
        options.keepAlive = ensureKeepAlive(container, service);
        if (!options.keepAlive)
            return;
        // The callback needs the widget that createView has yet to return, so both share a holder
        // filled by the assignment.
        auto frame = std::make_shared<QPointer<QWidget>>();
        // Once the page is loaded the frame goes; its page stays with the keep-alive for the
        // first persistent view to take (which takes it loading when it comes first).
        auto release = [frame] { delete frame->data(); };
        *frame = service->createView(
            options,
            [frame, release](WebPageController *controller) {
                // Queued, so that the frame is not deleted while its own controller is still
                // emitting the signal.
                if (controller && *frame)
                    QObject::connect(controller, &WebPageController::loadStopped, *frame, release,
                        Qt::QueuedConnection);
            },
            window);
        // With no window to sit in, the frame goes at once and only the keep-alive stays.
        if (!window) {
            release();
            return;
        }
        g_aheadFrame = *frame;
        // Shown once under the window's content, covered: the window takes to composing web
        // views now rather than on the click.
        (*frame)->setGeometry(0, 0, 1, 1);
        (*frame)->lower();
        (*frame)->show();
        // Tied to the frame: if the load or a persistent view removes it first, the timer goes
        // with it.
        QTimer::singleShot(warmUpLimit.count(), *frame, release);
    } catch (const std::exception &e) {
        qWarning("3D view not warmed up: %s", e.what());
    }
}

void Monument3DView::showNotice(const QString &text)
{
    auto *notice = new ThemedLabel(text, &ColorScheme::onSurfaceVariant, 14, this);
    notice->setObjectName(QStringLiteral("monument-3d-notice"));
    notice->setAlignment(Qt::AlignCenter);
    notice->setWordWrap(true);
    layout()->addWidget(notice);
}

void Monument3DView::setConfig(Monument3DConfig config)
{
    *m_config = std::move(config);
    // Comes after the assignment because the push reads the config back from the view.
    if (m_state)
        m_state->updateConfig();
}

const Monument3DConfig &Monument3DView::config() const
{
    return *m_config;
}

Monument3DViewState *Monument3DView::state() const
{
    // The state object exists from construction on, but is handed out only while there is a page
    // to command; it is null again once the controller is destroyed.
    return m_state && m_state->d->controller ? m_state : nullptr;
}

void Monument3DView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A native web view cannot be clipped by painting: its corners are cut by a mask.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    // A region takes whole pixels, so the curve is turned into an integer polygon. The mask does
    // not follow the size by itself and is rebuilt on each resize.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

} // namespace lapidor
