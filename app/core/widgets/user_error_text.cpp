/*
 * Turns a caught exception into Russian text for the screen and logs the technical side of most
 * failures. userErrorText rethrows the exception and picks a text by its type, with backendText
 * mapping the status for both backend exception types. failureReason blanks the general text, and
 * failureNotice uses that blank to choose between a reason and a fallback.
 */
#include "core/widgets/user_error_text.h"

#include "core/auth/backend_auth_exception.h"
#include "core/network/backend_api_exception.h"
#include "core/network/backend_rejection.h"
#include "core/network/network_exception.h"
#include "core/platform/secure_store.h"
#include "core/utils/errors.h"

#include <QLoggingCategory>

#include <typeinfo>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcUserError, "lapidor.ui.error", QtWarningMsg)

const QString textNoConnection
    = QStringLiteral("Нет связи с сервером. Проверьте подключение к интернету и повторите.");
const QString textTimeout = QStringLiteral("Сервер не ответил вовремя. Повторите попытку позже.");
const QString textClientFailure = QStringLiteral("Запрос не удалось отправить. Повторите попытку.");
const QString textServerFailure
    = QStringLiteral("Сервер временно не может выполнить запрос. Повторите попытку позже.");
const QString textBusy = QStringLiteral("Сервер перегружен. Повторите попытку через минуту.");
const QString textSignedOut = QStringLiteral("Сеанс завершён. Войдите снова.");
const QString textStoreUnavailable = QStringLiteral(
    "Защищённое хранилище системы недоступно: данные входа нельзя сохранить.");
const QString textUnknown = QStringLiteral("Что-то пошло не так. Повторите попытку.");

// Statuses with a fixed text are settled first, so 503 gives textServerFailure, while 403 passes
// every check and reaches backendRejectionMessage. error is dereferenced there and must not be
// null.
QString backendText(int status, const BackendApiException *error)
{
    if (status == 401)
        return textSignedOut;
    if (status == 408)
        return textTimeout;
    if (status == 429)
        return textBusy;
    // Zero and negative numbers are no HTTP statuses and are treated like a server failure.
    if (status >= 500 || status <= 0)
        return textServerFailure;
    // A refusal on the merits: the server's own message, or a fixed text for its status.
    return backendRejectionMessage(*error);
}

} // namespace

QString userErrorText(const std::exception_ptr &error)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so this test has to come first.
    if (!error) {
        qCWarning(lcUserError) << "Failure without an exception";
        return textUnknown;
    }
    try {
        // Handlers are tried from top to bottom, so the specific types must stay above
        // std::exception, which would otherwise catch those derived from it.
        std::rethrow_exception(error);
    } catch (const BackendApiException &e) {
        // The body can hold anything the server put there: only the status is logged.
        qCWarning(lcUserError) << "Backend call failed with status" << e.statusCode();
        return backendText(e.statusCode(), &e);
    } catch (const BackendAuthException &e) {
        qCWarning(lcUserError) << "Sign-in call failed with status" << e.statusCode();
        // Its message may quote the server: the fixed text of the status is shown instead.
        const BackendApiException bare(e.statusCode(), QString());
        return backendText(e.statusCode(), &bare);
    } catch (const NetworkException &e) {
        switch (e.kind()) {
        case NetworkException::Kind::Socket:
            qCWarning(lcUserError) << "Server unreachable";
            return textNoConnection;
        case NetworkException::Kind::Timeout:
            qCWarning(lcUserError) << "Server did not answer in time";
            return textTimeout;
        case NetworkException::Kind::Client:
            qCWarning(lcUserError) << "HTTP client failure";
            return textClientFailure;
        }
        // Reached only if kind holds none of the three values above.
        return textNoConnection;
    } catch (const StateError &e) {
        return e.message(); // written for the user
    } catch (const SecureStoreUnavailable &) {
        qCWarning(lcUserError) << "Secure store unavailable";
        return textStoreUnavailable;
    } catch (const std::exception &e) {
        // Caught by reference, e keeps its dynamic type, so the log names the class thrown. Its
        // what() text is left out.
        qCWarning(lcUserError) << "Unexpected failure of type" << typeid(e).name();
        return textUnknown;
    } catch (...) {
        qCWarning(lcUserError) << "Unexpected failure of unknown type";
        return textUnknown;
    }
}

// Goes through userErrorText, so each call also writes that function's log line; calling both for
// one error logs it twice.
QString failureReason(const std::exception_ptr &error)
{
    const QString text = userErrorText(error);
    // The kind is told by comparing texts, so a new branch that returns textUnknown counts as
    // having no reason.
    return text == textUnknown ? QString() : text;
}

QString failureNotice(
    const QString &what, const std::exception_ptr &error, const QString &fallback)
{
    const QString reason = failureReason(error);
    // The fallback replaces what entirely and is not appended to it.
    if (reason.isEmpty())
        return fallback.isEmpty() ? what : fallback;
    return what + QStringLiteral(": ") + reason;
}

} // namespace lapidor
