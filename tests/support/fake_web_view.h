#pragma once

#include "core/platform/web_view.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace lapidor::test {

class FakeWebViewService;

// A page the test drives. Every evaluated statement is recorded. By default each is answered
// on the next turn of the event loop (settle()): true for the readiness test once the page is
// loaded, else ok with no value. A held page leaves the answers to the test (or never: hung).
class FakeWebPage : public WebPageController
{
    Q_OBJECT

public:
    static constexpr const char *readinessTest = "typeof window.setMonument === \"function\"";

    explicit FakeWebPage(QObject *parent = nullptr);

    // ---- Script ----
    // A loaded page has its functions: the readiness test answers true.
    void setLoaded(bool loaded) { m_loaded = loaded; }
    bool loaded() const { return m_loaded; }
    // Marks the page loaded and emits loadStopped.
    void finishLoad();
    // Held: evaluations wait for answer()/answerAll(); released: pending ones are answered too.
    void setHeld(bool held);
    // Evaluations of statements that contain this text fail (ok false).
    void failStatementsContaining(const QString &text) { m_failing.append(text); }
    // The screenshot's answer; held screenshots wait for answerScreenshot().
    void setScreenshot(std::optional<QByteArray> png, const QString &error = {});
    void setScreenshotHeld(bool held) { m_screenshotHeld = held; }
    void answerScreenshot();

    // ---- Pending evaluations ----
    int pendingCount() const { return int(m_pending.size()); }
    QString pendingStatement(int index) const;
    // Answers the pending evaluation at index (the oldest is 0) with its default or given answer.
    void answer(int index = 0);
    void answerWith(int index, bool ok, const QVariant &result);
    void answerAll();

    // ---- Records ----
    QStringList statements() const { return m_statements; }
    // The statements that did not ask for readiness.
    QStringList calls() const;
    void clearStatements() { m_statements.clear(); }
    bool hasHandler(const QString &name) const { return m_handlers.contains(name); }
    // Calls the page's host handler as the page would; false when none is registered.
    bool callHandler(const QString &name, const QVariantList &args);
    int cacheClears() const { return m_cacheClears; }
    int screenshotsTaken() const { return m_screenshots; }

    // ---- WebPageController ----
    void evaluate(const QString &statement, EvalDone done) override;
    void addHandler(const QString &name, Handler handler) override;
    void removeHandler(const QString &name) override;
    void takeScreenshot(ScreenshotDone done) override;
    void clearCacheAndStorage() override;

private:
    struct Pending
    {
        quint64 id;
        QString statement;
        EvalDone done;
    };
    bool defaultOk(const QString &statement) const;
    QVariant defaultResult(const QString &statement) const;
    void postAnswer(quint64 id, bool ok, QVariant result);
    void deliver(quint64 id, bool ok, const QVariant &result);

    QStringList m_statements;
    std::vector<Pending> m_pending;
    quint64 m_nextId = 0;
    QMap<QString, Handler> m_handlers;
    QStringList m_failing;
    std::optional<QByteArray> m_screenshotPng = QByteArray("PNG");
    QString m_screenshotError;
    bool m_screenshotHeld = false;
    QList<ScreenshotDone> m_pendingScreenshots;
    bool m_loaded = false;
    bool m_held = false;
    int m_cacheClears = 0;
    int m_screenshots = 0;
};

// A web view service of pages the test drives. A view with a keep-alive handle whose page is
// still held, and shown by no other view, attaches to that same page (already loaded);
// otherwise it gets a new page.
class FakeWebViewService : public WebViewService
{
public:
    FakeWebViewService();
    ~FakeWebViewService() override;

    // ---- Script ----
    void setAvailable(bool available) { m_available = available; }
    // createView fails with PlatformError (the engine cannot be loaded).
    void setFailCreate(bool fail) { m_failCreate = fail; }
    // Off: onCreated waits for finishCreate() (a slow engine).
    void setCreateAtOnce(bool atOnce) { m_createAtOnce = atOnce; }
    // Runs the pending onCreated of the latest view.
    void finishCreate();
    // Pages start held (answers left to the test).
    void setPagesHeld(bool held) { m_pagesHeld = held; }

    // ---- Records ----
    QList<FakeWebPage *> pages() const;
    // The newest page, or null.
    FakeWebPage *lastPage() const;
    int viewsCreated() const { return m_viewsCreated; }
    int keepAlivesCreated() const { return m_keepAlivesCreated; }
    // Keep-alive handles not yet destroyed.
    int keepAlivesAlive() const { return int(m_keepAlive.size()); }
    int storageClears() const { return m_storageClears; }
    // The page a keep-alive id holds, or null.
    FakeWebPage *keptPage(const QString &keepAliveId) const;

    // Runs the posted answers of every page until none are left.
    static void settle();

    // ---- WebViewService ----
    bool available() const override { return m_available; }
    std::unique_ptr<WebKeepAlive> createKeepAlive() override;
    QWidget *createView(const WebViewOptions &options,
        std::function<void(WebPageController *)> onCreated, QWidget *parent) override;
    void clearAllStorage() override { ++m_storageClears; }

private:
    class KeepAlive;
    friend class KeepAlive;

    QList<QPointer<FakeWebPage>> m_pages;
    // Pages held by each live keep-alive id (kept off any widget).
    QMap<QString, QPointer<FakeWebPage>> m_keepAlive;
    QObject m_keeper; // parent of kept pages once their widget is gone
    std::function<void()> m_pendingCreate;
    bool m_available = true;
    bool m_failCreate = false;
    bool m_createAtOnce = true;
    bool m_pagesHeld = false;
    int m_viewsCreated = 0;
    int m_keepAlivesCreated = 0;
    int m_storageClears = 0;
    // Kept-alive handles may outlive the service: they check this first.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace lapidor::test
