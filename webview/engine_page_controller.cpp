#include "engine_page_controller.h"

#include "engine_page.h"

#include <QBuffer>
#include <QPixmap>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>

namespace lapidor::webview {

EnginePageController::EnginePageController(QWebEngineView *view, EnginePage *page, QObject *parent)
    : WebPageController(parent)
    , m_view(view)
    , m_page(page)
{
    connect(page, &QWebEnginePage::loadFinished, this, &WebPageController::loadStopped);
}

EnginePageController::~EnginePageController()
{
    if (m_page && !m_page->host()->removeHandlersOf(this).isEmpty())
        m_page->publishHandlers();
}

const QString &EnginePageController::errorMarker()
{
    static const QString marker = QStringLiteral("\x01lapidor-script-error\x01");
    return marker;
}

QString EnginePageController::wrapStatement(const QString &statement)
{
    // The script's value is the completion value of the try block, which is the statement's;
    // runJavaScript has no other way to tell a throw from a result. The line breaks keep a
    // trailing line comment of the statement from swallowing the closing brace.
    return QStringLiteral("try {\n%1\n} catch (lapidorScriptError) { \"%2\" }")
        .arg(statement, QStringLiteral("\\u0001lapidor-script-error\\u0001"));
}

void EnginePageController::evaluate(const QString &statement, EvalDone done)
{
    if (!m_page) {
        done(false, {});
        return;
    }
    // The answer reaches the caller even after this controller has gone (a kept page outlives
    // it), so that nothing waits for it in vain; a page destroyed first answers empty, which
    // counts as not run.
    m_page->runJavaScript(wrapStatement(statement), QWebEngineScript::MainWorld,
        [closing = m_page->closing(), done = std::move(done)](const QVariant &result) {
            if (*closing
                || (result.typeId() == QMetaType::QString && result.toString() == errorMarker()))
                done(false, {});
            else
                done(true, result);
        });
}

void EnginePageController::addHandler(const QString &name, Handler handler)
{
    if (!m_page)
        return;
    m_page->host()->setHandler(name, std::move(handler), this);
    m_page->publishHandlers();
}

void EnginePageController::removeHandler(const QString &name)
{
    if (m_page && m_page->host()->removeHandler(name, this))
        m_page->publishHandlers();
}

void EnginePageController::takeScreenshot(ScreenshotDone done)
{
    // Answered on the next turn of the loop, as the other calls are.
    QMetaObject::invokeMethod(this, [this, done = std::move(done)] {
        if (!m_view) {
            done(std::nullopt, QStringLiteral("the view is gone"));
            return;
        }
        const QPixmap picture = m_view->grab();
        if (picture.isNull()) {
            done(std::nullopt, QStringLiteral("the view could not be captured"));
            return;
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!picture.save(&buffer, "PNG")) {
            done(std::nullopt, QStringLiteral("the capture could not be encoded"));
            return;
        }
        done(png, QString());
    }, Qt::QueuedConnection);
}

void EnginePageController::clearCacheAndStorage()
{
    if (!m_page)
        return;
    m_page->profile()->clearHttpCache();
    m_page->runJavaScript(QStringLiteral("try { localStorage.clear(); } catch (e) { }"),
        QWebEngineScript::MainWorld);
}

} // namespace lapidor::webview
