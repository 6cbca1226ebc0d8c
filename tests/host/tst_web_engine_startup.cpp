// The program starts without the web engine: signed in on the home screen no QtWebEngine
// library is mapped, no render process runs and no OpenGL context exists; the configurator's
// 3D preview brings them all.
// Run in-process with the real web view service, on a private X server.

#include "core/app/lapidor_app.h"
#include "core/router/app_router.h"
#include "core/router/app_router_provider.h"
#include "core/state/providers.h"
#include "core/theme/theme_controller.h"
#include "features/configurator/data/configurator_catalog_providers.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/no_task_left.h"
#include "support/signed_in_overrides.h"
#include "support/widget_helpers.h"
#include "support/xvfb_display.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QOpenGLContext>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <unistd.h>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Generous: the render process starts on a loaded machine, under the sanitizers.
constexpr int engineWait = 60000;

bool webEngineMapped()
{
    QFile maps(u"/proc/self/maps"_s);
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngine");
}

// The process's descendants that are the engine's render (or zygote) processes.
QStringList engineProcesses()
{
    QHash<qint64, qint64> parentOf;
    QHash<qint64, QString> nameOf;
    const QDir proc(u"/proc"_s);
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile stat(proc.filePath(entry + u"/stat"_s));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('(');
        const qsizetype close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (rest.size() < 2)
            continue;
        parentOf.insert(pid, rest.at(1).toLongLong());
        nameOf.insert(pid, QString::fromUtf8(line.mid(open + 1, close - open - 1)));
    }
    QStringList found;
    const qint64 self = ::getpid();
    for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it) {
        qint64 ancestor = it.value();
        for (int depth = 0; depth < 8 && ancestor > 1 && ancestor != self; ++depth)
            ancestor = parentOf.value(ancestor, 0);
        if (ancestor == self && nameOf.value(it.key()).startsWith(u"QtWebEngine"_s))
            found << nameOf.value(it.key());
    }
    return found;
}

// The program's container, owned by the window as the program's start does.
class ContainerOwner final : public QObject
{
public:
    ContainerOwner(std::vector<Override> overrides, QObject *parent)
        : QObject(parent)
        , container(std::move(overrides))
    { }
    ProviderContainer container;
};

} // namespace

class TestWebEngineStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void engineComesWithThePreviewOnly()
    {
        QVERIFY2(!webEngineMapped(), "the test program itself must not link the web engine");

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        FakeBackend backend;
        auto clock = std::make_shared<FakeClock>();
        std::vector<Override> overrides
            = signedInBackendOverrides(backend, u"token"_s, clock, dir.filePath(u"lapidor.db"_s));

        auto window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        new ThemeController(ThemeMode::Light, ThemeController::platformPrefersDark, window.get());
        auto *root = new QWidget;
        layout->addWidget(root);
        auto *owner = new ContainerOwner(std::move(overrides), window.get());
        ProviderContainer &container = owner->container;
        auto *rootLayout = new QVBoxLayout(root);
        rootLayout->setContentsMargins(0, 0, 0, 0);
        rootLayout->addWidget(new LapidorApp(container));
        window->resize(1400, 900);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        AppRouter &router = *container.read(appRouterProvider);
        QTRY_COMPARE_WITH_TIMEOUT(router.location(), u"/home"_s, engineWait);
        QTRY_VERIFY_WITH_TIMEOUT(window->findChild<QWidget *>(u"home-account-bar"_s)
                && window->findChild<QWidget *>(u"home-account-bar"_s)->isVisible(),
            engineWait);
        QVERIFY(!webEngineMapped());
        QCOMPARE(engineProcesses(), QStringList());
        QVERIFY(!QOpenGLContext::globalShareContext());

        router.go(u"/configurator"_s);
        QTRY_VERIFY_WITH_TIMEOUT(webEngineMapped(), engineWait);
        QVERIFY(QOpenGLContext::globalShareContext());
        QTRY_VERIFY_WITH_TIMEOUT(!engineProcesses().isEmpty(), engineWait);

        // The configurator's loads answer before the program goes, so that none is cut off.
        const auto settled = [&container](const auto &provider) {
            return !container.exists(provider) || !container.read(provider).isLoading();
        };
        QVERIFY(waitUntil([&] {
            return settled(configuratorModelsProvider) && settled(fenceModelsProvider)
                && settled(landscapingServicesProvider) && settled(blgWorksProvider)
                && settled(medallionPricesProvider) && settled(stelaFormsProvider)
                && settled(decorAssetsProvider);
        }, engineWait));
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

int main(int argc, char *argv[])
{
    XvfbDisplay display;
    if (!display.started()) {
        qCritical("%s", qUtf8Printable(display.error()));
        return 1;
    }
    // As the program's host does: no OpenGL attribute, the web module makes its context.
    QApplication application(argc, argv);
    TestWebEngineStartup test;
    const int result = QTest::qExec(&test, argc, argv);
    // Ends as the program does, through the event loop: the 3D view lets its kept page go when
    // the application is about to quit, and the page answers what was still pending.
    QTimer::singleShot(0, &application, &QCoreApplication::quit);
    QApplication::exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    checkNoTaskLeft();
    XvfbDisplay::keepGlDriversLoaded();
    return result;
}

#include "tst_web_engine_startup.moc"
