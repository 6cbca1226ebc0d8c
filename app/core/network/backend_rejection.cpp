/*
 * Turns backend errors into text for the user and decides which of them may be retried. The
 * server's own "message" takes precedence over the fixed text chosen by status. The functions
 * taking an exception_ptr rethrow it to learn its type, and treat other exceptions as carrying no
 * status.
 */
#include "core/network/backend_rejection.h"

#include "core/state/retry.h"
#include "core/utils/json.h"

#include <QStringList>

namespace lapidor {

std::optional<QString> backendServerMessage(const QString &body)
{
    // An error body that BackendApiException has cut ends in "…", so it no longer parses as JSON
    // and gives none.
    Json json;
    try {
        json = jsonParse(body.toUtf8());
    } catch (const FormatException &) {
        return std::nullopt;
    }
    if (!json.is_object())
        return std::nullopt;
    const auto message = json.find("message");
    if (message == json.end())
        return std::nullopt;
    if (message->is_string()) {
        const QString text = asString(*message).trimmed();
        if (!text.isEmpty())
            return text;
        return std::nullopt;
    }
    // Elements that are not text are written as JSON: ["a", 5] becomes "a; 5".
    if (message->is_array() && !message->empty()) {
        QStringList parts;
        for (const Json &element : *message)
            parts.append(element.is_string() ? asString(element) : jsonDumpString(element));
        return parts.join(QStringLiteral("; "));
    }
    return std::nullopt;
}

QString backendRejectionMessage(const BackendApiException &error)
{
    if (const std::optional<QString> message = backendServerMessage(error.body()))
        return *message;
    switch (error.statusCode()) {
    case 400:
        return QStringLiteral("Сервер не принял данные.");
    case 403:
        return QStringLiteral("Нет прав для этого действия.");
    case 409:
        return QStringLiteral("Данные изменены коллегой — обновите и повторите.");
    default:
        return QStringLiteral("Ошибка сервера (%1).").arg(error.statusCode());
    }
}

std::optional<int> backendStatusOf(const std::exception_ptr &error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const BackendApiException &e) {
        return e.statusCode();
    } catch (...) {
    }
    return std::nullopt;
}

// These are the statuses with a fixed text of their own above; 404 or 500, for example, is not a
// rejection here.
bool isBackendRejection(const BackendApiException &error)
{
    const int status = error.statusCode();
    return status == 400 || status == 403 || status == 409;
}

std::optional<std::chrono::milliseconds> backendAwareRetry(
    int retryCount, const std::exception_ptr &error)
{
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const BackendApiException &backendError) {
            // The whole 4xx range gives no delay, whatever the count: 404 returns none, while 503,
            // a failure of another type or a null error is left to defaultRetry.
            if (backendError.statusCode() >= 400 && backendError.statusCode() <= 499)
                return std::nullopt;
        } catch (...) { }
    }
    return defaultRetry(retryCount, error);
}

} // namespace lapidor
