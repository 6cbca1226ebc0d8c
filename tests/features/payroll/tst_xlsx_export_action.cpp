// The export action of the payroll and timesheet headers on its own: the workbook is made on a
// worker thread while the UI thread turns and shows the ring, one export at a time; a page
// closed meanwhile hands nothing on; every failure shows on the page.
#include "core/async/detached.h"
#include "core/async/task_registry.h"
#include "core/platform/platform_error.h"
#include "core/platform/share_service.h"
#include "core/platform/share_service_provider.h"
#include "core/state/container.h"
#include "core/theme/theme_controller.h"
#include "core/utils/errors.h"
#include "features/payroll/presentation/xlsx_export_action.h"
#include "features/settings/data/org_requisites_providers.h"
#include "support/environment_scope.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <atomic>
#include <memory>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_xlsx_export_action {

namespace {

const QString placeholderOrg = u"____________________"_s;

// Hands the file on by reading it; fails when told to.
class ReadingShareService final : public ShareService
{
public:
    QCoro::Task<bool> shareFile(QString filePath) override
    {
        QFile file(filePath);
        if (file.open(QIODevice::ReadOnly))
            shared.append({ QFileInfo(filePath).fileName(), file.readAll() });
        if (failure)
            throw PlatformError(*failure);
        co_return true;
    }

    QList<QPair<QString, QByteArray>> shared;
    std::optional<QString> failure;
};

// A build that waits on the worker until the test lets it go, noting its thread and the name
// it was given.
struct HeldBuild
{
    QSemaphore go;
    std::atomic<QThread *> thread = nullptr;
    std::atomic<int> runs = 0;
    QString orgName; // written on the worker before it waits, read after
};

} // namespace

class TestXlsxExportAction : public QObject
{
    Q_OBJECT

    std::unique_ptr<ThemeController> m_theme;
    std::shared_ptr<ReadingShareService> m_share;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<QWidget> m_page;
    XlsxExportAction *m_action = nullptr;

    void start(XlsxBuild build, const QString &fileName = u"tabel-2024-03.xlsx"_s)
    {
        const TaskOwnerScope owner(m_container.get());
        launchDetached(
            m_action->run(*m_container, std::move(build), fileName, u"Табель не выгружен: "_s),
            u"test export"_s);
    }

    static XlsxBuild heldBuild(const std::shared_ptr<HeldBuild> &held)
    {
        return [held](const QString &orgName) {
            held->thread = QThread::currentThread();
            held->orgName = orgName;
            ++held->runs;
            held->go.acquire();
            return QByteArray("PK workbook of ") + orgName.toUtf8();
        };
    }

    static bool exportsEnded()
    {
        return waitUntil([] { return runningTasks().filter(u"test export"_s).isEmpty(); });
    }

    QWidget *busyPlace() const { return m_page->findChild<QWidget *>(u"ts-export-busy"_s); }

private Q_SLOTS:
    void initTestCase() { m_theme = std::make_unique<ThemeController>(ThemeMode::Light); }

    void init()
    {
        m_share = std::make_shared<ReadingShareService>();
        m_container = std::make_unique<ProviderContainer>(std::vector<Override> {
            shareServiceProvider.overrideWithValue(std::shared_ptr<ShareService>(m_share)),
            // No tenant: the name is the placeholder, with no request.
            orgRequisitesDatasourceProvider.overrideWithValue(
                std::make_shared<OrgRequisitesDatasource>(nullptr, QString())),
        });
        m_page = std::make_unique<QWidget>();
        m_page->resize(400, 300);
        m_action = new XlsxExportAction(m_page.get(), u"Выгрузить табель в xlsx"_s,
            u"Табель выгружается…"_s, u"ts-export"_s, m_page.get());
        m_action->setAvailable(true);
        m_page->show();
    }

    void cleanup()
    {
        QVERIFY(exportsEnded());
        m_page.reset();
        m_container.reset();
    }

    // While the workbook is made the UI thread goes on: a timer of it fires, the ring stands
    // in for the button, and another export starts nothing. Then the file is handed on and the
    // button comes back.
    void buildsOnAWorkerWhileTheRingShows()
    {
        QToolButton *button = m_action->button();
        QVERIFY(!busyPlace()->isVisibleTo(m_page.get()));
        auto held = std::make_shared<HeldBuild>();
        start(heldBuild(held));
        QVERIFY(waitUntil([&] { return held->runs.load() == 1; }));
        QVERIFY(held->thread.load() != QThread::currentThread());
        bool turned = false;
        QTimer::singleShot(0, m_page.get(), [&] { turned = true; });
        QVERIFY(waitUntil([&] { return turned; }));
        QVERIFY(m_action->isBusy());
        QVERIFY(busyPlace()->isVisibleTo(m_page.get()));
        QCOMPARE(busyPlace()->toolTip(), u"Табель выгружается…"_s);
        QVERIFY(!button->isVisibleTo(m_page.get()) && !button->isEnabled());
        start(heldBuild(held));
        QVERIFY(m_share->shared.isEmpty());

        held->go.release();
        QVERIFY(waitUntil([&] { return m_share->shared.size() == 1; }));
        QVERIFY(exportsEnded());
        QCOMPARE(held->runs.load(), 1);
        QCOMPARE(held->orgName, placeholderOrg);
        QCOMPARE(m_share->shared.constFirst().first, u"tabel-2024-03.xlsx"_s);
        QCOMPARE(m_share->shared.constFirst().second, "PK workbook of " + placeholderOrg.toUtf8());
        QVERIFY(button->isVisibleTo(m_page.get()) && button->isEnabled());
        QVERIFY(!busyPlace()->isVisibleTo(m_page.get()));
        QVERIFY(latestSnackText(m_page.get()).isEmpty());

        // Nothing to export: the button stays off once the export is over.
        m_action->setAvailable(false);
        QVERIFY(!button->isEnabled());
    }

    // The page goes while the workbook is made: the export ends there, handing nothing on.
    void aClosedPageHandsNothingOn()
    {
        auto held = std::make_shared<HeldBuild>();
        start(heldBuild(held));
        QVERIFY(waitUntil([&] { return held->runs.load() == 1; }));
        m_page.reset();
        held->go.release();
        QVERIFY(exportsEnded());
        QVERIFY(m_share->shared.isEmpty());
    }

    void failuresShowOnThePage_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("text");
        // A StateError's text is written for the user; others get the general one.
        QTest::newRow("build") << u"build"_s << u"Табель не выгружен: месяц не тот"_s;
        QTest::newRow("write") << u"write"_s
                               << u"Табель не выгружен: Что-то пошло не так. Повторите попытку."_s;
        QTest::newRow("share") << u"share"_s
                               << u"Табель не выгружен: Что-то пошло не так. Повторите попытку."_s;
    }

    void failuresShowOnThePage()
    {
        QFETCH(QString, failing);
        QFETCH(QString, text);
        // No temporary folder can be made under a file.
        QTemporaryFile notAFolder;
        QVERIFY(notAFolder.open());
        std::optional<EnvironmentScope> tmp;
        if (failing == u"write")
            tmp.emplace("TMPDIR", QFile::encodeName(notAFolder.fileName()));
        if (failing == u"share")
            m_share->failure = u"нет программы"_s;
        start([failing](const QString &) -> QByteArray {
            if (failing == u"build")
                throw StateError(u"месяц не тот"_s);
            return QByteArray("PK");
        });
        QVERIFY(snackShows(m_page.get(), text));
        QVERIFY(exportsEnded());
        QVERIFY(m_action->button()->isEnabled());
        QCOMPARE(m_share->shared.size(), failing == u"share" ? 1 : 0);
    }
};

LAPIDOR_TEST_MAIN(TestXlsxExportAction)

} // namespace tst_xlsx_export_action

#include "tst_xlsx_export_action.moc"
