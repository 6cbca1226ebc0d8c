/*
 * Runs the order QR dialog, the QR image maker and the scanner screen against a fake camera,
 * orders repository and clock, and feeds their codes through outside tools as well as the
 * program's own reader. For a scanner test, init() makes the fakes, start() puts them into a
 * provider container with a router and a window, openScanner() pushes the scan route and holdUp()
 * shows a picture to the camera. What the scanner decides is then read from the router's location,
 * the repository's list of lookups and the snack bar. Lookups and notices wait on the fake clock,
 * so they move on only when a test calls settle().
 */
#include "core/auth/auth_providers.h"
#include "core/platform/barcode_source_provider.h"
#include "core/providers/locale_provider.h"
#include "core/router/app_router.h"
#include "core/router/app_screens.h"
#include "core/router/router_view.h"
#include "core/router/screen_registry.h"
#include "core/utils/qr_code.h"
#include "core/widgets/page_header.h"
#include "core/widgets/snack_bar.h"
#include "desktop_barcode_source.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/presentation/order_qr_dialog.h"
#include "features/orders/presentation/qr_scanner_screen.h"
#include "support/fake_barcode_source.h"
#include "support/fake_clock.h"
#include "support/fake_orders_repository.h"
#include "support/fixed_auth.h"
#include "support/widget_helpers.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tst_order_qr {

namespace {

// Orders answer a second after they are asked for, so a test sees the lookup under way.
class SlowOrdersRepository : public FakeOrdersRepository
{
public:
    // The clock must be the one the test advances; with another, a lookup would stay pending for
    // good.
    explicit SlowOrdersRepository(std::shared_ptr<FakeClock> clock)
        : m_clock(std::move(clock))
    {
    }

    // The id is taken by value because the coroutine suspends before it uses it, and a reference
    // to the caller's string could be gone by then.
    QCoro::Task<Order> getOrder(QString id) override
    {
        // The base class is asked only after the delay, so an order counts as read one fake second
        // after the scan, not at the scan itself.
        co_await m_clock->delay(1s);
        co_return co_await FakeOrdersRepository::getOrder(std::move(id));
    }

private:
    std::shared_ptr<FakeClock> m_clock;
};

// The order number is the same whatever the id, so tests tell orders apart by id alone.
Order storedOrder(const QString &id)
{
    Order order;
    order.id = id;
    order.orderNumber = u"ORD-2026-0141"_s;
    order.status = OrderStatus::newOrder;
    order.currency = u"BYN"_s;
    return order;
}

// What the zxing reader tool finds in an image file: the exact bytes of the first code and
// its error correction level.
struct ReaderResult
{
    QByteArray bytes;
    QString level;
};

// Runs the reader as a separate process and picks two labelled lines out of its output. A tool
// that can't be started or takes over 30 seconds gives an empty result, which then fails the
// caller's comparison of bytes and level.
ReaderResult readWithZxingTool(const QString &path)
{
    QProcess reader;
    reader.start(u"ZXingReader"_s, { path });
    if (!reader.waitForFinished(30000))
        return {};
    ReaderResult result;
    for (const QString &line : QString::fromUtf8(reader.readAllStandardOutput()).split(u'\n')) {
        // Six characters are the length of the label. "Bytes: 6C 61" becomes "6C61" and then the
        // two bytes "la", so the comparison works on raw bytes and not on text the tool has
        // interpreted.
        if (line.startsWith(u"Bytes:"_s))
            result.bytes = QByteArray::fromHex(line.mid(6).trimmed().remove(u' ').toLatin1());
        else if (line.startsWith(u"EC Level:"_s))
            result.level = line.mid(9).trimmed();
    }
    return result;
}

} // namespace

// One object serves all test functions and data rows. The temporary directory and the picture
// counter last for the whole run, while init() and cleanup() renew or drop the rest around every
// row.
class TestOrderQr : public QObject
{
    Q_OBJECT

    QTemporaryDir m_files;
    // Shared by the providers and the slow repository, so one advance moves notices and lookups
    // together.
    std::shared_ptr<FakeClock> m_clock;
    std::shared_ptr<SlowOrdersRepository> m_orders;
    // The test keeps its own handle on the source the scanner gets from the container, to show it
    // pictures, make it fail and count its stops.
    std::shared_ptr<FakeBarcodeSource> m_source;
    std::unique_ptr<ProviderContainer> m_container;
    std::shared_ptr<AppRouter> m_router;
    std::unique_ptr<RouterView> m_view;
    // Numbers the picture files. It isn't reset between tests, because their directory isn't
    // either, so no picture overwrites an earlier one.
    int m_pictures = 0;

    // Builds the container, the router at /orders and the visible window, in that order, as each
    // is made from the one before. The fakes must already exist, so it can't run before init().
    // Russian is the default, which is why the scan tests expect Russian notices.
    void start(const QLocale &locale = QLocale(QLocale::Russian))
    {
        m_container = std::make_unique<ProviderContainer>(std::vector<Override> {
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_clock)),
            authProvider.overrideWith([] { return std::make_shared<FixedAuth>(signedInAs(u"MANAGER"_s)); }),
            ordersRepositoryProvider.overrideWithValue(std::shared_ptr<OrdersRepository>(m_orders)),
            barcodeSourceProvider.overrideWithValue(std::shared_ptr<BarcodeSource>(m_source)),
            localeProvider.overrideWith([locale] { return std::make_shared<LocaleNotifier>(locale); }),
        });
        auto registry = std::make_shared<ScreenRegistry>();
        registerAppScreens(*registry);
        // The pages around the scanner are not under test: bare ones stand in for them.
        for (const QString &name : { u"orders"_s, u"order-detail"_s }) {
            // The name is captured by copy: the loop variable refers into a temporary list that is
            // gone by the time a page is built.
            registry->registerScreen(name, [name](const PageContext &) {
                auto *page = new QWidget;
                page->setObjectName(name);
                return page;
            });
        }
        m_router = std::make_shared<AppRouter>(*m_container, registry, u"/orders"_s);
        m_view = std::make_unique<RouterView>(m_router);
        m_view->resize(800, 700);
        m_view->show();
        QCoreApplication::processEvents();
    }

    // Pushes the scanner on top of the orders page. The result is null if some other page is
    // showing, so a test that needs a clear failure checks it first.
    QrScannerScreen *openScanner()
    {
        m_router->push(u"/scan"_s);
        QCoreApplication::processEvents();
        return qobject_cast<QrScannerScreen *>(m_view->currentPage());
    }

    // A PNG of the text's QR code, made by the qrencode tool.
    QString qrPicture(const QString &text)
    {
        // The counter goes up before use, giving code-1.png, code-2.png and so on, even when the
        // same text is shown twice.
        const QString path = m_files.filePath(u"code-%1.png"_s.arg(++m_pictures));
        QProcess encoder;
        // Error correction level L, six pixels to a module. The picture comes from an encoder
        // other than the program's own, so a mistake shared by its maker and its reader can't hide
        // here.
        encoder.start(u"qrencode"_s, { u"-l"_s, u"L"_s, u"-s"_s, u"6"_s, u"-o"_s, path, text });
        if (!encoder.waitForFinished(30000) || encoder.exitCode() != 0)
            qFatal("qrencode failed");
        return path;
    }

    // Holds the code of text up to the camera; the picture must read back as that text.
    void holdUp(const QString &text)
    {
        // Checking what the camera read keeps a badly decoded picture from passing as a scanner
        // that rejected the text. QCOMPARE leaves only this helper on a mismatch: the test is
        // marked failed, but the caller runs on.
        const QStringList read = m_source->showPictureFile(qrPicture(text));
        QCOMPARE(read, QStringList { text });
    }

    // Time moves first and events are delivered afterwards, so what the expired timers queued has
    // been handled when this returns.
    void settle(std::chrono::milliseconds span)
    {
        m_clock->advance(span);
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        // The signal spy stores the error as a QVariant, which needs the type registered.
        qRegisterMetaType<BarcodeSourceError>();
    }

    void init()
    {
        // The clock comes first because the repository is built on it.
        m_clock = std::make_shared<FakeClock>();
        m_orders = std::make_shared<SlowOrdersRepository>(m_clock);
        m_source = std::make_shared<FakeBarcodeSource>();
    }

    void cleanup()
    {
        // Goes from user to used: the view holds the router, the router was built on a reference
        // to the container, and the container was given the fakes. Tests that never called start()
        // have null pointers here, and resetting those does nothing.
        m_view.reset();
        m_router.reset();
        m_container.reset();
        m_source.reset();
        m_orders.reset();
    }

    // The ids cover the permitted characters and the greatest length: 64 is the longest id the
    // scanner accepts in scanOutcomes, where 65 is refused.
    void dialogShowsTheOrderLink_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("letters, digits, _ and -") << u"ord_1-A"_s;
        QTest::newRow("uuid") << u"7c1e2f4a-9b7d-4c55-8a61-0f3e2d9b1c77"_s;
        QTest::newRow("64 letters") << QString(64, u'z');
    }

    void dialogShowsTheOrderLink()
    {
        QFETCH(QString, id);
        QWidget window;
        window.resize(800, 600);
        window.show();
        // QPointer turns null when the dialog is destroyed, which lets the last check prove that
        // closing also deletes it.
        QPointer<OrderQrDialog> dialog = openOrderQrDialog(&window, id, u"ORD-2026-0141"_s);
        QCoreApplication::processEvents();
        QCOMPARE(dialog->title(), u"QR-код заказа ORD-2026-0141"_s);
        QCOMPARE(requireChild<QLabel>(dialog, u"order-qr-caption"_s)->text(),
            u"Сканируйте для быстрого доступа к заказу"_s);
        QCOMPARE(requireChild<QWidget>(dialog, u"order-qr-code"_s)->size(), QSize(232, 232));

        // The row's name becomes part of the file name with its spaces replaced, so "64 letters"
        // gives dialog-64_letters.png.
        const QString path = m_files.filePath(u"dialog-%1.png"_s.arg(QTest::currentDataTag()).replace(u' ', u'_'));
        // The whole dialog is grabbed, so the reader has to find the code among the title, the
        // caption and the button, as a phone would.
        QVERIFY(dialog->grab().save(path));
        const ReaderResult read = readWithZxingTool(path);
        // The bytes must be the link and nothing else. For the 64-letter id that is 16 bytes of
        // prefix and 64 of id, 80 in all.
        QCOMPARE(read.bytes, (u"lapidor://order/"_s + id).toUtf8());
        QCOMPARE(read.level, u"L"_s);

        QTest::mouseClick(requireChild<QPushButton>(dialog, u"order-qr-close"_s), Qt::LeftButton);
        // processEvents() doesn't carry out deferred deletions, so they are sent explicitly before
        // the pointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!dialog);
    }

    // 157 is a prime number, so no whole module size above one pixel can fill it exactly and some
    // margin must be left over. The Cyrillic row checks that text outside ASCII survives the round
    // trip.
    void qrImageReadsBackAtAnySize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("size");
        QTest::newRow("dialog size") << u"lapidor://order/ord_1"_s << 200;
        QTest::newRow("odd size, margin left over") << u"lapidor://order/ord_1"_s << 157;
        QTest::newRow("cyrillic payment text") << u"Оплата заказа №12/2025"_s << 300;
    }

    void qrImageReadsBackAtAnySize()
    {
        QFETCH(QString, text);
        QFETCH(int, size);
        const QImage image = makeQrCodeImage(text, size);
        QCOMPARE(image.size(), QSize(size, size));
        // The corner pixel belongs to the light margin around the code, which readers need to find
        // its edges.
        QCOMPARE(image.pixelColor(0, 0), QColor(Qt::white));
        QCOMPARE(readQrCodeTexts(image), QStringList { text });
    }

    // A QR code holds at most 2953 bytes, at the lowest correction level, so 3000 letters can't
    // fit. Both that and a size of zero give a null image, which callers can test for.
    void qrImageOfTooLongTextIsNull()
    {
        QVERIFY(makeQrCodeImage(QString(3000, u'x'), 200).isNull());
        QVERIFY(makeQrCodeImage(u"x"_s, 0).isNull());
    }

    void scanOutcomes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("opened"); // the order whose page opens, or empty
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QStringList>("lookedUp");
        // The two notices part the failures: this one is for text in which no order id is found,
        // the next for an id that is found but has a forbidden form.
        const QString unreadable = u"Не удалось распознать QR"_s;
        const QString invalid = u"Некорректный QR-код"_s;
        QTest::newRow("order link") << u"lapidor://order/ord_1-A"_s << u"ord_1-A"_s << QString()
                                    << QStringList { u"ord_1-A"_s };
        QTest::newRow("64 letters") << u"lapidor://order/"_s + QString(64, u'q') << QString(64, u'q')
                                    << QString() << QStringList { QString(64, u'q') };
        // In a web link the id is the segment after "orders", here ord77. The segments before it,
        // the "/edit" after it and the query don't count.
        QTest::newRow("web link, segments around") << u"https://crm.example.by/app/t1/orders/ord77/edit?tab=2"_s
                                                   << u"ord77"_s << QString() << QStringList { u"ord77"_s };
        QTest::newRow("prefix alone") << u"lapidor://order/"_s << QString() << unreadable << QStringList();
        QTest::newRow("foreign text") << u"Гранит, 120×60"_s << QString() << unreadable << QStringList();
        QTest::newRow("web link ends at orders") << u"https://crm.example.by/orders/"_s << QString()
                                                 << unreadable << QStringList();
        QTest::newRow("web link, empty id segment") << u"https://crm.example.by/orders//ord77"_s
                                                    << QString() << unreadable << QStringList();
        // Unlike in a web link, everything after the prefix is the id, so "ord77/items" is taken
        // whole and refused for its slash.
        QTest::newRow("slash in id") << u"lapidor://order/ord77/items"_s << QString() << invalid
                                     << QStringList();
        QTest::newRow("65 letters") << u"lapidor://order/"_s + QString(65, u'q') << QString() << invalid
                                    << QStringList();
        // The escaped slash doesn't split the path, so an id is found in this segment, but it is
        // refused and never looked up.
        QTest::newRow("encoded slash in web id") << u"https://crm.example.by/orders/a%2Fb"_s << QString()
                                                 << invalid << QStringList();
        // The line break isn't trimmed away: it makes the id invalid, although ord77 itself is a
        // stored order.
        QTest::newRow("line break after id") << u"lapidor://order/ord77\n"_s << QString() << invalid
                                             << QStringList();
        // A well-formed id is looked up even though it isn't stored, so this is the one row that
        // has both a lookup and a notice.
        QTest::newRow("unknown order") << u"lapidor://order/other-tenant-1"_s << QString()
                                       << u"Заказ не найден или недоступен"_s
                                       << QStringList { u"other-tenant-1"_s };
    }

    // Each row scans one code. Success ends with the order's page in the scanner's place; failure
    // must leave a scanner that shows its notice for two seconds and then accepts another code.
    void scanOutcomes()
    {
        QFETCH(QString, text);
        QFETCH(QString, opened);
        QFETCH(QString, notice);
        QFETCH(QStringList, lookedUp);
        // Stores the ids the good rows open, and ord-next for the second scan after a failed one.
        for (const QString &id : { u"ord_1-A"_s, QString(64, u'q'), u"ord77"_s, u"ord-next"_s })
            m_orders->stored.insert(id, storedOrder(id));
        start();
        QPointer<QrScannerScreen> scanner = openScanner();
        QVERIFY(scanner);
        QVERIFY(m_source->isActive());

        holdUp(text);
        // Checked before any time passes: a text refused for its form must be done with at once,
        // while a lookup is still waiting for its second.
        QCOMPARE(scanner->isOpening(), !lookedUp.isEmpty());
        QCOMPARE(requireChild<QWidget>(scanner, u"qr-scanner-opening"_s)->isVisible(), !lookedUp.isEmpty());
        if (!lookedUp.isEmpty())
            settle(1s); // the lookup's answer
        QCOMPARE(m_orders->readOrders, lookedUp);

        if (!opened.isEmpty()) {
            QCOMPARE(m_router->location(), u"/orders/"_s + opened);
            QCOMPARE(m_router->stack().size(), 1); // the scanner was replaced, not covered
            // The replaced screen is deleted later, so the deletion is forced before checking that
            // it is gone and that it stopped the camera exactly once.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!scanner);
            QCOMPARE(m_source->stops, 1);
            QVERIFY(!m_source->isActive());
            return;
        }
        QCOMPARE(m_router->location(), u"/scan"_s);
        QVERIFY(!scanner->isOpening());
        QVERIFY(!requireChild<QWidget>(scanner, u"qr-scanner-opening"_s)->isVisible());
        QCOMPARE(latestSnackText(scanner), notice);
        // The notice must still be there at 1999 ms and be gone at 2000 ms. For the unknown order
        // this counts from the lookup's answer, not from the scan.
        settle(1999ms);
        QCOMPARE(latestSnackText(scanner), notice);
        settle(1ms);
        QCOMPARE(latestSnackText(scanner), QString());

        // Scanning goes on: the next code opens its order.
        holdUp(u"lapidor://order/ord-next"_s);
        settle(1s);
        QCOMPARE(m_router->location(), u"/orders/ord-next"_s);
    }

    // The first code is shown at 0 ms and two more at 500 ms, while its lookup is pending. At 1000
    // ms only the first has been looked up and opened, and the foreign text has raised no notice.
    void detectionsWhileHandlingAreIgnored()
    {
        m_orders->stored.insert(u"first"_s, storedOrder(u"first"_s));
        m_orders->stored.insert(u"second"_s, storedOrder(u"second"_s));
        start();
        QPointer<QrScannerScreen> scanner = openScanner();
        holdUp(u"lapidor://order/first"_s);
        QVERIFY(scanner->isHandling());
        settle(500ms);
        holdUp(u"lapidor://order/second"_s);
        holdUp(u"not a link"_s);
        QCOMPARE(latestSnackText(scanner), QString());
        settle(500ms);
        QCOMPARE(m_orders->readOrders, QStringList { u"first"_s });
        QCOMPARE(m_router->location(), u"/orders/first"_s);
    }

    void batchesWithoutTextKeepScanning()
    {
        m_orders->stored.insert(u"ord77"_s, storedOrder(u"ord77"_s));
        start();
        QPointer<QrScannerScreen> scanner = openScanner();
        // Neither an empty batch nor one whose text is a null string may start handling or raise a
        // notice, since either would get in the way of the real code that follows.
        m_source->detect({});
        m_source->detect({ QString() });
        QVERIFY(!scanner->isHandling());
        QCOMPARE(latestSnackText(scanner), QString());
        // Only the first code of a batch counts.
        m_source->detect({ u"lapidor://order/ord77"_s, u"lapidor://order/other"_s });
        settle(1s);
        QCOMPARE(m_orders->readOrders, QStringList { u"ord77"_s });
        QCOMPARE(m_router->location(), u"/orders/ord77"_s);
    }

    // The onStart column tells a camera that fails as the scanner opens from one that fails after
    // it has started. The message and the icon depend on the error, the wording on the language.
    void cameraErrors_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<BarcodeSourceError>("error");
        QTest::addColumn<bool>("onStart");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("back");
        QTest::addColumn<QString>("title");
        const QLocale ru(QLocale::Russian);
        QTest::newRow("permission denied") << ru << BarcodeSourceError::PermissionDenied << true
            << u"Нет доступа к камере. Разрешите доступ в настройках устройства."_s
            << u"no_photography"_s << u"Назад"_s << u"Сканировать QR"_s;
        QTest::newRow("no camera") << ru << BarcodeSourceError::NotSupported << true
            << u"Сканирование QR не поддерживается на этом устройстве."_s << u"videocam_off"_s
            << u"Назад"_s << u"Сканировать QR"_s;
        QTest::newRow("camera broke while scanning") << ru << BarcodeSourceError::FailedToStart << false
            << u"Не удалось запустить камеру. Попробуйте ещё раз."_s << u"videocam_off"_s
            << u"Назад"_s << u"Сканировать QR"_s;
        QTest::newRow("dutch") << QLocale(QLocale::Dutch) << BarcodeSourceError::PermissionDenied << true
            << u"Geen toegang tot de camera. Sta toegang toe in de apparaatinstellingen."_s
            << u"no_photography"_s << u"Terug"_s << u"QR scannen"_s;
        QTest::newRow("english") << QLocale(QLocale::English) << BarcodeSourceError::FailedToStart << true
            << u"Could not start the camera. Please try again."_s << u"videocam_off"_s << u"Back"_s
            << u"Scan QR"_s;
    }

    void cameraErrors()
    {
        QFETCH(QLocale, locale);
        QFETCH(BarcodeSourceError, error);
        QFETCH(bool, onStart);
        QFETCH(QString, message);
        QFETCH(QString, icon);
        QFETCH(QString, back);
        QFETCH(QString, title);
        // Has to be set before the scanner opens, because opening it starts the camera.
        if (onStart)
            m_source->failOnStart = error;
        start(locale);
        QPointer<QrScannerScreen> scanner = openScanner();
        QCOMPARE(requireChild<PageHeader>(scanner, QString())->title(), title);
        if (!onStart) {
            // The error view doesn't exist until something fails, so finding it below proves that
            // this failure brought it up.
            QVERIFY(!scanner->findChild<QWidget *>(u"qr-scanner-error"_s));
            m_source->fail(error);
            QCoreApplication::processEvents();
        }
        auto *view = requireChild<QWidget>(scanner, u"qr-scanner-error"_s);
        QVERIFY(view->isVisible());
        QVERIFY(!requireChild<QWidget>(scanner, u"qr-scanner-camera"_s)->isVisible());
        QCOMPARE(requireChild<QLabel>(view, u"qr-scanner-error-message"_s)->text(), message);
        auto *glyph = requireChild<QLabel>(view, u"qr-scanner-error-icon"_s);
        // The property holds the icon's name; the pixmap check adds that something was really
        // drawn for it.
        QCOMPARE(glyph->property("icon").toString(), icon);
        QVERIFY(!glyph->pixmap().isNull());

        auto *backButton = requireChild<QPushButton>(view, u"qr-scanner-error-back"_s);
        QCOMPARE(backButton->text(), back);
        // The button must leave the scanner for the page beneath it and let the screen be
        // destroyed, not just hide the error.
        QTest::mouseClick(backButton, Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(m_router->location(), u"/orders"_s);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!scanner);
    }

    void hintInEachLanguage_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("hint");
        QTest::newRow("ru") << QLocale(QLocale::Russian) << u"Наведите камеру на QR-код заказа"_s;
        QTest::newRow("nl") << QLocale(QLocale::Dutch) << u"Richt de camera op de QR-code van de order"_s;
        QTest::newRow("en") << QLocale(QLocale::English) << u"Point the camera at the order QR code"_s;
    }

    // With no failure set, the camera view shows its viewfinder and no error view has been made.
    void hintInEachLanguage()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, hint);
        start(locale);
        QrScannerScreen *scanner = openScanner();
        QCOMPARE(scanner->hintText(), hint);
        QVERIFY(!scanner->findChild<QWidget *>(u"qr-scanner-error"_s));
        QVERIFY(requireChild<QWidget>(scanner, u"qr-scanner-viewfinder"_s)->isVisible());
    }

    // Uses the real desktop source in place of the fake, so it can only run where no camera is
    // attached.
    void desktopCameraAbsentIsNotSupported()
    {
        if (DesktopBarcodeSource::hasCamera())
            QSKIP("this machine has a camera");
        DesktopBarcodeSource source;
        // The spy is attached before start() because the failure is expected during that call: the
        // count is checked right after it, with no events processed in between.
        QSignalSpy failures(&source, &BarcodeSource::failed);
        source.start();
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.first().first().value<BarcodeSourceError>(), BarcodeSourceError::NotSupported);
        QVERIFY(source.error() == BarcodeSourceError::NotSupported);
        QVERIFY(!source.isActive());
    }
};

LAPIDOR_TEST_MAIN(TestOrderQr)
} // namespace tst_order_qr
#include "tst_order_qr.moc"
