#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace lapidor {

class Clock;
class ProviderContainer;
class WebPageController;
struct Monument3DConfig;

// Failures of the 3D view: a state error ("3D ещё не загружено", "3D view disposed") and the
// export time-out ("Экспорт 3D-модели не завершился").
class Monument3DStateError : public std::runtime_error
{
public:
    using runtime_error::runtime_error;
};
class Monument3DTimeoutError : public std::runtime_error
{
public:
    using runtime_error::runtime_error;
};

class Monument3DView;

// The commands of one 3D view, and the page's delivery state behind them. Lives as long as its
// view; reached through Monument3DView::state().
class Monument3DViewState : public QObject
{
    Q_OBJECT

public:
    ~Monument3DViewState() override;

    // Camera preset: "front", "three", "side" or "top". Only once the web view exists.
    void setView(const QString &name);
    void setStudio(bool on);
    void setAutoRotate(bool on);
    // The scene as GLB bytes. Fails with Monument3DStateError before the page is ready or when
    // the view goes, with Monument3DTimeoutError after 20 s, or with the decoding error.
    QCoro::Task<QByteArray> exportGlb();
    // A still picture of the scene from the "three" preset; none before the page is ready.
    QCoro::Task<std::optional<QByteArray>> captureScreenshot();
    bool ready() const;
    QString currentView() const;
    bool studio() const;

    // Pause and resume rendering in every persistent view (a full-screen view covers them).
    static void pauseAllPersistent();
    static void resumeAllPersistent();

    // The delivery state, shared with the steps still running (internal).
    struct Data;

private:
    friend class Monument3DView;

    Monument3DViewState(Monument3DView *view, std::shared_ptr<Clock> clock, bool persistent);

    void attach(WebPageController *controller);
    void updateConfig();
    void dispose();

    // The steps still running hold it too; they look for disposal after every wait.
    std::shared_ptr<Data> d;
};

// The 3D page in an embedded web view, kept in step with a config. A persistent view (the
// configurator's preview) keeps its page alive off screen for the next view. Clipped to
// rounded corners; shows a short notice instead when the web engine cannot be loaded.
class Monument3DView : public QWidget
{
    Q_OBJECT

public:
    Monument3DView(ProviderContainer &container, Monument3DConfig config, bool persistent,
        QWidget *parent = nullptr);
    ~Monument3DView() override;

    // Takes the owner's new config and delivers whatever changed.
    void setConfig(Monument3DConfig config);
    const Monument3DConfig &config() const;
    // Null until the web view exists.
    Monument3DViewState *state() const;

    // Loads the web engine and the persistent view's page ahead, hidden under the window's
    // content until loaded, so that the next persistent view takes them ready instead of
    // blocking the UI thread for them; one that comes before the load takes the page loading.
    // Does nothing where there are no web views (headless platforms) or when a page is kept
    // already.
    static void warmUp(ProviderContainer &container, QWidget *window);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class Monument3DViewState;

    void createWebView(ProviderContainer &container);
    void showNotice(const QString &text);

    std::unique_ptr<Monument3DConfig> m_config;
    Monument3DViewState *m_state = nullptr;
    QPointer<QWidget> m_web;
};

} // namespace lapidor
