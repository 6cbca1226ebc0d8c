/*
 * Drives the Telegram link screen against a fake backend and a fake URL launcher, and checks which
 * links may be opened at all. A test registers its replies first, then calls open(), which builds
 * the provider container and the screen and waits for the first status check. After that it clicks
 * buttons and reads the status, the error text and the links handed to the launcher. The last test
 * compares pixels of the connect button with the theme's colours.
 */
#include "core/platform/url_launcher_provider.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_controller.h"
#include "core/storage/secure_storage_keys.h"
#include "core/widgets/snack_bar.h"
#include "features/telegram/domain/telegram_link_policy.h"
#include "features/telegram/presentation/telegram_link_screen.h"
#include "support/fake_url_launcher.h"
#include "core/config/backend_config_provider.h"
#include "core/utils/json.h"
#include "core/storage/secure_storage_provider.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/widget_helpers.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;

namespace tst_telegram_link {

// Each test gets a new backend and launcher from init; the container and the screen appear only in
// open().
class TestTelegramLink : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_backend;
    // Shared with the provider override, so the test sees the links the screen launches and can
    // make a launch fail.
    std::shared_ptr<FakeUrlLauncher> m_launcher;
    std::unique_ptr<ProviderContainer> m_container;
    // Built on a reference to the container, so it has to be destroyed before it.
    std::unique_ptr<TelegramLinkScreen> m_screen;

    // The GET route must be registered before this call, as the screen asks for the link state on
    // opening. A failed QVERIFY in here leaves only this helper, and the calling test runs on.
    void open()
    {
        auto store = std::make_shared<FakeSecureStore>();
        store->set(storagekeys::backendAccessToken, QStringLiteral("token-1"));
        m_container = std::make_unique<ProviderContainer>(std::vector<Override> {
            backendBaseUrlProvider.overrideWithValue(m_backend->baseUrl()),
            secureStorageProvider.overrideWithValue(std::shared_ptr<SecureStore>(store)),
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
            urlLauncherProvider.overrideWithValue(std::shared_ptr<UrlLauncher>(m_launcher)),
        });
        m_screen = std::make_unique<TelegramLinkScreen>(*m_container);
        m_screen->resize(480, 800);
        m_screen->show();
        QVERIFY(waitUntil([this] { return !m_screen->isBusy(); }));
    }
    QPushButton *button(const char *name) { return requireChild<QPushButton>(m_screen.get(), name); }
    QString status() { return requireChild<QLabel>(m_screen.get(), "telegram-status")->text(); }
    // Clicks the connect button and waits for the action to end. Inside this class the name hides
    // QObject::connect.
    void connect()
    {
        QTest::mouseClick(button("telegram-connect"), Qt::LeftButton);
        QVERIFY(waitUntil([this] { return !m_screen->isBusy(); }));
    }

private Q_SLOTS:
    void init()
    {
        m_backend = std::make_unique<FakeBackend>();
        m_launcher = std::make_shared<FakeUrlLauncher>();
    }
    void cleanup()
    {
        // The reverse of the order of creation: the screen uses the container, and the container's
        // overrides point at the backend.
        m_screen.reset();
        m_container.reset();
        m_backend.reset();
    }

    // Only https on the host t.me, without another port, and the tg scheme are let through. The
    // refused rows each differ from that in one respect.
    void allowList_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("t.me deep link") << "https://t.me/lapidor_bot?start=abc" << true;
        QTest::newRow("tg resolve") << "tg://resolve?domain=lapidor_bot&start=abc" << true;
        // Host names do not depend on case, and QUrl lowercases them while parsing.
        QTest::newRow("upper-case host") << "https://T.ME/lapidor_bot" << true;
        QTest::newRow("plain http") << "http://t.me/lapidor_bot" << false;
        // The host here is t.me.evil.example, so a test for the beginning of the host would
        // wrongly accept it.
        QTest::newRow("look-alike host") << "https://t.me.evil.example/bot" << false;
        // The reverse of the row above: this host ends in t.me, so comparing the end is not enough
        // either.
        QTest::newRow("subdomain") << "https://evil.t.me/bot" << false;
        // What stands before the @ is a user name; the host is evil.example.
        QTest::newRow("user info") << "https://t.me@evil.example/bot" << false;
        QTest::newRow("odd port") << "https://t.me:8443/bot" << false;
        // Here t.me occurs only in the path, which says nothing about the host.
        QTest::newRow("other site") << "https://example.com/t.me/bot" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        // Without a scheme the whole text is a relative path, and the URL has no host.
        QTest::newRow("relative") << "t.me/bot" << false;
    }
    void allowList()
    {
        QFETCH(QString, link);
        QFETCH(bool, allowed);
        QCOMPARE(isOpenableTelegramLink(QUrl(link)), allowed);
    }

    // A failed check says nothing about the link, so the status keeps its first text instead of
    // claiming that Telegram is not connected. Connecting stays possible.
    void firstFailedCheckKeepsUnknown()
    {
        m_backend->on("GET", "/api/telegram/link", FakeReply::json(Json { { "message", "Нет доступа" } }, 403));
        open();
        QCOMPARE(status(), QStringLiteral("Проверяем…"));
        QCOMPARE(m_screen->errorText(), QStringLiteral("Нет доступа"));
        QVERIFY(button("telegram-connect")->isEnabled());
    }

    void connectOpensTheBotLink()
    {
        m_backend->on("GET", "/api/telegram/link", FakeReply::json(Json { { "connected", false } }));
        m_backend->on("POST", "/api/telegram/link-code",
            FakeReply::json(Json { { "link", "https://t.me/lapidor_bot?start=abc" } }));
        open();
        QCOMPARE(status(), QStringLiteral("Telegram не подключён"));
        connect();
        // The link must arrive with its query, since the start parameter carries the code.
        QCOMPARE(m_launcher->launched(), QList<QUrl> { QUrl("https://t.me/lapidor_bot?start=abc") });
        QVERIFY(m_screen->errorText().isEmpty());

        // When the system could not open it, the link is shown for opening by hand.
        m_launcher->setResult(false);
        connect();
        QCOMPARE(m_screen->errorText(),
            QStringLiteral("Не открылся Telegram. Откройте ссылку вручную: https://t.me/lapidor_bot?start=abc"));
    }

    // The server's answer is a success, but its link fails the allow list, so it must not reach
    // the launcher.
    void foreignLinkIsRefused()
    {
        m_backend->on("GET", "/api/telegram/link", FakeReply::json(Json { { "connected", false } }));
        m_backend->on("POST", "/api/telegram/link-code",
            FakeReply::json(Json { { "link", "https://t.me.evil.example/login" } }));
        open();
        connect();
        QVERIFY(m_launcher->launched().isEmpty());
        QVERIFY(SnackBar::current(m_screen.get()));
        QCOMPARE(SnackBar::current(m_screen.get())->text(),
            QStringLiteral("Сервер прислал ссылку не на Telegram — она не открыта"));
        // Unlike a Telegram link that failed to open, this one must not be shown for opening by
        // hand.
        QVERIFY(!m_screen->errorText().contains(QStringLiteral("evil")));
        QVERIFY(button("telegram-connect")->isEnabled());
    }

    // A missing key, an empty text and a number must all end in the same message, with nothing
    // launched.
    void missingLinkIsAnError_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("no link") << QByteArray("{}");
        QTest::newRow("empty link") << QByteArray(R"({"link":""})");
        QTest::newRow("not a text") << QByteArray(R"({"link":5})");
    }
    void missingLinkIsAnError()
    {
        QFETCH(QByteArray, answer);
        m_backend->on("GET", "/api/telegram/link", FakeReply::json(Json { { "connected", false } }));
        m_backend->on("POST", "/api/telegram/link-code", FakeReply::json(jsonParse(answer)));
        open();
        connect();
        QCOMPARE(m_screen->errorText(), QStringLiteral("Не получилось: Сервер не вернул ссылку привязки"));
        QVERIFY(m_launcher->launched().isEmpty());
    }

    void connectedOffersUnlink()
    {
        m_backend->on("GET", "/api/telegram/link", FakeReply::json(Json { { "connected", true } }));
        m_backend->on("DELETE", "/api/telegram/link", FakeReply::empty(204));
        open();
        QCOMPARE(status(), QStringLiteral("Telegram подключён"));
        QVERIFY(!button("telegram-connect")->isEnabled());
        QVERIFY(button("telegram-unlink")->isVisible());
        QTest::mouseClick(button("telegram-unlink"), Qt::LeftButton);
        // A second tap while the action runs does nothing: every button is disabled.
        QVERIFY(m_screen->isBusy());
        QVERIFY(!button("telegram-refresh")->isEnabled());
        QVERIFY(waitUntil([this] { return !m_screen->isBusy(); }));
        // The GET route would still answer true, so this false comes from the successful unlinking
        // and not from a new check.
        QCOMPARE(m_screen->connected(), std::optional<bool>(false));
        QVERIFY(!button("telegram-unlink")->isVisible());
        QVERIFY(button("telegram-connect")->isEnabled());
        // Exactly one deletion was sent for the one click.
        QCOMPARE(m_backend->requests("DELETE", "/api/telegram/link").size(), 1);
    }

    // The icon on the filled button takes the button's content colour, as its text does, in
    // either theme: no pixel of the window-text colour, some of the content colour on the left
    // where the icon sits.
    void connectButtonIconTakesTheContentColour_data()
    {
        QTest::addColumn<ThemeMode>("mode");
        QTest::newRow("light") << ThemeMode::Light;
        QTest::newRow("dark") << ThemeMode::Dark;
    }
    void connectButtonIconTakesTheContentColour()
    {
        QFETCH(ThemeMode, mode);
        // Created before open(), so the screen is built with the colours of this mode.
        ThemeController theme(mode);
        m_backend->on("GET", "/api/telegram/link", FakeReply::json(Json { { "connected", false } }));
        open();
        QPushButton *connectButton = button("telegram-connect");
        QVERIFY(connectButton->isVisible() && connectButton->isEnabled());
        const auto &c = AppTheme::current().colors;
        // Allows 40 steps per channel for the blended edges of glyphs: 100 and 140 count as near,
        // 100 and 141 do not.
        const auto near = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) <= 40 && std::abs(a.green() - b.green()) <= 40
                && std::abs(a.blue() - b.blue()) <= 40;
        };
        const QImage image = connectButton->grab().toImage();
        // Where the centred text begins, in image pixels. The image is in device pixels and the
        // font metrics are not, hence the ratio: an image 400 wide with text of 120 at ratio 2
        // gives (400 - 240) / 2 = 80.
        const int textStart = (image.width() - connectButton->fontMetrics().horizontalAdvance(
                                                   connectButton->text()) * image.devicePixelRatio())
            / 2;
        int content = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Where the window-text colour is itself near the content or the fill colour, a
                // pixel cannot show which was used, so the check is passed over.
                QVERIFY2(!near(pixel, c.onSurface) || near(c.onSurface, c.onPrimary)
                        || near(c.onSurface, c.primary),
                    qPrintable(QStringLiteral("%1 at %2,%3").arg(pixel.name()).arg(x).arg(y)));
                if (x < textStart && near(pixel, c.onPrimary))
                    ++content;
            }
        }
        // More than ten pixels are asked for, so a few stray edge pixels do not pass as an icon.
        QVERIFY(content > 10);
    }
};

LAPIDOR_TEST_MAIN(TestTelegramLink)
} // namespace tst_telegram_link
#include "tst_telegram_link.moc"
