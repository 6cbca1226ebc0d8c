/*
 * Scripts a fake backend's replies for /api/integrations and drives the real settings screen with
 * mouse and keyboard, checking the status texts, the editor and the PUT bodies it sends. Each test
 * registers its routes first, then calls open(), which shows the screen, and loaded(), which waits
 * for the rows. openEditor() then clicks a row and hands back the field of the dialog that
 * appears. The session and the screen are rebuilt for each test, while the log buffer is a global
 * that the one test using it must clear itself.
 */
#include "core/storage/secure_storage_keys.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/snack_bar.h"
#include "features/settings/presentation/integrations_screen.h"
#include "support/sign_in_session.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;

namespace tst_integrations_screen {

namespace {

// The log check searches for the "very-secret" part, so a line that leaks only the middle of the
// value is still caught.
const QString secret = QStringLiteral("123456:very-secret-bot-token");
// Global because a Qt message handler is a plain function and cannot capture the test object.
QStringList g_logged;

// While installed it takes the place of the previous handler, so messages are collected here and
// not passed on.
void recordMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_logged << message;
}

// Builds the server's list with the sources of two keys chosen by the caller. EXPRESSPAY_TOKEN
// comes without a source, and the plain string "stray" stands where an object is expected, so each
// test using this report also checks that such an entry does not break the load.
Json report(const char *token, const char *base)
{
    return Json { { "items",
        Json::array({ Json { { "name", "TELEGRAM_BOT_TOKEN" }, { "source", token } },
            Json { { "name", "EXPRESSPAY_BASE_URL" }, { "source", base } },
            Json { { "name", "EXPRESSPAY_TOKEN" } }, Json("stray") }) } };
}

} // namespace

class TestIntegrationsScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<SignInSession> m_session;
    // Works on the session's container, so it has to go before m_session does; the declaration
    // order gives the same result on destruction.
    std::unique_ptr<IntegrationsScreen> m_screen;

    void open()
    {
        m_session->start(QStringLiteral("/home"));
        QVERIFY(m_session->settle());
        // Stored before the screen is built, so the token is already there when the screen starts
        // loading.
        m_session->store->set(storagekeys::backendAccessToken, QStringLiteral("token-1"));
        m_screen = std::make_unique<IntegrationsScreen>(*m_session->container);
        m_screen->resize(480, 900);
        m_screen->show();
    }
    // Uses the bot token's row as the sign that loading has ended. The row also appears when the
    // report has no usable list, so it says nothing about whether the key is set.
    bool loaded()
    {
        return waitUntil([this] {
            return m_screen->findChild<QPushButton *>("integ-row-TELEGRAM_BOT_TOKEN") != nullptr;
        });
    }
    // The row and the field differ only in prefix: for EXPRESSPAY_TOKEN the click goes to
    // "integ-row-EXPRESSPAY_TOKEN" and the result is "integ-EXPRESSPAY_TOKEN" inside the dialog.
    // Returns null if the click opened no editor.
    QLineEdit *openEditor(const QString &key)
    {
        QTest::mouseClick(requireChild<QPushButton>(m_screen.get(), "integ-row-" + key),
            Qt::LeftButton);
        if (!m_screen->editor())
            return nullptr;
        return requireChild<QLineEdit>(m_screen->editor(), "integ-" + key);
    }

private Q_SLOTS:
    void init() { m_session = std::make_unique<SignInSession>(); }
    // Runs from the user inward: the screen first, since it refers to the container, then the
    // session's shutdown, then the session.
    void cleanup()
    {
        m_screen.reset();
        m_session->stop();
        m_session.reset();
    }

    // The reports use "db" for the bot token and "env" for the address, which must read
    // differently. A key listed without a source and a key absent from the list must both read as
    // not set.
    void statusesFollowTheReport_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("status");
        QTest::newRow("stored") << "TELEGRAM_BOT_TOKEN" << "задано";
        QTest::newRow("server") << "EXPRESSPAY_BASE_URL" << "задано на сервере";
        QTest::newRow("no source") << "EXPRESSPAY_TOKEN" << "не задано";
        QTest::newRow("not reported") << "TELEGRAM_WEBHOOK_SECRET" << "не задано";
    }
    void statusesFollowTheReport()
    {
        QFETCH(QString, key);
        QFETCH(QString, status);
        m_session->backend.on("GET", "/api/integrations", FakeReply::json(report("db", "env")));
        open();
        QVERIFY(loaded());
        QCOMPARE(m_screen->statusOf(key), status);
    }

    // Here "items" is the number 5. The screen must still draw its rows, all treated as
    // unreported, and not fail the load.
    void reportWithoutListShowsNothingSet()
    {
        m_session->backend.on("GET", "/api/integrations", FakeReply::json(Json { { "items", 5 } }));
        open();
        QVERIFY(loaded());
        QCOMPARE(m_screen->statusOf("TELEGRAM_BOT_TOKEN"), QStringLiteral("не задано"));
    }

    void failedLoadOffersRetry()
    {
        // The first load takes the 500 and the click on retry takes the report, so reaching
        // loaded() proves that the button sent a second request.
        m_session->backend.onSequence("GET", "/api/integrations",
            { FakeReply::empty(500), FakeReply::json(report("db", "env")) });
        open();
        QPushButton *retry = nullptr;
        QVERIFY(waitUntil([&] {
            retry = m_screen->findChild<QPushButton *>("integrations-retry");
            return retry && retry->isVisible();
        }));
        QTest::mouseClick(retry, Qt::LeftButton);
        QVERIFY(loaded());
        QCOMPARE(m_screen->statusOf("TELEGRAM_BOT_TOKEN"), QStringLiteral("задано"));
    }

    // Tokens, the webhook secret and the secret word are hidden while typing; the bot's name and
    // the service address stay readable.
    void secretKeysAreMasked_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("masked");
        QTest::newRow("bot token") << "TELEGRAM_BOT_TOKEN" << true;
        QTest::newRow("bot name") << "TELEGRAM_BOT_USERNAME" << false;
        QTest::newRow("webhook secret") << "TELEGRAM_WEBHOOK_SECRET" << true;
        QTest::newRow("erip token") << "EXPRESSPAY_TOKEN" << true;
        QTest::newRow("erip word") << "EXPRESSPAY_SECRET_WORD" << true;
        QTest::newRow("erip address") << "EXPRESSPAY_BASE_URL" << false;
    }
    void secretKeysAreMasked()
    {
        QFETCH(QString, key);
        QFETCH(bool, masked);
        m_session->backend.on("GET", "/api/integrations", FakeReply::json(report("db", "env")));
        open();
        QVERIFY(loaded());
        QLineEdit *field = openEditor(key);
        QVERIFY(field);
        // The stored value is never read back into the field.
        QVERIFY(field->text().isEmpty());
        QCOMPARE(field->echoMode() == QLineEdit::Password, masked);
        QTest::keyClicks(field, "abc");
        // displayText() gives what is painted: "abc" in a plain field, mask characters in a
        // password field.
        QCOMPARE(field->displayText() == QStringLiteral("abc"), !masked);
    }

    // The typed secret goes to the server trimmed and appears in no log line.
    void savingSendsTheValueAndNeverLogsIt()
    {
        // GET keeps answering "none", so the later change to "задано" cannot come from a reload
        // and has to follow from the PUT.
        m_session->backend.on("GET", "/api/integrations", FakeReply::json(report("none", "env")));
        m_session->backend.on("PUT", "/api/integrations/TELEGRAM_BOT_TOKEN",
            FakeReply::json(report("db", "env")));
        open();
        QVERIFY(loaded());
        // Cleared and hooked before the editor opens, so typing, sending and the handling of the
        // reply all fall inside the recorded stretch.
        g_logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
        QTest::keyClicks(openEditor("TELEGRAM_BOT_TOKEN"), "  " + secret + " ");
        QTest::mouseClick(requireChild<QPushButton>(m_screen->editor(), "integ-save"), Qt::LeftButton);
        const bool saved = waitUntil([this] { return m_screen->statusOf("TELEGRAM_BOT_TOKEN") == "задано"; });
        // Restored before the first check, because a failing QVERIFY leaves the function at once
        // and would keep recordMessage installed for later tests.
        qInstallMessageHandler(previous);
        QVERIFY(saved);
        const auto puts = m_session->backend.requests("PUT", "/api/integrations/TELEGRAM_BOT_TOKEN");
        QCOMPARE(puts.size(), 1);
        QCOMPARE(puts[0].json(), (Json { { "value", secret.toStdString() } }));
        QCOMPARE(SnackBar::current(m_screen.get())->text(), QStringLiteral("Сохранено"));
        for (const QString &line : std::as_const(g_logged))
            QVERIFY2(!line.contains(QStringLiteral("very-secret")), qPrintable(line));
    }

    void emptyFieldClearsAndCancelSendsNothing()
    {
        m_session->backend.on("GET", "/api/integrations", FakeReply::json(report("db", "env")));
        m_session->backend.on("PUT", "/api/integrations/EXPRESSPAY_TOKEN",
            FakeReply::json(report("db", "env")));
        open();
        QVERIFY(loaded());
        openEditor("EXPRESSPAY_TOKEN");
        QTest::mouseClick(requireChild<QPushButton>(m_screen->editor(), "integ-cancel"), Qt::LeftButton);
        // Gives a wrongly sent request time to arrive before its absence is checked.
        QTest::qWait(50);
        QVERIFY(m_session->backend.requests("PUT", "/api/integrations/EXPRESSPAY_TOKEN").isEmpty());

        // Three spaces are trimmed to nothing, and the empty value is still sent: that is how a
        // key is cleared.
        QTest::keyClicks(openEditor("EXPRESSPAY_TOKEN"), "   ");
        QTest::mouseClick(requireChild<QPushButton>(m_screen->editor(), "integ-save"), Qt::LeftButton);
        QVERIFY(m_session->backend.waitForRequests(2));
        QVERIFY(waitUntil([this] {
            return m_session->backend.requests("PUT", "/api/integrations/EXPRESSPAY_TOKEN").size() == 1;
        }));
        QCOMPARE(m_session->backend.requests("PUT", "/api/integrations/EXPRESSPAY_TOKEN")[0].json(),
            (Json { { "value", "" } }));
    }

    // The editor is a dialog inside the window: it opens with focus in its field, Enter saves,
    // and it is gone afterwards.
    void editorOpensInTheWindowFocusedAndEnterSaves()
    {
        m_session->backend.on("GET", "/api/integrations", FakeReply::json(report("none", "env")));
        m_session->backend.on("PUT", "/api/integrations/TELEGRAM_BOT_USERNAME",
            FakeReply::json(report("db", "env")));
        open();
        QVERIFY(loaded());
        // Qt reports a focus widget only for the active window, so the focus check below needs the
        // screen active first.
        QApplication::setActiveWindow(m_screen.get());
        QVERIFY(QTest::qWaitForWindowActive(m_screen.get()));
        QLineEdit *field = openEditor("TELEGRAM_BOT_USERNAME");
        QVERIFY(field);
        QVERIFY(!m_screen->editor()->isWindow());
        QCOMPARE(m_screen->editor()->window(), m_screen->window());
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QTest::keyClicks(field, "bot");
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(waitUntil([this] {
            return m_session->backend.requests("PUT", "/api/integrations/TELEGRAM_BOT_USERNAME").size() == 1;
        }));
        QCOMPARE(m_session->backend.requests("PUT", "/api/integrations/TELEGRAM_BOT_USERNAME")[0].json(),
            (Json { { "value", "bot" } }));
        // editor() turns null once the dialog has closed, which may happen some time after the
        // request was seen.
        QVERIFY(waitUntil([this] { return !m_screen->editor(); }));
    }

    // After a 403 the user gets a message with a fixed beginning, and the row keeps its old
    // status, as the typed value was not accepted.
    void refusedSaveIsReported()
    {
        m_session->backend.on("GET", "/api/integrations", FakeReply::json(report("db", "env")));
        m_session->backend.on("PUT", "/api/integrations/TELEGRAM_BOT_USERNAME",
            FakeReply::json(Json { { "message", "Недостаточно прав" } }, 403));
        open();
        QVERIFY(loaded());
        QTest::keyClicks(openEditor("TELEGRAM_BOT_USERNAME"), "bot");
        QTest::mouseClick(requireChild<QPushButton>(m_screen->editor(), "integ-save"), Qt::LeftButton);
        QVERIFY(waitUntil([this] { return SnackBar::current(m_screen.get()) != nullptr; }));
        QVERIFY(SnackBar::current(m_screen.get())->text().startsWith(QStringLiteral("Не сохранилось: ")));
        QCOMPARE(m_screen->statusOf("TELEGRAM_BOT_USERNAME"), QStringLiteral("не задано"));
    }
};

LAPIDOR_TEST_MAIN(TestIntegrationsScreen)
} // namespace tst_integrations_screen
#include "tst_integrations_screen.moc"
