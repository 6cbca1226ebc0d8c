// The desktop web view on a headless platform (the tests' offscreen one): the engine has nothing
// to render through there, so no view is made and the engine is never loaded.

#include "core/platform/platform_error.h"
#include "core/platform/web_view.h"
#include "core/platform/web_view_provider.h"

#include <QFile>
#include <QWidget>
#include <QtTest>

using namespace lapidor;
using namespace Qt::Literals::StringLiterals;

namespace tst_desktop_web_view {

class TestDesktopWebView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void headlessPlatformHasNoWebViews()
    {
        QCOMPARE(QGuiApplication::platformName(), u"offscreen"_s);
        const std::shared_ptr<WebViewService> service = makeDesktopWebViewService();
        QVERIFY(!service->available());
        QWidget parent;
        QTest::ignoreMessage(QtWarningMsg, "No web views on the offscreen platform");
        try {
            service->createView(WebViewOptions { u"monument.html"_s }, [](WebPageController *) { },
                &parent);
            QFAIL("a web view on the offscreen platform");
        } catch (const PlatformError &e) {
            QCOMPARE(e.message(), u"3D-просмотр недоступен"_s);
        }
        service->clearAllStorage(); // nothing to clear, and nothing loaded for it

        QFile maps(u"/proc/self/maps"_s);
        QVERIFY(maps.open(QIODevice::ReadOnly));
        QVERIFY(!maps.readAll().contains("libQt6WebEngine"));
    }
};

LAPIDOR_TEST_MAIN(TestDesktopWebView)
} // namespace tst_desktop_web_view
#include "tst_desktop_web_view.moc"
