/*
 * Checks how a failed backend call becomes a user-facing text, an error type and a retry delay.
 * Data rows feed BackendApiException values straight into the message and retry functions, while
 * the wrapper tests send real coroutine tasks through rejectAsState() and rejectAsArgument().
 * Those tasks end in outcomeOf(), which flattens a result or an exception into one string, so a
 * row can compare success, conversion and pass-through in the same way.
 */
#include "core/network/backend_rejection.h"
#include "support/run_task.h"

#include <QtTest>

#include <stdexcept>

using namespace lapidor;
using namespace std::chrono_literals;
using lapidor::test::runTask;

namespace tst_backend_rejection {

namespace {

// status 0: the action succeeds with 7; -1: it fails with a plain runtime_error.
QCoro::Task<int> action(int status, QString body)
{
    // The co_return below makes this a coroutine, so both throws are stored in the task and
    // surface when it is awaited, not at the call to action().
    if (status == -1)
        throw std::runtime_error("disk full");
    if (status != 0)
        throw BackendApiException(status, body);
    co_return 7;
}

QCoro::Task<void> voidAction(int status)
{
    co_await action(status, QString());
}

// Runs the task to its end and reports the value or the exception type with its text. The
// runtime_error handler stands last so that a type derived from it would keep its own prefix; an
// exception of another kind leaves the function.
template <typename T> QString outcomeOf(QCoro::Task<T> task)
{
    try {
        // A void task has no value to format, so the branch is chosen at compile time and
        // QString::number() is not instantiated for it.
        if constexpr (std::is_void_v<T>) {
            runTask(std::move(task));
            return u"ok"_qs;
        } else {
            return QString::number(runTask(std::move(task)));
        }
    } catch (const StateError &e) {
        return u"StateError: "_qs + e.message();
    } catch (const ArgumentError &e) {
        return u"ArgumentError: "_qs + e.message();
    } catch (const BackendApiException &e) {
        // The string carries the status and the raw body, which lets a row see that the exception
        // passed the wrapper without being converted.
        return e.toString();
    } catch (const std::runtime_error &e) {
        return u"runtime_error: "_qs + QString::fromUtf8(e.what());
    }
}

} // namespace

class TestBackendRejection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void message_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("rejection");

        QTest::newRow("trimmed server text") << 409 << R"({"message":"  Заказ изменён  "})"
                                             << "Заказ изменён" << true;
        QTest::newRow("list of texts") << 400 << R"({"message":["a","b"]})"
                                       << "a; b" << true;
        // Unlike a single text, list entries keep their spaces, and numbers are written as text: "
        // a", 2 and 1.5 join to " a; 2; 1.5".
        QTest::newRow("list with numbers, untrimmed") << 400 << R"({"message":[" a",2,1.5]})"
                                                      << " a; 2; 1.5" << true;
        QTest::newRow("plain text body") << 400 << "Bad Request"
                                         << "Сервер не принял данные." << true;
        QTest::newRow("empty object") << 403 << "{}"
                                      << "Нет прав для этого действия." << true;
        // Trimming leaves nothing of the two spaces, so the message counts as absent and the fixed
        // text for 409 is expected.
        QTest::newRow("blank message")
            << 409 << R"({"message":"  "})"
            << "Данные изменены коллегой — обновите и повторите." << true;
        QTest::newRow("empty list") << 400 << R"({"message":[]})"
                                    << "Сервер не принял данные." << true;
        QTest::newRow("message of another type") << 403 << R"({"message":{"text":"x"}})"
                                                 << "Нет прав для этого действия." << true;
        QTest::newRow("JSON list body") << 400 << R"(["x"])"
                                        << "Сервер не принял данные." << true;
        QTest::newRow("server error, not JSON") << 500 << "<html>"
                                                << "Ошибка сервера (500)." << false;
        // Text and classification are independent: the server's words are shown for a 404, yet it
        // is not a rejection.
        QTest::newRow("server text wins for any status") << 404 << R"({"message":"Not found"})"
                                                         << "Not found" << false;
        // Being a 4xx is not enough to be a rejection: 401 and 422 get the generic text with the
        // number, like a 500.
        QTest::newRow("401") << 401 << ""
                             << "Ошибка сервера (401)." << false;
        QTest::newRow("422") << 422 << ""
                             << "Ошибка сервера (422)." << false;
    }

    void message()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, message);
        QFETCH(bool, rejection);
        const BackendApiException error(status, body);
        QCOMPARE(backendRejectionMessage(error), message);
        QCOMPARE(isBackendRejection(error), rejection);
    }

    void wrappers_data()
    {
        QTest::addColumn<bool>("asState");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("outcome");

        QTest::newRow("state, success") << true << 0 << "7";
        QTest::newRow("state, refusal")
            << true << 403 << "StateError: Нет прав для этого действия.";
        QTest::newRow("state, server text") << true << 409 << "StateError: Кто-то успел раньше";
        // The body holds a presentable text here too, but the status decides: a 404 keeps its
        // type.
        QTest::newRow("state, not a refusal")
            << true << 404 << R"(BackendApiException(404): {"message":"Кто-то успел раньше"})";
        QTest::newRow("state, other failure") << true << -1 << "runtime_error: disk full";
        QTest::newRow("argument, refusal") << false << 400 << "ArgumentError: Кто-то успел раньше";
        QTest::newRow("argument, not a refusal")
            << false << 500 << R"(BackendApiException(500): {"message":"Кто-то успел раньше"})";
    }

    void wrappers()
    {
        QFETCH(bool, asState);
        QFETCH(int, status);
        QFETCH(QString, outcome);
        // 403 without a server text shows the fixed one.
        const QString body = status == 403 ? u"{}"_qs : uR"({"message":"Кто-то успел раньше"})"_qs;
        auto task = action(status, body);
        // The conditional operator needs both wrappers to return the same task type. It evaluates
        // one branch, so the task is moved once.
        QCOMPARE(
            outcomeOf(asState ? rejectAsState(std::move(task)) : rejectAsArgument(std::move(task))),
            outcome);
    }

    void wrappersOfVoidTasks()
    {
        QCOMPARE(outcomeOf(rejectAsState(voidAction(0))), u"ok"_qs);
        // voidAction() passes a null body, so the 409 falls back to its fixed text.
        QCOMPARE(outcomeOf(rejectAsArgument(voidAction(409))),
            u"ArgumentError: Данные изменены коллегой — обновите и повторите."_qs);
    }

    void retryRule_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<int>("retryCount");
        QTest::addColumn<std::optional<std::chrono::milliseconds>>("delay");

        using Delay = std::optional<std::chrono::milliseconds>;
        const auto backend = [](int status) {
            return std::make_exception_ptr(BackendApiException(status, QString()));
        };
        QTest::newRow("400") << backend(400) << 0 << Delay();
        QTest::newRow("401") << backend(401) << 0 << Delay();
        QTest::newRow("404") << backend(404) << 0 << Delay();
        QTest::newRow("422") << backend(422) << 0 << Delay();
        // The count starts at 0 and the delay doubles from 200 ms: count 3 gives 200 * 2^3 = 1600
        // ms.
        QTest::newRow("500, first retry") << backend(500) << 0 << Delay(200ms);
        QTest::newRow("503, fourth retry") << backend(503) << 3 << Delay(1600ms);
        QTest::newRow("503, after ten") << backend(503) << 10 << Delay();
        // Plain doubling would give 200 * 2^6 = 12800 ms; the expected 6400 ms shows that growth
        // has stopped by this count.
        QTest::newRow("runtime error")
            << std::make_exception_ptr(std::runtime_error("x")) << 6 << Delay(6400ms);
        // A StateError is not retried even at count 0, whereas a plain runtime_error is.
        QTest::newRow("programming fault")
            << std::make_exception_ptr(StateError("x")) << 0 << Delay();
    }

    void retryRule()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(int, retryCount);
        QFETCH(std::optional<std::chrono::milliseconds>, delay);
        // An empty optional means "do not retry", which differs from a delay of zero.
        QCOMPARE(backendAwareRetry(retryCount, error), delay);
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestBackendRejection)
} // namespace tst_backend_rejection
#include "tst_backend_rejection.moc"
