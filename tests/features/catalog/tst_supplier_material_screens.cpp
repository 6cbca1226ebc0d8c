/*
 * Drives the supplier products screen and the supplier visual configurations screen through real
 * widgets, with small JSON packages as input. Before each test or data row, init builds a
 * temporary data directory holding valid packages, points LAPIDOR_DATA_DIR at it, and makes a
 * container with a fake clock, URL launcher and clipboard. A test may then replace or remove a
 * package, but it must do so before it creates the screen that loads it. After that it waits for
 * loading to end, clicks or types, and checks labels, fakes and snack bars. cleanup tears
 * everything down and restores the environment variable for the next init.
 */
#include "core/platform/clipboard_service_provider.h"
#include "core/platform/url_launcher_provider.h"
#include "core/state/providers.h"
#include "core/widgets/expansion_card.h"
#include "core/widgets/lazy_column.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "features/catalog/domain/supplier_visual_configuration.h"
#include "features/catalog/presentation/supplier_asset_picture.h"
#include "features/catalog/presentation/supplier_package_page.h"
#include "features/catalog/presentation/supplier_products_screen.h"
#include "features/catalog/presentation/supplier_visual_configurations_screen.h"
#include "support/fake_clipboard.h"
#include "support/fake_clock.h"
#include "support/fake_url_launcher.h"
#include "support/no_retry.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_supplier_material_screens {

namespace {

// Names the one sketch image that init copies into the temporary assets, so this picture can be
// displayed.
const std::string sketchDigest = "d7a2d1aeda1a18aea3d8f3e442c6d7684d9f6f3a5a39e60e7af10ffa86f714fe";
// No asset is written under this digest, which makes the second sketch fall back to its
// "unavailable" label.
const std::string missingDigest = std::string(64, 'c');

// Builds one product record. The article is repeated in sourceId and sourceUrl, so "20107" gives a
// URL ending in p-20107, which opensTheProductPage compares exactly. The length is a Json value so
// callers can pass 600.0 or 800 and cover both floating-point and integer numbers.
Json stone(const std::string &article, const char *model, Json length, double weight)
{
    return Json {
        { "article", article },
        { "sourceId", "vessanstone:product:" + article },
        { "sourceUrl", "https://www.vessanstone.example/catalog/product/p-" + article },
        { "checkedAt", "2025-03-14" },
        { "supplierId", "vessanstone" },
        { "manufacturerId", "vessanstone" },
        { "kind", "individual-product" },
        { "evidenceSha256", std::string(64, 'e') },
        { "model", model },
        { "shape", "прямоугольная стела" },
        { "dimensionsMm", { { "length", length }, { "width", 80.5 }, { "thicknessLabel", "80" } } },
        { "materials", { "Габбро-диабаз", "Гранит" } },
        { "weightKg", weight },
        { "visualConfigurationIds", Json::array() },
        { "priceStatus", "unknown" },
        { "availability", "unknown" },
        { "requiresPriceBeforeQuote", true },
    };
}

// The first two products are fixed because the tests look them up by article; the rest are filler
// numbered from 30002. stones(300) therefore ends with i = 299, article 30299. A count below 2
// still yields both fixed products.
Json stones(int count)
{
    Json list = Json::array({ stone("10412", "Стела прямая", 600.0, 42.0), stone("20107", "Тумба", 800, 78.5) });
    for (int i = 2; i < count; ++i)
        list.push_back(stone(std::to_string(30000 + i), "Плита", 1200, 100));
    return Json { { "schemaVersion", 1 }, { "scope", "official-individual-products" }, { "imported", false },
        { "products", list } };
}

// Holds a single variant with two media entries, one with an image on disk and one without. The
// second observation contains markup on purpose, to check that it is displayed literally.
Json sketches()
{
    return Json { { "schemaVersion", 1 }, { "imported", false },
        { "variants",
            Json::array({ {
                { "sourceId", "vessanstone:visual-configuration:" + std::string(64, 'a') },
                { "status", "reviewed-visual-configuration" },
                { "saleable", false },
                { "productIdentityConfirmed", false },
                { "labels", { { "model", "Классика" }, { "material", "Габбро-диабаз" }, { "configuration", "Стела с цветником" } } },
                { "media",
                    Json::array({ { { "sha256", sketchDigest }, { "sourcePath", "/Эскизы/a.jpg" } },
                        { { "sha256", missingDigest }, { "sourcePath", "/Эскизы/b.jpg" } } }) },
                { "observations", { "Толщина бортов не указана.", "<b>Размеры</b> приблизительные." } },
            } }) } };
}

} // namespace

// All fixture state is rebuilt for each data row, so rows can't affect one another through files,
// fakes or widgets.
class TestSupplierMaterialScreens : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_data;
    // The fakes are kept under their concrete types so tests can steer and inspect them, while the
    // container shares the same objects through their interfaces.
    std::shared_ptr<FakeClock> m_clock;
    std::shared_ptr<FakeUrlLauncher> m_launcher;
    std::shared_ptr<FakeClipboard> m_clipboard;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<QWidget> m_window;
    // The data directory in force before init changed the variable; cleanup puts it back.
    QString m_builtDataDir;

    // Opening with WriteOnly truncates, so a test can replace a package that init already wrote.
    // The assets directory must exist, which init ensures. The file is flushed and closed when the
    // function returns.
    void writeAsset(const QString &name, const QByteArray &content)
    {
        QFile file(QDir(m_data->path()).filePath(u"assets/"_s + name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    void removeAsset(const QString &name) { QFile::remove(QDir(m_data->path()).filePath(u"assets/"_s + name)); }

    // Adding the screen to the layout makes it a child of m_window, which then owns it, so callers
    // pass a bare new and never delete it. Returns the pointer with its own type for further
    // calls.
    template <class Screen> Screen *show(Screen *screen)
    {
        m_window->layout()->addWidget(screen);
        m_window->show();
        return screen;
    }

    // Loading has ended when the list is showing or the state view has left Loading, so a failed
    // load counts as well. A screen without its page yet is not loaded.
    static bool loaded(const QWidget *screen)
    {
        const auto *page = screen->findChild<SupplierPackagePage *>();
        return page && (!page->list()->isHidden() || page->stateView()->state() != StateView::State::Loading);
    }

    // The extra event pass delivers what was queued when the state changed, before tests look up
    // widgets or click them.
    void waitLoaded(const QWidget *screen)
    {
        QVERIFY(waitUntil([screen] { return loaded(screen); }));
        QCoreApplication::processEvents();
    }

    static void tap(QWidget *widget)
    {
        QTest::mouseClick(widget, Qt::LeftButton);
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    void init();
    void cleanup();

    void listsProducts();
    void buildsLongListsAsTheyScroll();
    void picksAProduct();
    void backGivesNothing_data();
    void backGivesNothing();
    void showsLoadFailures_data();
    void showsLoadFailures();
    void opensTheProductPage_data();
    void opensTheProductPage();

    void opensConfigurationsLazily();
    void copiesTheInquiry_data();
    void copiesTheInquiry();
};

// Qt Test calls this before every test function and again for each data row.
void TestSupplierMaterialScreens::init()
{
    m_data = std::make_unique<QTemporaryDir>();
    QDir(m_data->path()).mkpath(u"assets/fonts"_s);
    // Must be read before the variable is redirected below, since the font is copied from the
    // original directory.
    const QDir built(qEnvironmentVariable("LAPIDOR_DATA_DIR"));
    // The temporary directory replaces the whole data directory, so anything the screens need from
    // it besides the JSON has to be copied in.
    QFile::copy(built.filePath(u"assets/fonts/MaterialIcons-Regular.ttf"_s),
        QDir(m_data->path()).filePath(u"assets/fonts/MaterialIcons-Regular.ttf"_s));
    QFile::copy(QDir(qEnvironmentVariable("LAPIDOR_SOURCE_DIR"))
                    .filePath(u"assets/vessan-"_s + QString::fromStdString(sketchDigest) + u".webp"_s),
        QDir(m_data->path()).filePath(u"assets/vessan-"_s + QString::fromStdString(sketchDigest) + u".webp"_s));
    m_builtDataDir = built.path();
    // Redirected before the container and any screen exist, so that loads find the files written
    // here.
    qputenv("LAPIDOR_DATA_DIR", m_data->path().toUtf8());
    writeAsset(u"vessan-products.json"_s, jsonDump(stones(2)));
    writeAsset(u"vessan-visual-configurations.json"_s, jsonDump(sketches()));

    m_clock = std::make_shared<FakeClock>();
    m_launcher = std::make_shared<FakeUrlLauncher>();
    m_clipboard = std::make_shared<FakeClipboard>();
    // Each override takes the interface type, hence the explicit shared_ptr conversions.
    m_container = std::make_unique<ProviderContainer>(
        std::vector<Override> {
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_clock)),
            urlLauncherProvider.overrideWithValue(std::shared_ptr<UrlLauncher>(m_launcher)),
            clipboardServiceProvider.overrideWithValue(std::shared_ptr<ClipboardService>(m_clipboard)),
        },
        &noRetry);
    m_window = std::make_unique<QWidget>();
    // The fixed size limits how many cards fit, which buildsLongListsAsTheyScroll depends on.
    m_window->resize(800, 900);
    // Constructing the layout with the window as parent installs it there; show() relies on it
    // being present.
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
}

// The order matters. The window goes first because its screens were given a reference to the
// container. The variable is restored before the directory is deleted, otherwise the next init
// would look for the font in a directory that no longer exists.
void TestSupplierMaterialScreens::cleanup()
{
    m_window.reset();
    m_container.reset();
    qputenv("LAPIDOR_DATA_DIR", m_builtDataDir.toUtf8());
    m_data.reset();
}

void TestSupplierMaterialScreens::listsProducts()
{
    auto *screen = show(new SupplierProductsScreen(*m_container, false));
    waitLoaded(screen);
    QVERIFY(requireChild<QLabel>(screen, u"supplier-package-notice"_s)->text().startsWith(u"Отдельные изделия из официального каталога завода."_s));
    auto *card = requireChild<QWidget>(screen, u"supplier-product-10412"_s);
    // Compares all labels in order. Whole numbers lose their fraction (600.0 becomes 600), others
    // use a decimal comma (80.5 becomes 80,5), and materials are joined with a slash.
    QCOMPARE(labelTexts(card),
        QStringList({ u"Стела прямая · прямоугольная стела"_s, u"Артикул 10412"_s, u"Габбро-диабаз / Гранит"_s,
            u"Размер: 600 × 80,5 мм"_s, u"Толщина по каталогу: 80 мм"_s, u"Вес: 42 кг"_s,
            u"Цену, наличие, состав поставки и доставку уточните у производителя."_s }));
    QVERIFY(labelTexts(requireChild<QWidget>(screen, u"supplier-product-20107"_s)).contains(u"Вес: 78,5 кг"_s));
    // The screen was built with false for pick mode, so there are no pick buttons, while each of
    // the two products still has its site button.
    QVERIFY(!screen->findChild<QPushButton *>(u"supplier-product-pick"_s));
    QCOMPARE(screen->findChildren<QPushButton *>(u"supplier-product-site"_s).size(), 2);
}

void TestSupplierMaterialScreens::buildsLongListsAsTheyScroll()
{
    // Replaces the two-product package from init before the screen is created.
    writeAsset(u"vessan-products.json"_s, jsonDump(stones(300)));
    auto *screen = show(new SupplierProductsScreen(*m_container, false));
    waitLoaded(screen);
    LazyColumn *list = screen->page()->list();
    QCOMPARE(list->itemCount(), 300);
    const int first = list->builtCount();
    // Only part of the 300 cards may exist at first; the message prints the actual count on
    // failure.
    QVERIFY2(first > 0 && first < 60, qPrintable(QString::number(first)));
    // Jumping to the bottom can build more cards and so move the maximum further down, which is
    // why the position is set again each round. The limit of 100 rounds ends the loop if building
    // stalls, and the count check after it then fails.
    for (int i = 0; i < 100 && list->builtCount() < 300; ++i) {
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
    }
    QCOMPARE(list->builtCount(), 300);
    QVERIFY(screen->findChild<QWidget *>(u"supplier-product-30299"_s));
}

void TestSupplierMaterialScreens::picksAProduct()
{
    // The page is already a child of the window when this call returns, so it can be found at
    // once; the task delivers the choice later.
    auto task = pickSupplierProduct(m_window.get(), *m_container);
    m_window->show();
    auto *screen = m_window->findChild<SupplierProductsScreen *>();
    QVERIFY(screen && screen->pickMode());
    waitLoaded(screen);
    // Becomes null when the page is deleted, which lets the test watch for that without touching a
    // dangling pointer.
    const QPointer<SupplierProductsScreen> page(screen);
    int finished = 0;
    connect(screen, &SupplierProductsScreen::finished, this, [&finished] { ++finished; });
    auto *second = requireChild<QWidget>(screen, u"supplier-product-20107"_s);
    QCOMPARE(screen->findChildren<QPushButton *>(u"supplier-product-pick"_s).size(), 2);
    // Both cards have a pick button with the same object name, so the search starts from the
    // second card.
    tap(requireChild<QPushButton>(second, u"supplier-product-pick"_s));
    const std::optional<SupplierProduct> picked = runTask(std::move(task));
    QVERIFY(picked);
    QCOMPARE(picked->article, u"20107"_s);
    QCOMPARE(picked->weight, 78.5);
    // The page may outlive the task's result, so its deletion is waited for. The signal count is
    // checked only afterwards, to catch a second emission during closing.
    QVERIFY(waitUntil([&page] { return page.isNull(); }));
    QCOMPARE(finished, 1);
}

void TestSupplierMaterialScreens::backGivesNothing_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("back arrow") << false;
    QTest::newRow("Escape") << true;
}

// Leaving by either route must complete the task with an empty optional, emit finished once and
// delete the page.
void TestSupplierMaterialScreens::backGivesNothing()
{
    QFETCH(bool, escape);
    auto task = pickSupplierProduct(m_window.get(), *m_container);
    m_window->show();
    auto *screen = m_window->findChild<SupplierProductsScreen *>();
    waitLoaded(screen);
    const QPointer<SupplierProductsScreen> page(screen);
    int finished = 0;
    connect(screen, &SupplierProductsScreen::finished, this, [&finished] { ++finished; });
    if (escape) {
        // The key goes to the widget that has focus by default, showing that Escape works without
        // the user clicking anything first.
        QWidget *focused = m_window->focusWidget(); // where the opened page put it
        QVERIFY(focused && screen->isAncestorOf(focused));
        QTest::keyClick(focused, Qt::Key_Escape);
    }
    else
        tap(requireChild<QToolButton>(screen, u"page-back"_s));
    QCOMPARE(runTask(std::move(task)), std::optional<SupplierProduct>());
    QVERIFY(waitUntil([&page] { return page.isNull(); }));
    QCOMPARE(finished, 1);
}

void TestSupplierMaterialScreens::showsLoadFailures_data()
{
    QTest::addColumn<bool>("products");
    QTest::addColumn<QByteArray>("content"); // empty: no file
    QTest::newRow("products missing") << true << QByteArray();
    QTest::newRow("products not JSON") << true << QByteArray("{\"schemaVersion\":");
    QTest::newRow("products a list") << true << QByteArray("[]");
    // Only the second product gets a foreign host, yet the row expects the whole list to be
    // refused, not just that entry.
    Json wrongHost = stones(2);
    wrongHost["products"][1]["sourceUrl"] = "https://www.example.com/catalog/product/p-20107";
    QTest::newRow("products on another host") << true << jsonDump(wrongHost);
    QTest::newRow("sketches missing") << false << QByteArray();
    QTest::newRow("sketches not JSON") << false << QByteArray("nope");
    // The path keeps its leading slash but contains a parent step, and this alone must fail the
    // package.
    Json unsafe = sketches();
    unsafe["variants"][0]["media"][0]["sourcePath"] = "/../etc/passwd";
    QTest::newRow("sketch path climbing out") << false << jsonDump(unsafe);
}

void TestSupplierMaterialScreens::showsLoadFailures()
{
    QFETCH(bool, products);
    QFETCH(QByteArray, content);
    const QString asset = products ? u"vessan-products.json"_s : u"vessan-visual-configurations.json"_s;
    // init has already written a valid package, so the "missing" rows have to delete it.
    if (content.isEmpty())
        removeAsset(asset);
    else
        writeAsset(asset, content);
    // The two screens have different types, so one branch is cast to QWidget to give the
    // conditional a common type.
    QWidget *screen = products ? static_cast<QWidget *>(show(new SupplierProductsScreen(*m_container, false)))
                               : show(new SupplierVisualConfigurationsScreen(*m_container));
    waitLoaded(screen);
    auto *page = screen->findChild<SupplierPackagePage *>();
    // A failure must replace the list with a titled message, with no retry button offered for
    // these bundled files.
    QVERIFY(page->list()->isHidden());
    QCOMPARE(page->stateView()->title(),
        products ? u"Не удалось загрузить изделия"_s : u"Не удалось загрузить варианты"_s);
    QVERIFY(!page->stateView()->retryButton()->isVisible());
}

// An empty failure means the launcher just returns the result, and an empty notice means no snack
// bar is expected. The last row pairs a true result with a failure to show that the failure wins.
void TestSupplierMaterialScreens::opensTheProductPage_data()
{
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("notice");
    const QString notice = u"Не удалось открыть сайт производителя"_s;
    QTest::newRow("opened") << true << QString() << QString();
    QTest::newRow("not opened") << false << QString() << notice;
    QTest::newRow("launcher fails") << true << u"no browser"_s << notice;
}

void TestSupplierMaterialScreens::opensTheProductPage()
{
    QFETCH(bool, result);
    QFETCH(QString, failure);
    QFETCH(QString, notice);
    m_launcher->setResult(result);
    if (!failure.isEmpty())
        m_launcher->setFailure(failure);
    auto *screen = show(new SupplierProductsScreen(*m_container, false));
    waitLoaded(screen);
    tap(requireChild<QPushButton>(requireChild<QWidget>(screen, u"supplier-product-20107"_s), u"supplier-product-site"_s));
    // The launch may happen after the click returns, so wait for it before comparing URLs and the
    // snack bar.
    QVERIFY(waitUntil([this] { return !m_launcher->launched().isEmpty(); }));
    QCoreApplication::processEvents();
    QCOMPARE(m_launcher->launched(), QList<QUrl> { QUrl(u"https://www.vessanstone.example/catalog/product/p-20107"_s) });
    QCOMPARE(latestSnackText(screen), notice);
    // Advancing the fake clock by four seconds expires the snack bar without real waiting. In the
    // "opened" row there was none to begin with.
    m_clock->advance(std::chrono::seconds(4));
    QCoreApplication::processEvents();
    QCOMPARE(latestSnackText(screen), QString());
}

void TestSupplierMaterialScreens::opensConfigurationsLazily()
{
    auto *screen = show(new SupplierVisualConfigurationsScreen(*m_container));
    waitLoaded(screen);
    QVERIFY(requireChild<QLabel>(screen, u"supplier-package-notice"_s)->text().startsWith(u"Эскизы поставщика."_s));
    auto *card = requireChild<ExpansionCard>(screen, u"supplier-configuration-card"_s);
    QCOMPARE(card->title(), u"Классика: Стела с цветником"_s);
    QCOMPARE(card->subtitle(), u"Метка материала: Габбро-диабаз"_s);
    // The body, and with it the copy button and sketches, must not exist until the card is first
    // expanded.
    QVERIFY(!card->body());
    QVERIFY(!screen->findChild<QPushButton *>(u"supplier-configuration-copy"_s));

    // Expands with the keyboard here; the later toggles use the mouse, so both routes are covered.
    card->header()->setFocus();
    QTest::keyClick(card->header(), Qt::Key_Space);
    QVERIFY(card->isExpanded());
    QWidget *body = card->body();
    QVERIFY(body && body->isVisible());
    requireChild<QPushButton>(body, u"supplier-configuration-copy"_s);
    const QList<SupplierAssetPicture *> sketches = body->findChildren<SupplierAssetPicture *>(u"supplier-sketch"_s);
    QCOMPARE(sketches.size(), 2);
    // The first sketch has its file in the temporary assets and the second does not, so one shows
    // a picture and the other its fallback text.
    QVERIFY(sketches.at(0)->isPictureShown());
    QCOMPARE(sketches.at(0)->height(), 280);
    QCOMPARE(sketches.at(0)->accessibleName(), u"Классика: Стела с цветником"_s);
    QVERIFY(!sketches.at(1)->isPictureShown());
    QCOMPARE(requireChild<QLabel>(sketches.at(1), u"supplier-picture-missing"_s)->text(), u"Изображение недоступно"_s);
    const QList<QLabel *> observations = body->findChildren<QLabel *>(u"supplier-configuration-observation"_s);
    QCOMPARE(observations.size(), 2);
    QCOMPARE(observations.at(1)->text(), u"<b>Размеры</b> приблизительные."_s);
    // Plain text format keeps the tags from the package visible as characters instead of turning
    // them into bold type.
    QCOMPARE(observations.at(1)->textFormat(), Qt::PlainText);

    tap(card->header());
    QVERIFY(!card->isExpanded());
    // Collapsing hides the body rather than deleting it, so the pointer taken earlier stays valid
    // for the comparison below.
    QVERIFY(body->isHidden());
    tap(card->header());
    QCOMPARE(card->body(), body); // made once

    QTest::keyClick(card->header(), Qt::Key_Escape);
    QVERIFY(screen->isHidden());
}

void TestSupplierMaterialScreens::copiesTheInquiry_data()
{
    QTest::addColumn<bool>("failing");
    QTest::newRow("copied") << false;
    QTest::newRow("clipboard refuses") << true;
}

void TestSupplierMaterialScreens::copiesTheInquiry()
{
    QFETCH(bool, failing);
    // Known starting content lets the failing row prove that a refused copy leaves the clipboard
    // unchanged.
    m_clipboard->setText(u"before"_s);
    m_clipboard->setFailing(failing);
    auto *screen = show(new SupplierVisualConfigurationsScreen(*m_container));
    waitLoaded(screen);
    auto *card = requireChild<ExpansionCard>(screen, u"supplier-configuration-card"_s);
    tap(card->header());
    tap(requireChild<QPushButton>(card, u"supplier-configuration-copy"_s));
    if (failing) {
        QCOMPARE(m_clipboard->text(), u"before"_s);
        QCOMPARE(latestSnackText(screen), u"Не удалось скопировать запрос"_s);
    } else {
        // The expected text is produced from the same fixture by inquiryText itself, so the next
        // check separately pins the two file lines and their order.
        QCOMPARE(m_clipboard->text(), inquiryText(SupplierVisualConfiguration::parsePackage(sketches()).at(0)));
        QVERIFY(m_clipboard->text().contains(u"\nФайл: /Эскизы/a.jpg\nФайл: /Эскизы/b.jpg\n"_s));
        QCOMPARE(latestSnackText(screen), u"Запрос скопирован. Отправьте его поставщику после проверки."_s);
    }
    m_clock->advance(std::chrono::seconds(4));
    QCoreApplication::processEvents();
    QCOMPARE(latestSnackText(screen), QString());
}

// The Q_OBJECT class is defined in this source file, so its moc output is included at the end,
// after the class definition and outside the namespace.
LAPIDOR_TEST_MAIN(TestSupplierMaterialScreens)
} // namespace tst_supplier_material_screens
#include "tst_supplier_material_screens.moc"
