// The drawing's export: the checks before it, the organisation's name from the session and the
// requisites on the loopback backend, the print job, the busy guard and the failures' words.
#include "core/async/clock.h"
#include "core/auth/auth_providers.h"
#include "core/config/backend_config_provider.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/platform/print_service_provider.h"
#include "core/state/container.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "core/theme/theme_controller.h"
#include "core/widgets/snack_bar.h"
#include "features/catalog/domain/catalog_item.h"
#include "features/configurator/domain/configurator_state.h"
#include "features/configurator/presentation/catalog_configurator_screen.h"
#include "features/configurator/presentation/configurator_model.h"
#include "features/configurator/presentation/drawing_export.h"
#include "support/app_screen_fixture.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_print_service.h"
#include "support/fake_secure_store.h"
#include "support/fixed_auth.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <functional>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tst_drawing_export {

namespace {

// Replies are registered and requests counted under this one constant, so the two cannot drift
// apart.
const QString requisitesPath = u"/api/settings/orgRequisites"_s;

// Enough of a catalogue item for the design to pass the export's check for a stela model; the
// tests of that refusal reset the model again.
CatalogItem drawingStela()
{
    CatalogItem item;
    item.id = u"m1"_s;
    item.code = u"ПВ-1"_s;
    item.group = u"monuments-single"_s;
    item.name = u"Классика"_s;
    item.uom = u"pcs"_s;
    item.basePrice = 1500;
    return item;
}

// The picture is taken by value so that the coroutine's frame owns it, whatever becomes of the
// lambda that passed it in. With nothing to wait for, the task is finished as soon as it is made.
QCoro::Task<std::optional<QByteArray>> givenShot(std::optional<QByteArray> shot)
{
    co_return shot;
}

QCoro::Task<std::optional<QByteArray>> failingShot()
{
    // The co_return below is not reached, but it makes this a coroutine: the exception is kept in
    // the task and thrown where the task is awaited, not at the call.
    throw std::runtime_error("3D view disposed");
    co_return std::nullopt;
}

// A still picture that comes after a second of the fake clock.
QCoro::Task<std::optional<QByteArray>> lateShot(std::shared_ptr<FakeClock> clock)
{
    // The frame holds its own share of the clock, and the task resumes once the test has advanced
    // it by 1000 ms.
    co_await clock->delay(1000ms);
    co_return std::nullopt;
}

// Works in two steps: the source yields a screenshot function, and calling that yields the task.
// Both lambdas hold a copy of the picture, so the result can outlive the argument. std::nullopt
// means a capture that gives no picture, which differs from having no screenshot function.
DrawingPreviewSource previewGiving(std::optional<QByteArray> shot)
{
    return [shot] { return DrawingScreenshot([shot] { return givenShot(shot); }); };
}

// Writes the PDF to a temporary file and reads its first page back through the external program
// pdftotext, which has to be on the PATH. If it cannot be started the text is empty, and the
// callers' contains() checks fail.
QString pdfFirstPageText(const QByteArray &pdf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"d.pdf"_s);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        qFatal("cannot write the PDF");
    // Closing flushes the buffered bytes, so the other process reads a complete file.
    file.close();
    QProcess process;
    process.start(u"pdftotext"_s, { u"-enc"_s, u"UTF-8"_s, u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, path, u"-"_s });
    process.waitForFinished(60000);
    // simplified() turns line breaks and runs of spaces into single spaces, so a phrase is found
    // even where the page wraps it.
    return QString::fromUtf8(process.readAllStandardOutput()).simplified();
}

QByteArray garbagePicture()
{
    // The length counts 1 byte for \x89 and 14 for the characters after it. The data begins like a
    // PNG signature and then turns into text, so it cannot be decoded.
    return QByteArray("\x89PNG not really", 15);
}

} // namespace

// Tests that export build their container through makeContainer from the fakes prepared by init.
// The last two tests bring up the whole application through AppScreenFixture instead and leave the
// container here unused.
class TestDrawingExport : public QObject
{
    Q_OBJECT

    std::unique_ptr<ThemeController> m_theme;
    std::unique_ptr<FakeBackend> m_server;
    std::shared_ptr<FakeClock> m_clock;
    std::shared_ptr<FakePrintService> m_print;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<QWidget> m_host;
    // Turns null by itself when the model is destroyed.
    QPointer<ConfiguratorModel> m_model;
    // Lives as long as the test object, so the containers of one run are given the same database
    // path.
    QTemporaryDir m_databaseDir;

    // Needs the clock and the print service made by init. The base URL decides between the
    // loopback server and no server, and the session stays fixed for the container's life.
    void makeContainer(AuthState session, const QString &baseUrl)
    {
        const QString databasePath = m_databaseDir.filePath(u"lapidor.db"_s);
        // The database factory below captures this copy and so holds its own share of the clock,
        // not a pointer to the fixture.
        const std::shared_ptr<Clock> clock = m_clock;
        auto secrets = std::make_shared<FakeSecureStore>();
        // The same token that init tells the server to require.
        secrets->set(storagekeys::backendAccessToken, u"A1"_s);
        m_container = std::make_unique<ProviderContainer>(std::vector<Override> {
            backendBaseUrlProvider.overrideWithValue(baseUrl),
            secureStorageProvider.overrideWithValue(std::shared_ptr<SecureStore>(secrets)),
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_clock)),
            authProvider.overrideWith([session] { return std::make_shared<FixedAuth>(session); }),
            isOnlineProvider.overrideWithValue(true),
            printServiceProvider.overrideWithValue(std::shared_ptr<PrintService>(m_print)),
            appDatabaseProvider.overrideWith([databasePath, clock](Ref &) {
                return std::make_shared<AppDatabase>(createDatabaseConnection(databasePath), clock);
            }),
        });
        m_host = std::make_unique<QWidget>();
        m_host->resize(900, 700);
        m_model = new ConfiguratorModel(*m_container, m_host.get());
        // A stela from the start, so a test meets the refusal for a missing model only after
        // resetting it.
        m_model->update([](ConfiguratorState &s) { s.model = drawingStela(); });
        m_host->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
    }

    void serveCompany(const std::string &companyName)
    {
        // The name sits one level down, inside the value object.
        m_server->on(u"GET"_s, requisitesPath,
            FakeReply::json(Json { { "value", { { "companyName", companyName } } } }));
    }

    // Runs the export to its end before returning, so callers can check jobs, notices and the busy
    // flag directly afterwards.
    void exportWith(DrawingPreviewSource preview)
    {
        runTask(exportDrawing(m_host.get(), *m_container, m_model, std::move(preview)), 30000);
    }

    // With no bar the result is an empty string, which is what a test compares with when it
    // expects no notice.
    QString notice() const
    {
        const SnackBar *bar = SnackBar::current(m_host->window());
        return bar ? bar->text() : QString();
    }

private Q_SLOTS:
    void initTestCase() { m_theme = std::make_unique<ThemeController>(ThemeMode::Light); }

    void init()
    {
        m_server = std::make_unique<FakeBackend>();
        m_server->requireBearerToken(u"A1"_s);
        // The draft number expected below, 4821, is the last four digits of this instant in
        // milliseconds.
        m_clock = std::make_shared<FakeClock>(DateTime::fromMillisecondsSinceEpoch(1'767'000'004'821));
        m_print = std::make_shared<FakePrintService>();
    }

    void cleanup()
    {
        // The host goes first, as the model made for it uses the container; the container goes
        // before the server its requests reach.
        m_host.reset();
        m_container.reset();
        m_server.reset();
    }

    void orgNameFallbacks_data()
    {
        QTest::addColumn<std::optional<QString>>("company");
        QTest::addColumn<std::optional<QString>>("slug");
        QTest::addColumn<QString>("name");
        const std::optional<QString> none;
        QTest::newRow("company trimmed") << std::optional(u"  ООО «Гранит»  "_s) << std::optional(u"g"_s)
                                         << u"ООО «Гранит»"_s;
        // The slug is checked for being blank but not trimmed: its leading space stays, unlike the
        // spaces around a company's name.
        QTest::newRow("blank company, slug as it is")
            << std::optional(u"   "_s) << std::optional(u" granit-m"_s) << u" granit-m"_s;
        QTest::newRow("no requisites, slug") << none << std::optional(u"granit-m"_s) << u"granit-m"_s;
        // A slug of spaces counts as missing, so the fixed fallback name is used.
        QTest::newRow("blank slug") << none << std::optional(u"  "_s) << u"lapidor"_s;
        QTest::newRow("nothing") << none << none << u"lapidor"_s;
    }
    // Tries the rule on its own, without container or server; headerNamesTheOrganisation checks it
    // again through a whole export.
    void orgNameFallbacks()
    {
        QFETCH(std::optional<QString>, company);
        QFETCH(std::optional<QString>, slug);
        QFETCH(QString, name);
        QCOMPARE(drawingOrgName(company, slug), name);
    }

    // The header names the organisation as the requisites and the session give it; a draft
    // gets its number from the clock, in the document and in the job's name.
    void headerNamesTheOrganisation_data()
    {
        QTest::addColumn<int>("status"); // of the requisites; 0: no server at all
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QString>("name");
        QTest::newRow("company") << 200 << u" ООО «Гранит-Мастер» "_s << u"granit-m"_s << u"ООО «Гранит-Мастер»"_s;
        QTest::newRow("blank company, no slug") << 200 << u"   "_s << QString() << u"lapidor"_s;
        // A refusal, or no network in the next row, is no failure of the export: the name falls
        // back to the slug and the drawing is still printed.
        QTest::newRow("refused, slug") << 403 << QString() << u"granit-m"_s << u"granit-m"_s;
        QTest::newRow("no network, slug") << 0 << QString() << u"granit-m"_s << u"granit-m"_s;
    }
    void headerNamesTheOrganisation()
    {
        QFETCH(int, status);
        QFETCH(QString, company);
        QFETCH(QString, slug);
        QFETCH(QString, name);
        AuthState session = signedInAs(u"MANAGER"_s);
        // An empty slug in the table leaves the session as signedInAs made it.
        if (!slug.isEmpty())
            session.tenantSlug = slug;
        // Status 0 registers no reply; the container is then pointed at an address where no server
        // answers.
        if (status == 200)
            serveCompany(company.toStdString());
        else if (status > 0)
            m_server->on(u"GET"_s, requisitesPath, FakeReply::json(Json { { "message", "нет" } }, status));
        makeContainer(session, status == 0 ? unreachableBaseUrl() : m_server->baseUrl());

        exportWith(previewGiving(std::nullopt));
        // Neither the absent picture nor the failed requisites may raise a notice.
        QCOMPARE(notice(), QString());
        QCOMPARE(m_print->jobs().size(), 1);
        const FakePrintService::Job job = m_print->jobs().first();
        QCOMPARE(job.name, u"Чертёж памятника черновик 4821.pdf"_s);
        const QString page = pdfFirstPageText(job.pdf);
        QVERIFY2(page.contains(u"№ черновик 4821"_s), qPrintable(page));
        QVERIFY2(page.contains(name), qPrintable(page));
        QVERIFY(!m_model->state().output.drawingBusy);
        // One request, after the 403 as well: the export does not ask again. Without a server
        // there is nothing to count.
        if (status != 0)
            QCOMPARE(m_server->requests(u"GET"_s, requisitesPath).size(), 1);
    }

    // After a hand-over the order's number names the drawing; its "/" is no folder in the job.
    void orderNumberNamesTheJob()
    {
        serveCompany("Гранит");
        makeContainer(signedInAs(u"MANAGER"_s), m_server->baseUrl());
        // Takes the place of the draft number from the clock.
        m_model->update([](ConfiguratorState &s) { s.output.lastOrderNumber = u"12/2025"_s; });
        exportWith(previewGiving(std::nullopt));
        QCOMPARE(m_print->jobs().size(), 1);
        QCOMPARE(m_print->jobs().first().name, u"Чертёж памятника 12_2025.pdf"_s);
        // The document keeps the slash; the underscore is for the job's name.
        QVERIFY(pdfFirstPageText(m_print->jobs().first().pdf).contains(u"№ 12/2025"_s));
    }

    void pressWhileBusyStartsNothing()
    {
        serveCompany("Гранит");
        makeContainer(signedInAs(u"MANAGER"_s), m_server->baseUrl());
        auto clock = m_clock;
        const DrawingPreviewSource late = [clock] { return DrawingScreenshot([clock] { return lateShot(clock); }); };
        // The task starts running at once and returns at its first real wait, so the busy flag can
        // be checked before anything is awaited.
        QCoro::Task<void> first = exportDrawing(m_host.get(), *m_container, m_model, late);
        QVERIFY(m_model->state().output.drawingBusy);
        // The second press ends at once, asking for no picture.
        bool asked = false;
        // asked is captured by reference, which holds because runTask finishes this export before
        // the variable goes out of scope.
        runTask(exportDrawing(m_host.get(), *m_container, m_model, [&asked] {
            asked = true;
            return DrawingScreenshot([] { return givenShot(std::nullopt); });
        }));
        QVERIFY(!asked);
        // Lets the late picture arrive; the fake clock waits for the test to move it, so the first
        // export could not finish otherwise.
        m_clock->advance(1000ms);
        runTask(std::move(first), 30000);
        QCOMPARE(m_print->jobs().size(), 1);
        QVERIFY(!m_model->state().output.drawingBusy);
    }

    // Checks before the export: the design's own refusal, then a screen without a 3D preview.
    void refusalsBeforeTheExport()
    {
        makeContainer(signedInAs(u"MANAGER"_s), m_server->baseUrl());
        // An empty source here, and below a source that yields an empty screenshot function: both
        // mean there is no 3D preview and get the same words.
        exportWith({});
        QCOMPARE(notice(), u"Модель ещё не готова"_s);
        exportWith([] { return DrawingScreenshot(); });
        QCOMPARE(notice(), u"Модель ещё не готова"_s);

        // Each notice has its whole time: the next refusal shows once this one has gone.
        m_model->update([](ConfiguratorState &s) { s.model.reset(); });
        // The source is usable this time, so the refusal comes from the design.
        exportWith(previewGiving(std::nullopt));
        m_clock->advance(std::chrono::seconds(4));
        QVERIFY(waitUntil([this] { return notice() == u"Заполните обязательные поля: выберите модель стелы"_s; }));
        QVERIFY(m_print->jobs().isEmpty());
        QVERIFY(!m_model->state().output.drawingBusy);
        // The refusals come before the requisites are asked for, so the server has seen no
        // request.
        QCOMPARE(m_server->requestCount(), 0);
    }

    // A failure anywhere in the export is told in Russian; the busy flag goes.
    void failuresAreTold_data()
    {
        // Selects a branch in failuresAreTold; noprinter is the row that takes the final else.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("text");
        QTest::newRow("picture fails") << u"capture"_s << u"не удалось получить снимок 3D-модели"_s;
        QTest::newRow("picture unreadable") << u"garbage"_s << u"снимок модели или логотип не читается"_s;
        QTest::newRow("printing fails") << u"print"_s << u"не удалось открыть печать"_s;
        QTest::newRow("cannot print") << u"noprinter"_s << u"печать на этом компьютере недоступна"_s;
    }
    void failuresAreTold()
    {
        QFETCH(QString, how);
        QFETCH(QString, text);
        serveCompany("Гранит");
        makeContainer(signedInAs(u"MANAGER"_s), m_server->baseUrl());
        // A working export by default; the chosen branch then breaks one part of it.
        DrawingPreviewSource preview = previewGiving(std::nullopt);
        if (how == u"capture"_s)
            preview = [] { return DrawingScreenshot([] { return failingShot(); }); };
        else if (how == u"garbage"_s)
            preview = previewGiving(garbagePicture());
        else if (how == u"print"_s)
            m_print->setFailure(u"The document to print cannot be read"_s);
        else
            m_print->setCanPrint(false);
        exportWith(preview);
        // Compared whole, so the English texts of the thrown exception and of the print failure
        // must not reach the notice.
        QCOMPARE(notice(), u"Не удалось сформировать PDF: "_s + text);
        QVERIFY(!m_model->state().output.drawingBusy);
    }

    // The screen's app-bar button: there while the monument is on, a ring while busy, and a
    // press without a 3D preview says the model is not ready.
    void screenButton()
    {
        AppScreenFixture app;
        app.init();
        // An empty catalogue, registered before the start so that it is there when the screen
        // asks.
        app.backend->on(u"GET"_s, u"/api/catalog/items"_s,
            FakeReply::json(Json { { "items", Json::array() }, { "total", 0 }, { "page", 1 }, { "pages", 1 } }));
        app.start(u"/configurator"_s, {});
        CatalogConfiguratorScreen *screen = nullptr;
        // The screen may take some rounds of events to appear, so it is looked up until found; the
        // lambda stores the pointer.
        QVERIFY(waitUntil([&] { return (screen = app.view->findChild<CatalogConfiguratorScreen *>()) != nullptr; }));
        auto *button = requireChild<QToolButton>(screen, u"configurator-drawing"_s);
        auto *ring = requireChild<QWidget>(screen, u"configurator-drawing-busy"_s);
        QCOMPARE(button->toolTip(), u"Чертёж / эскиз (PDF)"_s);
        QVERIFY(button->isVisible());
        QVERIFY(!ring->isVisible());

        // No events are processed between update() and the checks, so the button and the ring have
        // to follow the state synchronously.
        screen->model()->update([](ConfiguratorState &s) { s.output.drawingBusy = true; });
        QVERIFY(!button->isEnabled());
        QVERIFY(ring->isVisible());
        QCOMPARE(ring->size(), QSize(18, 18));
        screen->model()->update([](ConfiguratorState &s) { s.output.drawingBusy = false; });
        QVERIFY(button->isEnabled());

        // With a stela chosen the design passes its own check, and what is left to refuse is the
        // missing 3D preview.
        screen->model()->update([](ConfiguratorState &s) { s.model = drawingStela(); });
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return SnackBar::current(screen->window()) != nullptr; }));
        QCOMPARE(SnackBar::current(screen->window())->text(), u"Модель ещё не готова"_s);

        screen->model()->update([](ConfiguratorState &s) { s.sections.monumentOn = false; });
        QVERIFY(!button->isVisible());
        app.stop();
    }

    // The refusal of a design without a stela model stays its whole 4 s, on top, whatever the
    // screen does meanwhile: its parts rebuilt by a change, a later notice, a page laid over it.
    void refusalStaysItsWholeTime()
    {
        AppScreenFixture app;
        app.init();
        app.backend->on(u"GET"_s, u"/api/catalog/items"_s,
            FakeReply::json(Json { { "items", Json::array() }, { "total", 0 }, { "page", 1 }, { "pages", 1 } }));
        app.start(u"/configurator"_s, {});
        CatalogConfiguratorScreen *screen = nullptr;
        QVERIFY(waitUntil([&] { return (screen = app.view->findChild<CatalogConfiguratorScreen *>()) != nullptr; }));
        screen->model()->update([](ConfiguratorState &s) { s.model.reset(); });
        QTest::mouseClick(requireChild<QToolButton>(screen, u"configurator-drawing"_s), Qt::LeftButton);
        const QString refusal = u"Заполните обязательные поля: выберите модель стелы"_s;
        QVERIFY(waitUntil([&] { return latestSnackText(screen) == refusal; }));
        // Keeps hold of this very bar: the pointer turns null when the bar is deleted, which tells
        // it from a later one at the end.
        const QPointer<SnackBar> bar = SnackBar::current(screen);
        QWidget *window = screen->window();

        app.clock->advance(std::chrono::milliseconds(500));
        screen->model()->update([](ConfiguratorState &s) { s.sections.fenceOn = !s.sections.fenceOn; });
        SnackBar::show(screen->window(), u"Модель ещё не готова"_s, *app.clock);
        // A plain child over the whole window, made after the bar and so stacked above it until
        // the bar is raised again.
        auto *over = new QWidget(window);
        over->setAutoFillBackground(true);
        over->setGeometry(window->rect());
        over->show();
        // childAt gives the topmost widget at the bar's centre. isAncestorOf is false for the bar
        // itself, so a child of the bar must be found there, which proves that the bar is above
        // the page.
        QTRY_VERIFY(bar && bar->isVisible() && bar->isAncestorOf(window->childAt(bar->geometry().center())));
        // 500 + 3499 = 3999 ms, one short of the full 4 s.
        app.clock->advance(std::chrono::milliseconds(3499));
        // Gives a removal that came too early the chance to take effect before the check.
        QCoreApplication::processEvents();
        QVERIFY(bar && bar->isVisible());
        QCOMPARE(shownSnackText(screen), refusal);
        // Then the later notice has its turn.
        app.clock->advance(std::chrono::milliseconds(1));
        // With 4000 ms complete the waiting notice shows, and the first bar has been deleted, not
        // just hidden.
        QVERIFY(waitUntil([&] { return shownSnackText(screen) == u"Модель ещё не готова"_s; }));
        QVERIFY(!bar);
        // over is a child of the window, so it has to go while the window still exists, or it
        // would be deleted twice.
        delete over;
        app.stop();
    }
};

LAPIDOR_TEST_MAIN(TestDrawingExport)
} // namespace tst_drawing_export
#include "tst_drawing_export.moc"
