#pragma once

#include "core/platform/web_view.h"

#include <QPointer>

class QWebEngineView;

namespace lapidor::webview {

class EnginePage;

// Drives one view's page. Lives as long as the widget that shows the view; the handlers it
// registered go with it.
class EnginePageController final : public WebPageController
{
    Q_OBJECT

public:
    EnginePageController(QWebEngineView *view, EnginePage *page, QObject *parent);
    ~EnginePageController() override;

    void evaluate(const QString &statement, EvalDone done) override;
    void addHandler(const QString &name, Handler handler) override;
    void removeHandler(const QString &name) override;
    void takeScreenshot(ScreenshotDone done) override;
    void clearCacheAndStorage() override;

    // The statement as the page runs it: its value, or a marker when it throws.
    static QString wrapStatement(const QString &statement);
    static const QString &errorMarker();

private:
    QPointer<QWebEngineView> m_view;
    QPointer<EnginePage> m_page;
};

} // namespace lapidor::webview
