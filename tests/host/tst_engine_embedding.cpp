// The engine's C interface as the Windows host drives it, here on the offscreen platform.
#include "embedded_engine.h"

#include <QLibrary>
#include <QPointer>
#include <QWidget>
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

namespace tst_engine_embedding {

namespace {

// The variant names the folder of one build of the fake application: "recording" gives
// LAPIDOR_FAKE_APP_DIR/recording/libapp.so.
QString fakeApp(const QString &variant)
{
    return QStringLiteral(LAPIDOR_FAKE_APP_DIR "/%1/libapp.so").arg(variant);
}

struct ControllerDeleter
{
    // unique_ptr skips the deleter for a null pointer, so the null case of the C function is
    // tested by a direct call at the end of the last test.
    void operator()(LapidorEngineController *controller) const
    {
        lapidor_engine_destroy_controller(controller);
    }
};
using Controller = std::unique_ptr<LapidorEngineController, ControllerDeleter>;

// Starts an engine the way a host does, through the C project structure. A null entryPointName
// leaves the choice to the engine, which then looks for lapidor_app_main.
Controller startEngine(const QString &library, const std::vector<std::string> &arguments,
    const char *entryPointName = nullptr, QSize size = QSize(640, 480))
{
    const QByteArray path = library.toUtf8();
    std::vector<const char *> argv;
    // These pointers lead into the caller's strings. No closing null is added, as main would have;
    // the length travels separately as the argument count.
    for (const std::string &argument : arguments)
        argv.push_back(argument.c_str());
    // The structure points into path and argv, which end with this function, so its pointers are
    // good only during the create call.
    const LapidorEngineProject project = { "data/assets", "data/icudtl.dat", path.constData(),
        entryPointName, int(argv.size()), argv.data() };
    return Controller(lapidor_engine_create_controller(size.width(), size.height(), &project));
}

// Asks for the view alone, passing null for the part that is not wanted. The result is null when
// the application did not start.
QWidget *viewOf(LapidorEngineController *controller)
{
    LapidorEngineView *view = nullptr;
    lapidor_engine_controller_parts(controller, nullptr, &view);
    // The opaque view handle is the address of the QWidget itself, so the cast only changes the
    // type.
    return reinterpret_cast<QWidget *>(view);
}

LapidorEngine *engineOf(LapidorEngineController *controller)
{
    LapidorEngine *engine = nullptr;
    lapidor_engine_controller_parts(controller, &engine, nullptr);
    return engine;
}

// Has the plain function shape the C interface takes. userData must point to an int that lives as
// long as the callback may still run.
void countFrame(void *userData)
{
    ++*static_cast<int *>(userData);
}

} // namespace

// Each test owns its controllers and lets them go on return. The checks for no top-level widgets
// rely on that: a view kept by an earlier test would fail them.
class tst_EngineEmbedding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsTheApplicationInAViewOfTheGivenSize();
    void viewIsAbsentWhenTheApplicationCannotStart_data();
    void viewIsAbsentWhenTheApplicationCannotStart();
    void nextFrameCallbackRunsOnceAfterADrawnFrame();
    void registrarsByName();
    void destroyingReleasesViewAndApplication();
};

void tst_EngineEmbedding::startsTheApplicationInAViewOfTheGivenSize()
{
    // Covers a plain option, Cyrillic text, an empty argument that must keep its place, and a
    // character that takes four bytes in UTF-8 and a surrogate pair in UTF-16.
    const std::vector<std::string> arguments = { "--flag", "Мрамор и гранит", "", "𝄞" };
    const Controller controller
        = startEngine(fakeApp("recording"), arguments, nullptr, QSize(800, 600));
    QVERIFY(controller);
    QWidget *view = viewOf(controller.get());
    QVERIFY(view);
    QVERIFY(engineOf(controller.get()));
    QCOMPARE(view->size(), QSize(800, 600));
    // Starting does not show the view; the first forced redraw does.
    QVERIFY(!view->isVisible());
    QVERIFY(view->findChild<QWidget *>(QStringLiteral("fakeRoot")));
    QCOMPARE(lapidor_engine_view_native_window(reinterpret_cast<LapidorEngineView *>(view)),
        reinterpret_cast<void *>(view->winId()));

    // The entry point got the arguments as UTF-8 bytes, in their order.
    QLibrary library(fakeApp("recording"));
    // The library is already in this process, so loading the same path again reaches the same
    // static data that the engine's call filled.
    QVERIFY(library.load());
    const auto count = reinterpret_cast<int (*)()>(library.resolve("fake_app_argument_count"));
    const auto argument
        = reinterpret_cast<const char *(*)(int)>(library.resolve("fake_app_argument"));
    QVERIFY(count && argument);
    QCOMPARE(count(), 4);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(QByteArray(argument(i)), QByteArray::fromStdString(arguments[std::size_t(i)]));

    // Messages of the host's window are left to the host.
    intptr_t result = 7;
    // The return value 0 says the message was not handled, and the 7 put in beforehand shows that
    // result was left untouched.
    QCOMPARE(lapidor_engine_offer_message(controller.get(), nullptr, 0x0005, 0, 0, &result), 0);
    QCOMPARE(result, intptr_t(7));
}

void tst_EngineEmbedding::viewIsAbsentWhenTheApplicationCannotStart_data()
{
    // An empty entryPointName is passed on as null. The message is part of a regular expression,
    // hence the escaped parentheses around the 3 below.
    QTest::addColumn<QString>("library");
    QTest::addColumn<QByteArray>("entryPointName");
    QTest::addColumn<QString>("message");

    QTest::newRow("no library") << QStringLiteral("/nonexistent/libapp.so") << QByteArray()
                                << "application library could not be loaded";
    QTest::newRow("no entry point")
        << fakeApp("no_entry") << QByteArray() << "no entry point lapidor_app_main";
    // This library does export lapidor_app_main, so the row shows that a given name replaces the
    // default and does not fall back to it.
    QTest::newRow("other entry point")
        << fakeApp("recording") << QByteArray("other_main") << "no entry point other_main";
    QTest::newRow("entry point fails")
        << fakeApp("failing_entry") << QByteArray() << "failed to initialise \\(3\\)";
}

void tst_EngineEmbedding::viewIsAbsentWhenTheApplicationCannotStart()
{
    QFETCH(QString, library);
    QFETCH(QByteArray, entryPointName);
    QFETCH(QString, message);

    // Must come before the start, which logs the message. The test also fails if the expected
    // message never arrives.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Cannot start: .*" + message));
    const Controller controller
        = startEngine(library, {}, entryPointName.isEmpty() ? nullptr : entryPointName.constData());
    // A failed start still gives a controller and shows itself by the missing view; only a null
    // project, tested last, gives no controller.
    QVERIFY(controller);
    QVERIFY(!viewOf(controller.get()));
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
    QVERIFY(!lapidor_engine_create_controller(10, 10, nullptr));
}

void tst_EngineEmbedding::nextFrameCallbackRunsOnceAfterADrawnFrame()
{
    const Controller controller = startEngine(fakeApp("recording"), {});
    QWidget *view = viewOf(controller.get());
    QVERIFY(view);
    int frames = 0;
    lapidor_engine_set_next_frame_callback(engineOf(controller.get()), countFrame, &frames);
    QCoreApplication::processEvents();
    QCOMPARE(frames, 0); // nothing is drawn until the host asks

    lapidor_engine_force_redraw(controller.get());
    QTRY_COMPARE_WITH_TIMEOUT(frames, 1, 60000);
    QVERIFY(view->isVisible());
    // Drawing more frames must not raise the count: the callback was used up by the first one and
    // has to be set again for the next.
    view->update();
    view->repaint();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(frames, 1);

    // A forced redraw of a view on screen draws a frame again.
    lapidor_engine_set_next_frame_callback(engineOf(controller.get()), countFrame, &frames);
    lapidor_engine_force_redraw(controller.get());
    QTRY_COMPARE_WITH_TIMEOUT(frames, 2, 60000);
}

void tst_EngineEmbedding::registrarsByName()
{
    const Controller controller = startEngine(fakeApp("recording"), {});
    LapidorEngine *engine = engineOf(controller.get());
    QVERIFY(engine);
    QStringList names;
    std::vector<LapidorPluginRegistrar *> registrars;
    for (const char *name : lapidorPluginNames) {
        LapidorPluginRegistrar *registrar = lapidor_engine_plugin_registrar(engine, name);
        QVERIFY2(registrar, name);
        // No two names may share a registrar.
        QVERIFY(std::find(registrars.begin(), registrars.end(), registrar) == registrars.end());
        registrars.push_back(registrar);
        names.append(QLatin1String(name));
    }
    QVERIFY(!lapidor_engine_plugin_registrar(engine, "bluetooth"));
    QVERIFY(!lapidor_engine_plugin_registrar(engine, ""));
    QVERIFY(!lapidor_engine_plugin_registrar(nullptr, "share"));

    // Asking for a registrar registers nothing yet; lapidor_plugin_register does.
    QVERIFY(lapidor::registeredPlatformServices(engine).isEmpty());
    for (LapidorPluginRegistrar *registrar : registrars)
        lapidor_plugin_register(registrar);
    // A repeated and a null registration change nothing: the list below must still hold each name
    // once, in the order of lapidorPluginNames.
    lapidor_plugin_register(registrars.front());
    lapidor_plugin_register(nullptr);
    QCOMPARE(lapidor::registeredPlatformServices(engine), names);
}

void tst_EngineEmbedding::destroyingReleasesViewAndApplication()
{
    Controller controller = startEngine(fakeApp("recording"), {});
    // A QPointer turns null when its widget is deleted, which makes the release visible after the
    // reset.
    QPointer<QWidget> view = viewOf(controller.get());
    QVERIFY(view);
    QPointer<QWidget> root = view->findChild<QWidget *>(QStringLiteral("fakeRoot"));
    QVERIFY(root);
    int frames = 0;
    lapidor_engine_set_next_frame_callback(engineOf(controller.get()), countFrame, &frames);
    lapidor_engine_force_redraw(controller.get());

    // Gone before its first frame: the callback never runs.
    controller.reset();
    QVERIFY(view.isNull());
    QVERIFY(root.isNull());
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
    // Gives a callback left in the queue the chance to run; frames is still alive to count it.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(frames, 0);
    lapidor_engine_destroy_controller(nullptr);
}

LAPIDOR_TEST_MAIN(tst_EngineEmbedding)
} // namespace tst_engine_embedding
#include "tst_engine_embedding.moc"
