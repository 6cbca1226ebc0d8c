// The desktop web view on QtWebEngine, loaded from its module as the program loads it, under a
// private X server: the page through its scheme, what it may not reach, evaluation, the web
// channel's handlers, screenshots, the keep-alive and storage clearing.

#include "core/platform/platform_error.h"
#include "core/platform/web_view.h"
#include "core/platform/web_view_module.h"
#include "core/platform/web_view_provider.h"
#include "support/widget_helpers.h"
#include "support/xvfb_display.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Generous: a render process starts, on a loaded machine, under the sanitizers.
constexpr int engineWait = 60000;

const QString fixturePage = u"web3d_fixture.html"_s;
const QString fixtureUrl = u"lapidor-web3d://local/web3d_fixture.html"_s;

QStringList capturedMessages;
QtMessageHandler previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    capturedMessages << message;
    if (previousHandler)
        previousHandler(type, context, message);
}

// The source folder's fixtures: CTest names the repository; else found from this file's path.
QDir fixturesDir()
{
    const QString repository = qEnvironmentVariable("LAPIDOR_SOURCE_DIR");
    if (!repository.isEmpty())
        return QDir(repository + u"/tests/core/platform/fixtures"_s);
    return QDir(QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() + u"/fixtures"_s);
}

// A text as a JavaScript string literal.
QString jsString(const QString &text)
{
    const QByteArray list = QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(list.mid(1, list.size() - 2));
}

struct Evaluation
{
    bool done = false;
    bool ok = false;
    QVariant result;
};

// A view of the page in a window on the X server, with its controller once created.
struct ShownView
{
    std::unique_ptr<QWidget> window;
    QPointer<QWidget> view;
    QPointer<WebPageController> controller;
    int loadsStopped = 0;
};

} // namespace

class TestWebEngineView : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data;
    std::shared_ptr<WebViewService> m_service;
    std::unique_ptr<ShownView> m_shared;
    QByteArray m_sharedFor;

    // The page shown in a window; fails the test when the controller does not come.
    std::unique_ptr<ShownView> show(WebKeepAlive *keepAlive = nullptr, bool waitForLoad = true)
    {
        auto shown = std::make_unique<ShownView>();
        shown->window = std::make_unique<QWidget>();
        shown->window->resize(400, 300);
        auto *layout = new QVBoxLayout(shown->window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        ShownView *raw = shown.get();
        shown->view = m_service->createView(WebViewOptions { fixturePage, keepAlive },
            [raw](WebPageController *controller) {
                raw->controller = controller;
                QObject::connect(controller, &WebPageController::loadStopped,
                    [raw] { ++raw->loadsStopped; });
            },
            shown->window.get());
        layout->addWidget(shown->view);
        shown->window->show();
        if (!QTest::qWaitForWindowExposed(shown->window.get()))
            return nullptr;
        if (!waitUntil([raw] { return raw->controller; }, engineWait))
            return nullptr;
        if (waitForLoad && !waitUntil([raw] { return raw->loadsStopped > 0; }, engineWait))
            return nullptr;
        return shown;
    }

    // One page for the rows of a test function that only read from it: each new page starts
    // the engine's work again, which made the test's time grow with its rows.
    ShownView *sharedView()
    {
        const QByteArray function = QTest::currentTestFunction();
        if (!m_shared || m_sharedFor != function) {
            m_shared.reset();
            m_shared = show();
            m_sharedFor = function;
        }
        return m_shared.get();
    }

    static Evaluation evaluate(WebPageController *controller, const QString &statement)
    {
        auto evaluation = std::make_shared<Evaluation>();
        controller->evaluate(statement, [evaluation](bool ok, const QVariant &result) {
            evaluation->done = true;
            evaluation->ok = ok;
            evaluation->result = result;
        });
        waitUntil([evaluation] { return evaluation->done; }, engineWait);
        return *evaluation;
    }

    // The value of an expression that the page fills in later (a fetch, a timer).
    static QVariant settle(WebPageController *controller, const QString &global)
    {
        QVariant value;
        waitUntil([&] {
            const Evaluation e = evaluate(controller, u"window.%1"_s.arg(global));
            value = e.result;
            return e.ok && value.isValid();
        }, engineWait);
        return value;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        // The module of the build, with the fixture pages as the shipped web3d folder and a file
        // beside that folder that the page must not reach.
        const QString buildData = qEnvironmentVariable("LAPIDOR_DATA_DIR");
        QVERIFY2(!buildData.isEmpty(), "LAPIDOR_DATA_DIR names the build's data folder");
        const QString module = QDir(buildData).filePath(QString::fromLatin1(webViewModuleFile));
        QVERIFY2(QFile::exists(module), qPrintable(module));
        QVERIFY(QFile::link(module, m_data.filePath(QString::fromLatin1(webViewModuleFile))));

        const QDir fixtures(fixturesDir().filePath(u"web3d"_s));
        QVERIFY(fixtures.exists());
        const QDir data(m_data.path());
        QVERIFY(data.mkpath(u"assets/web3d/sub"_s));
        for (const QString &name : { u"web3d_fixture.html"_s, u"web3d_fixture.js"_s,
                 u"sub/nested.json"_s, u"sub/swatch.png"_s })
            QVERIFY(QFile::copy(fixtures.filePath(name), data.filePath(u"assets/web3d/"_s + name)));
        // A font as the page loads its engraving faces; the build ships this one.
        QVERIFY(QFile::copy(QDir(buildData).filePath(u"assets/fonts/DejaVuSans.ttf"_s),
            data.filePath(u"assets/web3d/sub/face.ttf"_s)));
        QVERIFY(QFile::copy(fixturesDir().filePath(u"outside.txt"_s), data.filePath(u"assets/outside.txt"_s)));
        QVERIFY(QFile::link(u"../outside.txt"_s, data.filePath(u"assets/web3d/link.txt"_s)));
        qputenv("LAPIDOR_DATA_DIR", m_data.path().toUtf8());

        previousHandler = qInstallMessageHandler(captureMessage);
        m_service = makeDesktopWebViewService();
        QVERIFY(m_service->available());
    }

    // The shared page goes with the function it was made for.
    void init()
    {
        if (m_sharedFor != QTest::currentTestFunction())
            m_shared.reset();
    }

    void cleanupTestCase()
    {
        m_shared.reset();
        m_service.reset();
        // Deferred deletions of the pages run before the engine goes down.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qInstallMessageHandler(previousHandler);
    }

    void missingModuleIsReported()
    {
        const QByteArray saved = qgetenv("LAPIDOR_DATA_DIR");
        QTemporaryDir empty;
        qputenv("LAPIDOR_DATA_DIR", empty.path().toUtf8());
        const std::shared_ptr<WebViewService> service = makeDesktopWebViewService();
        QVERIFY(!service->available());
        QWidget parent;
        try {
            service->createView(WebViewOptions { fixturePage }, [](WebPageController *) { }, &parent);
            QFAIL("a view without the module");
        } catch (const PlatformError &e) {
            QCOMPARE(e.message(), u"3D-просмотр недоступен"_s);
        }
        qputenv("LAPIDOR_DATA_DIR", saved);
    }

    void evaluatesInThePage_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QVariant>("result");
        QTest::newRow("the contract's function") << u"typeof window.setMonument === \"function\""_s << true << QVariant(true);
        QTest::newRow("the page's address") << u"location.href"_s << true << QVariant(fixtureUrl);
        QTest::newRow("a statement with its semicolon") << u"window.setMonument(\"{}\"); 1 + 1;"_s << true << QVariant(2.0);
        QTest::newRow("a trailing line comment") << u"3 // done"_s << true << QVariant(3.0);
        QTest::newRow("a list") << u"[1, \"a\"]"_s << true << QVariant(QVariantList { 1.0, u"a"_s });
        QTest::newRow("a throw") << u"null.missing"_s << false << QVariant();
        QTest::newRow("a thrown text") << u"throw \"stop\""_s << false << QVariant();
        QTest::newRow("no value") << u"window.setMonument(\"{}\");"_s << true << QVariant();
    }

    void evaluatesInThePage()
    {
        QFETCH(QString, statement);
        QFETCH(bool, ok);
        QFETCH(QVariant, result);
        ShownView *shown = sharedView();
        QVERIFY(shown);
        const Evaluation e = evaluate(shown->controller, statement);
        QVERIFY(e.done);
        QCOMPARE(e.ok, ok);
        QCOMPARE(e.result, result);
    }

    // The scheme serves the web3d folder only, each file with its type.
    void servesOnlyItsFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("answer");
        QTest::newRow("the page's script") << u"web3d_fixture.js"_s << u"200 text/javascript"_s;
        QTest::newRow("a nested file") << u"sub/nested.json"_s << u"200 application/json"_s;
        QTest::newRow("a missing file") << u"missing.js"_s << u"failed"_s;
        QTest::newRow("a folder") << u"sub"_s << u"failed"_s;
        QTest::newRow("an encoded parent") << u"..%2Foutside.txt"_s << u"failed"_s;
        QTest::newRow("a nested encoded parent") << u"sub%2F..%2F..%2Foutside.txt"_s << u"failed"_s;
        QTest::newRow("a link out of the folder") << u"link.txt"_s << u"failed"_s;
        QTest::newRow("another host") << u"//elsewhere/web3d_fixture.js"_s << u"failed"_s;
    }

    void servesOnlyItsFolder()
    {
        QFETCH(QString, path);
        QFETCH(QString, answer);
        ShownView *shown = sharedView();
        QVERIFY(shown);
        const QString url = path.startsWith(u"//"_s) ? u"lapidor-web3d:"_s + path
                                                     : u"lapidor-web3d://local/"_s + path;
        const Evaluation started = evaluate(shown->controller,
            u"window.answer = undefined;"
            "var request = new XMLHttpRequest(); request.open(\"GET\", %1);"
            "request.onload = function () { window.answer = request.status + \" \" + "
            "(request.getResponseHeader(\"content-type\") || \"\").split(\";\")[0]; };"
            "request.onerror = function () { window.answer = \"failed\"; }; request.send(); 0"_s
                .arg(jsString(url)));
        QVERIFY(started.ok);
        QCOMPARE(settle(shown->controller, u"answer"_s).toString(), answer);
    }

    // What the 3D page loads besides its scripts: pictures as textures and fonts by FontFace,
    // under the page's Content-Security-Policy.
    void loadsPicturesAndFonts_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::newRow("a picture") << u"var picture = new Image();"
            "picture.onload = function () { window.answer = \"loaded \" + picture.naturalWidth; };"
            "picture.onerror = function () { window.answer = \"failed\"; };"
            "picture.src = \"sub/swatch.png\"; 0"_s;
        QTest::newRow("a font") << u"new FontFace(\"Engraving\", \"url(sub/face.ttf)\").load().then("
            "function (face) { window.answer = \"loaded \" + face.family; },"
            "function () { window.answer = \"failed\"; }); 0"_s;
    }

    void loadsPicturesAndFonts()
    {
        QFETCH(QString, statement);
        ShownView *shown = sharedView();
        QVERIFY(shown);
        QVERIFY(evaluate(shown->controller, u"window.answer = undefined; 0"_s).ok);
        QVERIFY(evaluate(shown->controller, statement).ok);
        QVERIFY(settle(shown->controller, u"answer"_s).toString().startsWith(u"loaded "_s));
    }

    // Navigation away from the scheme is refused and the page stays as it was.
    // By the page's script, and asked of the engine directly (which Chromium's own checks for
    // file: and data: from a script do not stop).
    void refusesNavigation_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("byScript");
        const QString file = QUrl::fromLocalFile(m_data.filePath(u"assets/outside.txt"_s)).toString();
        QTest::newRow("a file") << file << false;
        QTest::newRow("data") << u"data:text/html,<p>x</p>"_s << false;
        QTest::newRow("the web") << u"https://example.org/"_s << false;
        QTest::newRow("the web from the page") << u"https://example.org/"_s << true;
        QTest::newRow("another host from the page") << u"lapidor-web3d://elsewhere/web3d_fixture.html"_s << true;
    }

    void refusesNavigation()
    {
        QFETCH(QString, url);
        QFETCH(bool, byScript);
        const std::unique_ptr<ShownView> shown = show();
        QVERIFY(shown);
        QVERIFY(evaluate(shown->controller, u"window.marker = 7"_s).ok);
        capturedMessages.clear();
        if (byScript) {
            QVERIFY(evaluate(shown->controller, u"location.href = %1; 0"_s.arg(jsString(url))).ok);
        } else {
            auto *engineView = shown->view->findChild<QWebEngineView *>();
            QVERIFY(engineView);
            engineView->page()->load(QUrl(url));
        }
        QVERIFY2(waitUntil([] {
            return capturedMessages.filter(u"Refused navigation"_s).size() > 0;
        }, engineWait), qPrintable(capturedMessages.join(u"\n"_s)));
        QCOMPARE(evaluate(shown->controller, u"window.marker"_s).result, QVariant(7.0));
        QCOMPARE(evaluate(shown->controller, u"location.href"_s).result, QVariant(fixtureUrl));
    }

    void refusesNewWindows()
    {
        const std::unique_ptr<ShownView> shown = show();
        QVERIFY(shown);
        const auto windowsBefore = QApplication::topLevelWidgets().size();
        const Evaluation e = evaluate(shown->controller,
            u"window.open(%1) === null"_s.arg(jsString(fixtureUrl)));
        QVERIFY(e.ok);
        QCOMPARE(e.result, QVariant(true));
        QCOMPARE(QApplication::topLevelWidgets().size(), windowsBefore);
    }

    // The page's window.onGlb reaches the handler with the base64 text and the request's id;
    // once removed, the function is gone.
    void glbRoundTripThroughTheChannel()
    {
        const std::unique_ptr<ShownView> shown = show();
        QVERIFY(shown);
        QVariantList received;
        bool called = false;
        shown->controller->addHandler(u"onGlb"_s, [&](const QVariantList &args) {
            received = args;
            called = true;
        });
        QVERIFY(evaluate(shown->controller, u"window.exportGLB(7); 0"_s).ok);
        QVERIFY(waitUntil([&] { return called; }, engineWait));
        QCOMPARE(received.size(), 2);
        QCOMPARE(QByteArray::fromBase64(received.at(0).toString().toLatin1()).left(4), QByteArray("glTF"));
        QCOMPARE(received.at(1).toInt(), 7);

        shown->controller->removeHandler(u"onGlb"_s);
        QCOMPARE(evaluate(shown->controller, u"typeof window.onGlb"_s).result, QVariant(u"undefined"_s));
    }

    void screenshotIsThePage()
    {
        const std::unique_ptr<ShownView> shown = show();
        QVERIFY(shown);
        // The page's background is painted once its first frame is up.
        QVERIFY(evaluate(shown->controller, u"document.readyState"_s).ok);
        std::optional<QByteArray> png;
        QString error = u"no answer"_s;
        const auto captured = [&] {
            bool done = false;
            shown->controller->takeScreenshot(
                [&](std::optional<QByteArray> bytes, const QString &why) {
                    png = std::move(bytes);
                    error = why;
                    done = true;
                });
            waitUntil([&] { return done; }, engineWait);
            if (!png)
                return false;
            const QImage image = QImage::fromData(*png, "PNG");
            return !image.isNull()
                && image.pixelColor(image.rect().center()) == QColor(0x2a, 0x6d, 0xb0);
        };
        QVERIFY2(waitUntil(captured, engineWait), qPrintable(error));
        QVERIFY(png->startsWith("\x89PNG"));
    }

    // A kept-alive page is attached to the next view as it is, without a new load.
    void keepAliveCarriesThePage()
    {
        std::unique_ptr<WebKeepAlive> keepAlive = m_service->createKeepAlive();
        QVERIFY(keepAlive);
        QVERIFY(!keepAlive->id().isEmpty());
        std::unique_ptr<ShownView> first = show(keepAlive.get());
        QVERIFY(first);
        QVERIFY(evaluate(first->controller, u"window.kept = 5"_s).ok);
        first.reset();

        const std::unique_ptr<ShownView> second = show(keepAlive.get(), false);
        QVERIFY(second);
        QCOMPARE(evaluate(second->controller, u"window.kept"_s).result, QVariant(5.0));
        QCOMPARE(second->loadsStopped, 0);

        // Without the keep-alive the next view loads the page afresh.
        keepAlive.reset();
        const std::unique_ptr<ShownView> third = show();
        QVERIFY(third);
        QCOMPARE(evaluate(third->controller, u"typeof window.kept"_s).result, QVariant(u"undefined"_s));
    }

    void clearsStorage()
    {
        const std::unique_ptr<ShownView> shown = show();
        QVERIFY(shown);
        const QString stored = u"localStorage.getItem(\"design\")"_s;
        QVERIFY(evaluate(shown->controller, u"localStorage.setItem(\"design\", \"names\")"_s).ok);
        QCOMPARE(evaluate(shown->controller, stored).result, QVariant(u"names"_s));
        shown->controller->clearCacheAndStorage();
        QCOMPARE(evaluate(shown->controller, stored + u" === null"_s).result, QVariant(true));

        QVERIFY(evaluate(shown->controller, u"localStorage.setItem(\"design\", \"names\")"_s).ok);
        m_service->clearAllStorage();
        QCOMPARE(evaluate(shown->controller, stored + u" === null"_s).result, QVariant(true));
    }
};

int main(int argc, char *argv[])
{
    XvfbDisplay display;
    if (!display.started()) {
        qCritical("%s", qUtf8Printable(display.error()));
        return 1;
    }
    // As the program's host does: no OpenGL attribute; the engine and its shared context come
    // with the first view.
    QApplication application(argc, argv);
    TestWebEngineView test;
    const int result = QTest::qExec(&test, argc, argv);
    XvfbDisplay::keepGlDriversLoaded();
    return result;
}

#include "tst_web_engine_view.moc"
