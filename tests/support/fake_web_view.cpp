/*
 * Gives tests a scripted web page and a service that hands out plain widgets in place of browser
 * views. Each evaluation waits in a list under its own id until its answer, posted to the event
 * loop or given by the test, removes it and runs its callback. The service ties a page to the
 * widget showing it through the dynamic property fakeHost, and a null host means the page is free
 * to attach again. A kept page is owned by m_keeper, another page by its widget; releasing a
 * handle hands its page over to the widget or deletes it.
 */
#include "support/fake_web_view.h"

#include "core/platform/platform_error.h"
#include "support/queued_work.h"

#include <QCoreApplication>
#include <QWidget>

namespace lapidor::test {

FakeWebPage::FakeWebPage(QObject *parent)
    : WebPageController(parent)
{
}

void FakeWebPage::finishLoad()
{
    m_loaded = true;
    Q_EMIT loadStopped();
}

void FakeWebPage::setHeld(bool held)
{
    // Releasing answers the waiting evaluations at once, inside this call, not on a later turn of
    // the event loop.
    m_held = held;
    if (!held)
        answerAll();
}

void FakeWebPage::setScreenshot(std::optional<QByteArray> png, const QString &error)
{
    m_screenshotPng = std::move(png);
    m_screenshotError = error;
}

void FakeWebPage::answerScreenshot()
{
    // The list is emptied before the callbacks run, so a callback may ask for another screenshot
    // without changing the list being walked. One call answers all waiting requests, and a second
    // queued call then finds nothing to do.
    const auto pending = std::exchange(m_pendingScreenshots, {});
    for (const ScreenshotDone &done : pending)
        done(m_screenshotPng, m_screenshotError);
}

QString FakeWebPage::pendingStatement(int index) const
{
    return index >= 0 && index < pendingCount() ? m_pending[size_t(index)].statement : QString();
}

void FakeWebPage::answer(int index)
{
    if (index < 0 || index >= pendingCount())
        return;
    const QString statement = m_pending[size_t(index)].statement;
    answerWith(index, defaultOk(statement), defaultResult(statement));
}

void FakeWebPage::answerWith(int index, bool ok, const QVariant &result)
{
    if (index < 0 || index >= pendingCount())
        return;
    // The entry leaves the list before its callback runs, because the callback may evaluate again
    // and so reallocate m_pending.
    Pending pending = std::move(m_pending[size_t(index)]);
    m_pending.erase(m_pending.begin() + index);
    pending.done(ok, result);
}

void FakeWebPage::answerAll()
{
    // Evaluations added by a callback are answered in the same loop, so it ends only when the
    // callbacks stop adding more.
    while (!m_pending.empty())
        answer(0);
}

QStringList FakeWebPage::calls() const
{
    QStringList out;
    for (const QString &s : m_statements)
        if (s != QLatin1String(readinessTest))
            out.append(s);
    return out;
}

bool FakeWebPage::callHandler(const QString &name, const QVariantList &args)
{
    const auto it = m_handlers.constFind(name);
    if (it == m_handlers.cend())
        return false;
    // A copy is called, so a handler that removes or replaces itself does not destroy the function
    // while it runs.
    const Handler handler = it.value();
    handler(args);
    return true;
}

bool FakeWebPage::defaultOk(const QString &statement) const
{
    for (const QString &text : m_failing)
        if (statement.contains(text))
            return false;
    return true;
}

QVariant FakeWebPage::defaultResult(const QString &statement) const
{
    if (statement == QLatin1String(readinessTest))
        return m_loaded;
    return {};
}

void FakeWebPage::evaluate(const QString &statement, EvalDone done)
{
    m_statements.append(statement);
    // Indexes shift when an earlier entry is answered; the id lets a posted answer find its own
    // entry.
    const quint64 id = ++m_nextId;
    m_pending.push_back({ id, statement, std::move(done) });
    // The default answer is fixed now, not at delivery: a readiness test evaluated before
    // finishLoad() answers false even if the page loads before the event loop turns. A held one is
    // worked out in answer() and sees the state at that time.
    if (!m_held)
        postAnswer(id, defaultOk(statement), defaultResult(statement));
}

void FakeWebPage::postAnswer(quint64 id, bool ok, QVariant result)
{
    // Answers come on a later turn of the event loop, as from a real page.
    QMetaObject::invokeMethod(
        this, [this, id, ok, result] { deliver(id, ok, result); }, Qt::QueuedConnection);
}

// Does nothing when the id is gone, which happens when the test answered that evaluation before
// the posted answer arrived.
void FakeWebPage::deliver(quint64 id, bool ok, const QVariant &result)
{
    for (size_t i = 0; i < m_pending.size(); ++i) {
        if (m_pending[i].id == id) {
            answerWith(int(i), ok, result);
            return;
        }
    }
}

void FakeWebPage::addHandler(const QString &name, Handler handler)
{
    m_handlers.insert(name, std::move(handler));
}

void FakeWebPage::removeHandler(const QString &name)
{
    m_handlers.remove(name);
}

void FakeWebPage::takeScreenshot(ScreenshotDone done)
{
    ++m_screenshots;
    m_pendingScreenshots.append(std::move(done));
    // Turning the hold off does not answer requests already waiting; the next request that is not
    // held answers them along with itself.
    if (!m_screenshotHeld)
        QMetaObject::invokeMethod(this, [this] { answerScreenshot(); }, Qt::QueuedConnection);
}

void FakeWebPage::clearCacheAndStorage()
{
    ++m_cacheClears;
}

// ---- Service ----

class FakeWebViewService::KeepAlive final : public WebKeepAlive
{
public:
    KeepAlive(FakeWebViewService *service, std::weak_ptr<int> token, QString id)
        : m_service(service)
        , m_token(std::move(token))
        , m_id(std::move(id))
    {
    }
    ~KeepAlive() override
    {
        // Once the service is destroyed m_service dangles, so the token has to be checked before
        // it is used.
        if (m_token.expired())
            return;
        const QPointer<FakeWebPage> page = m_service->m_keepAlive.take(m_id);
        if (!page)
            return;
        // The page now lives only as long as a widget still shows it.
        auto *host = page->property("fakeHost").value<QObject *>();
        // The host is set to null when its widget is destroyed, so a host found here is still
        // alive and can take ownership.
        if (host)
            page->setParent(host);
        else
            delete page.data();
    }
    QString id() const override { return m_id; }

private:
    FakeWebViewService *m_service;
    std::weak_ptr<int> m_token;
    QString m_id;
};

FakeWebViewService::FakeWebViewService() = default;

FakeWebViewService::~FakeWebViewService() = default;

QList<FakeWebPage *> FakeWebViewService::pages() const
{
    QList<FakeWebPage *> out;
    for (const auto &page : m_pages)
        if (page)
            out.append(page.data());
    return out;
}

FakeWebPage *FakeWebViewService::lastPage() const
{
    // A page attached again keeps its old place in the list, so the last one is the newest created
    // and still alive, not the one shown most recently.
    const auto all = pages();
    return all.isEmpty() ? nullptr : all.last();
}

FakeWebPage *FakeWebViewService::keptPage(const QString &keepAliveId) const
{
    return m_keepAlive.value(keepAliveId).data();
}

void FakeWebViewService::finishCreate()
{
    // Emptied before it runs, so a second call does nothing and a view created inside the callback
    // can leave its own pending call.
    if (auto run = std::exchange(m_pendingCreate, {}))
        run();
}

void FakeWebViewService::settle()
{
    // Answers may wait on work of the program's other threads (a model built on a worker).
    runQueuedWork(nullptr, 50);
}

std::unique_ptr<WebKeepAlive> FakeWebViewService::createKeepAlive()
{
    ++m_keepAlivesCreated;
    const QString id = QStringLiteral("keep-alive-%1").arg(m_keepAlivesCreated);
    // The empty entry marks the id as one of this service, which createView() checks before it
    // lets the handle keep a page.
    m_keepAlive.insert(id, nullptr);
    return std::make_unique<KeepAlive>(this, m_alive, id);
}

QWidget *FakeWebViewService::createView(const WebViewOptions &options,
    std::function<void(WebPageController *)> onCreated, QWidget *parent)
{
    // Thrown before anything is counted or allocated, so a failed call leaves no widget behind.
    if (m_failCreate)
        throw PlatformError(QStringLiteral("The web engine could not be loaded"));
    ++m_viewsCreated;
    auto *widget = new QWidget(parent);
    widget->setObjectName(QStringLiteral("fake-web-view"));
    widget->setProperty("fakePage", options.page);

    FakeWebPage *page = nullptr;
    const QString keepId = options.keepAlive ? options.keepAlive->id() : QString();
    // As the engine: a kept page another view still shows stays there, and this view gets a
    // new one, which the handle keeps from then on.
    const QPointer<FakeWebPage> kept = m_keepAlive.value(keepId);
    if (!keepId.isEmpty() && kept && !kept->property("fakeHost").value<QObject *>())
        page = kept.data(); // re-attached, loaded already
    if (!page) {
        // Only a handle of this service keeps a page; any other leaves it to its widget.
        const bool kept = !keepId.isEmpty() && m_keepAlive.contains(keepId);
        page = new FakeWebPage(kept ? &m_keeper : static_cast<QObject *>(widget));
        // Set before onCreated can run, so even the first evaluation is held.
        page->setHeld(m_pagesHeld);
        if (kept)
            m_keepAlive.insert(keepId, page);
        m_pages.append(page);
    }
    page->setProperty("fakeHost", QVariant::fromValue<QObject *>(widget));
    // Clearing the host is what lets a kept page attach to a later view. If a second view took
    // over the handle while the first was still open, the first page is no longer in m_keepAlive
    // and is deleted here when its widget goes.
    QObject::connect(widget, &QObject::destroyed, page, [this, page, widget] {
        if (page->property("fakeHost").value<QObject *>() == widget)
            page->setProperty("fakeHost", QVariant::fromValue<QObject *>(nullptr));
        // A page no handle keeps any more goes with its last view, as in the engine.
        if (page->parent() == &m_keeper && !m_keepAlive.values().contains(page))
            page->deleteLater();
    });

    // The callback may run long after this call, by when the widget or the page may be gone; it is
    // then skipped.
    const QPointer<QWidget> guard(widget);
    const QPointer<FakeWebPage> pageGuard(page);
    auto run = [guard, pageGuard, onCreated = std::move(onCreated)] {
        if (guard && pageGuard)
            onCreated(pageGuard.data());
    };
    // Queued, so the caller has the returned widget before onCreated runs.
    if (m_createAtOnce)
        QMetaObject::invokeMethod(widget, run, Qt::QueuedConnection);
    else
        m_pendingCreate = std::move(run);
    return widget;
}

} // namespace lapidor::test
