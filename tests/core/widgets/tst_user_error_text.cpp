/*
 * Checks how a failure becomes the Russian text a user sees and the technical line kept in the
 * log. The checks wrap errors in a std::exception_ptr, put a collecting handler in place of Qt's
 * message handler, call userErrorText or failureNotice, and restore the old handler before any
 * check can end the function. Shown text and collected log are judged apart, since a detail may
 * belong in one and not in the other. The list `logged` lives for the whole run, so a check that
 * reads it has to empty it first.
 */
#include "core/auth/backend_auth_exception.h"
#include "core/network/backend_api_exception.h"
#include "core/network/network_exception.h"
#include "core/platform/secure_store.h"
#include "core/utils/errors.h"
#include "core/widgets/user_error_text.h"
#include "support/qtest_json.h"

#include <QtTest>

#include <functional>

using namespace lapidor;

namespace tst_user_error_text {

namespace {

// Shared by the whole file because a Qt message handler is a plain function and has no object to
// keep its messages in.
QStringList logged;

void captureLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    logged.append(message);
}

// Deduces the type from its argument, so the pointer holds exactly that class and a handler that
// catches by type can still tell the kinds apart. It also takes values that are not exceptions,
// such as 42.
template <class E> std::exception_ptr failure(E error)
{
    return std::make_exception_ptr(std::move(error));
}

} // namespace

class TestUserErrorText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void turnsFailuresIntoRussianText()
    {
        // Planted in several bodies below; finding it in the log afterwards means that the
        // server's raw answer leaked there.
        const QString secret = QStringLiteral("eyJhbGciOi.secret-token");
        struct Case
        {
            const char *name;
            std::exception_ptr error;
            QString shown;
        };
        // The pairs matter more than the single rows: a server message is shown for 409 but not
        // for 500, and a 403 with an empty JSON object falls back to the text of its status. The
        // last three rows share one general text, down to a null pointer.
        const QList<Case> cases {
            { "rejection with the server's message",
                failure(BackendApiException(409, QStringLiteral(R"({"message":"Заказ уже закрыт"})"))),
                QStringLiteral("Заказ уже закрыт") },
            { "rejection without a message", failure(BackendApiException(403, QStringLiteral("{}"))),
                QStringLiteral("Нет прав для этого действия.") },
            { "bad request with a non-JSON body",
                failure(BackendApiException(400, QStringLiteral("<html>") + secret)),
                QStringLiteral("Сервер не принял данные.") },
            { "server failure with a body",
                failure(BackendApiException(500,
                    QStringLiteral(R"({"message":"NullPointerException at Foo","token":"%1"})").arg(secret))),
                QStringLiteral("Сервер временно не может выполнить запрос. Повторите попытку позже.") },
            { "bad gateway", failure(BackendApiException(502, QString())),
                QStringLiteral("Сервер временно не может выполнить запрос. Повторите попытку позже.") },
            { "session gone", failure(BackendApiException(401, secret)),
                QStringLiteral("Сеанс завершён. Войдите снова.") },
            { "too many requests", failure(BackendApiException(429, QString())),
                QStringLiteral("Сервер перегружен. Повторите попытку через минуту.") },
            { "no connection",
                failure(NetworkException(NetworkException::Kind::Socket, QStringLiteral("Connection refused"))),
                QStringLiteral("Нет связи с сервером. Проверьте подключение к интернету и повторите.") },
            { "time-out",
                failure(NetworkException(NetworkException::Kind::Timeout, QStringLiteral("Operation timed out"))),
                QStringLiteral("Сервер не ответил вовремя. Повторите попытку позже.") },
            { "client closed",
                failure(NetworkException(NetworkException::Kind::Client, QStringLiteral("Operation canceled"))),
                QStringLiteral("Запрос не удалось отправить. Повторите попытку.") },
            { "sign-in server failure", failure(BackendAuthException(503, QStringLiteral("upstream down"))),
                QStringLiteral("Сервер временно не может выполнить запрос. Повторите попытку позже.") },
            { "sign-in refusal", failure(BackendAuthException(403, QStringLiteral("forbidden: ") + secret)),
                QStringLiteral("Нет прав для этого действия.") },
            { "state error keeps its text", failure(StateError(QStringLiteral("Сначала выберите организацию"))),
                QStringLiteral("Сначала выберите организацию") },
            { "secure store unavailable", failure(SecureStoreUnavailable(QStringLiteral("No D-Bus"))),
                QStringLiteral("Защищённое хранилище системы недоступно: данные входа нельзя сохранить.") },
            { "unknown exception", failure(std::runtime_error("std::bad_alloc at 0x1234")),
                QStringLiteral("Что-то пошло не так. Повторите попытку.") },
            { "not an exception", failure(42), QStringLiteral("Что-то пошло не так. Повторите попытку.") },
            { "no failure at all", std::exception_ptr(), QStringLiteral("Что-то пошло не так. Повторите попытку.") },
        };
        for (const Case &c : cases) {
            // Emptied for each case, so a leak is blamed on the case that caused it and not on a
            // later one.
            logged.clear();
            const QtMessageHandler previous = qInstallMessageHandler(captureLog);
            const QString shown = userErrorText(c.error);
            // Restored before the checks, because a failing QVERIFY2 returns at once and would
            // leave the collector installed for the rest of the run.
            qInstallMessageHandler(previous);
            QVERIFY2(shown == c.shown, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.name), shown)));
            const QString log = logged.join(u'\n');
            // The log may name the failure but not quote the body: the token, the Java exception's
            // name and the HTML start must all be absent.
            QVERIFY2(!log.contains(secret) && !log.contains(u"NullPointerException") && !log.contains(u"<html>"),
                qPrintable(QStringLiteral("%1 logged %2").arg(QLatin1String(c.name), log)));
        }
    }

    // A failed action names why when that is known; otherwise its own fallback stands.
    void noticeNamesTheReason_data()
    {
        // The failure itself travels through the data table, so one check body serves every kind
        // of error.
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("shown");
        const QString what = QStringLiteral("Не удалось удалить установку");
        const QString retry = QStringLiteral("Не удалось удалить установку. Попробуйте ещё раз.");
        QTest::newRow("refused, no message")
            << failure(BackendApiException(403, QString())) << retry
            << what + QStringLiteral(": Нет прав для этого действия.");
        QTest::newRow("refused with the server's words")
            << failure(BackendApiException(403, QStringLiteral(R"({"message":"Только владелец"})")))
            << retry << what + QStringLiteral(": Только владелец");
        QTest::newRow("out of reach")
            << failure(NetworkException(NetworkException::Kind::Socket, QString())) << retry
            << what
                + QStringLiteral(
                    ": Нет связи с сервером. Проверьте подключение к интернету и повторите.");
        QTest::newRow("unknown kind keeps the fallback")
            << failure(std::runtime_error("boom")) << retry << retry;
        // With an empty fallback the bare statement of what failed comes back, without a reason or
        // a full stop.
        QTest::newRow("unknown kind, no fallback")
            << failure(std::runtime_error("boom")) << QString() << what;
    }

    void noticeNamesTheReason()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, fallback);
        QFETCH(QString, shown);
        const QtMessageHandler previous = qInstallMessageHandler(captureLog);
        const QString notice
            = failureNotice(QStringLiteral("Не удалось удалить установку"), error, fallback);
        qInstallMessageHandler(previous);
        QCOMPARE(notice, shown);
    }

    // The technical detail goes to the log.
    void logsTheDetail()
    {
        // Needed here because the notice checks before it collect into the same list without
        // emptying it.
        logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureLog);
        userErrorText(failure(BackendApiException(503, QStringLiteral("busy"))));
        userErrorText(failure(NetworkException(NetworkException::Kind::Timeout, QString())));
        qInstallMessageHandler(previous);
        QCOMPARE(logged.size(), 2);
        QVERIFY(logged.at(0).contains(u"503"));
        // The exception was given no text, so these words cannot come from the message passed in.
        QVERIFY(logged.at(1).contains(u"in time"));
    }
};

LAPIDOR_TEST_MAIN(TestUserErrorText)
} // namespace tst_user_error_text
#include "tst_user_error_text.moc"
